// Files into basket rows: the page loop every adder shares. Nothing here
// knows a widget; it runs on a job's worker (JobRunner.h).
#include "basket/BasketIntake.h"

#include "engine/AppPaths.h"
#include "engine/FileKinds.h"
#include "engine/ImageCore.h"
#include "foundation/FileInfo.h"
#include "foundation/FileSystem.h"
#include "foundation/PictureLoaders.h"

namespace {

QString withoutExtension(const QString& name)
{
    return name.contains(QLatin1Char('.')) ? fncRemoveExtension(name) : name;
}

QString sizeText(long w, long h) { return QString::number(w) + QStringLiteral(" X ") + QString::number(h); }

// The name of a single-page source's row: a basket list keeps the extension.
QString singleRowName(BasketWay way, const QString& name)
{
    return way == BasketWay::List ? name : withoutExtension(name);
}

// The name of page p's row: scan1 (Add), scan(1) (a drop), scan.tif1 (a basket list).
QString pageRowName(BasketWay way, const QString& name, int page)
{
    switch (way) {
    case BasketWay::Drop:
        return withoutExtension(name) + QLatin1Char('(') + QString::number(page) + QLatin1Char(')');
    case BasketWay::List:
        return name + QString::number(page);
    default:
        return withoutExtension(name) + QString::number(page);
    }
}

// What a page file's name starts with: a drop leaves the extension out.
QString pageFileBase(BasketWay way, const QString& name)
{
    return way == BasketWay::Drop ? withoutExtension(name) : name;
}

// A drop makes a page's thumbnail from the page file it wrote; the others
// from the page as loaded, writing the file only when that worked.
bool thumbnailFromPageFile(BasketWay way) { return way == BasketWay::Drop; }

// The folder adders stop at a source that fails; a basket list goes on with its next entry.
bool stopsAtError(BasketWay way) { return way != BasketWay::List; }

int pageCount(const BasketSource& source)
{
    if (source.pages > 0)
        return source.pages;
    return fncIsTiffExtension(fncGetExtension(source.path).toLower()) ? ImageCore::CountFilePages(source.path) : 1;
}

QImage basketThumbnail(const QImage& picture, long w, long h, QSize thumbSize)
{
    return fncPictureFromHandleGDIPlus(picture, w, h, kHandleBitmap, thumbSize.width(), thumbSize.height(),
                                       kSizeExact, 0xFFFFFF, true);
}

// The picture loader's thumbnail of path; a failure is noted, not shown, and gives none.
QImage loadedThumbnail(const QString& path, long& w, long& h, QSize thumbSize, BasketSourceRows& done)
{
    try {
        return LoadPicRaising(path, kSizeExact, thumbSize.width(), thumbSize.height(), 0xFFFFFF, w, h);
    } catch (...) {
        done.thumbnailErrors.push_back(std::current_exception());
        return {};
    }
}

// Loads page of path into box; false, with the page noted, when it is damaged.
bool openPage(ImageCore& box, const QString& path, int page, BasketSourceRows& done)
{
    auto note = [&](const QString& why) {
        if (done.skippedPages.isEmpty())
            done.skipReason = why;
        done.skippedPages << QString::number(page);
    };
    try {
        box.setOpenPageNumber(page);
        box.OpenImageFile(path);
        if (box.ImageLoaded() && !box.LoadAbandoned())
            return true;
        note(QStringLiteral("The page is too large to load"));
    } catch (const RuntimeError& e) {
        // A file that went away or changed since it was listed is no damaged page: the source stops.
        if (e.number() != kErrCannotDecode)
            throw;
        note(e.description());
    }
    return false;
}

void addSinglePage(const BasketSource& source, BasketWay way, QSize thumbSize, BasketSourceRows& done)
{
    long w = 0, h = 0;
    const QImage thumb =
        source.picture.isNull()
            ? loadedThumbnail(source.path, w, h, thumbSize, done)
            : basketThumbnail(source.picture, source.picture.width(), source.picture.height(), thumbSize);
    if (thumb.isNull())
        return;
    BasketItem item{singleRowName(way, source.name), source.path, source.resolution, source.sizeText, source.typeText,
                    source.path, source.description};
    if (item.Resolution.trimmed().isEmpty()) {
        done.measuredResolution = sizeText(w, h);
        item.Resolution = done.measuredResolution;
    }
    if (source.factsFromFile) {
        clsFileInfo info;
        info.setFilePath(source.path);
        item.SizeText = info.fSizeFormated(0);
        item.TypeText = info.fType();
    }
    done.rows.push_back({item, thumb});
}

void addPages(const BasketSource& source, int pages, BasketWay way, QSize thumbSize, ImageCore& box,
              const BasketIntakeHooks& hooks, int index, BasketSourceRows& done)
{
    for (int p = 1; p <= pages; ++p) {
        if (hooks.pageStarting)
            hooks.pageStarting(index, p, pages);
        const QString pageFile = fncTempPageFile(pageFileBase(way, source.name), p);
        if (!openPage(box, source.path, p, done))
            continue;
        QImage thumb;
        QString resolution;
        if (thumbnailFromPageFile(way)) {
            box.writeWorkPixelsTo(pageFile);
            long w = 0, h = 0;
            thumb = loadedThumbnail(pageFile, w, h, thumbSize, done);
            resolution = sizeText(w, h);
        } else {
            thumb = basketThumbnail(box.PictureObject(), box.PixelWidth(), box.PixelHeight(), thumbSize);
            resolution = sizeText(box.PixelWidth(), box.PixelHeight());
            if (!thumb.isNull())
                box.writeWorkPixelsTo(pageFile);
        }
        if (thumb.isNull())
            continue;
        clsFileInfo info;
        info.setFilePath(pageFile);
        done.rows.push_back({BasketItem{pageRowName(way, source.name, p), pageFile, resolution,
                                        info.fSizeFormated(0), info.fType(), source.path, source.description},
                             thumb});
    }
}

} // namespace

std::vector<BasketSourceRows> fncMakeBasketRows(const std::vector<BasketSource>& sources, BasketWay way,
                                                QSize thumbSize, const BasketIntakeHooks& hooks)
{
    std::vector<BasketSourceRows> out;
    out.reserve(sources.size());
    // Pages are copied out with a box of their own: a shown picture keeps its image.
    ImageCore box;
    box.setWorkFolder(AppTempFolder());
    for (size_t i = 0; i < sources.size(); ++i) {
        const BasketSource& source = sources[i];
        BasketSourceRows& done = out.emplace_back();
        if (hooks.sourceStarting)
            hooks.sourceStarting(int(i));
        try {
            const int pages = way == BasketWay::Acquired ? 1 : pageCount(source);
            if (pages < 2)
                addSinglePage(source, way, thumbSize, done);
            else
                addPages(source, pages, way, thumbSize, box, hooks, int(i), done);
        } catch (...) {
            done.error = std::current_exception();
        }
        if (hooks.sourceDone)
            hooks.sourceDone(int(i), done);
        if (done.error && stopsAtError(way))
            break;
    }
    return out;
}

QString fncSkippedPagesMessage(const QString& name, const BasketSourceRows& done)
{
    if (done.skippedPages.isEmpty())
        return {};
    return QStringLiteral("Some pages of '%1' are damaged and were not added to the basket: %2\r\n%3")
        .arg(name, done.skippedPages.join(QStringLiteral(", ")), done.skipReason);
}
