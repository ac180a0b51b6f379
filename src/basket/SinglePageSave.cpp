// The single-page batch. Pages go one at a time through the work box; the
// engine writes each output beside its target and renames it into place, so
// a failed page never leaves a half-written file.
#include "basket/SinglePageSave.h"

#include "AppInfo.h"
#include "basket/BasketItem.h"
#include "basket/JobRunner.h"
#include "basket/MultiPageWriter.h"
#include "basket/OutputNames.h"
#include "editing/TaskProcessor.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileInfo.h"
#include "foundation/FileSystem.h"
#include "foundation/PictureLoaders.h"
#include "foundation/SettingsRecord.h"
#include "foundation/StatusWindow.h"
#include "metadata/ExifAttributes.h"
#include "engine/FileKinds.h"
#include "engine/ImageCore.h"
#include "engine/AppPaths.h"
#include "engine/FileReplace.h"
#include "platform/UiService.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Anything at that name, hidden files and dangling links included. The name
// is taken literally (no wildcard matching).
bool outputExists(const QString& path)
{
    // QFileInfo::exists() follows links, so it is false for a link whose target is gone. The
    // isSymLink() test catches that case, and the name still counts as occupied.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Compares two paths as files. When both exist, their canonical paths are compared, so a link and
// its target count as the same file. When either is missing there is nothing to resolve, and the
// cleaned absolute paths are compared as text, so "out/../a.tif" equals "a.tif".
bool sameFile(const QString& a, const QString& b)
{
    // An item may have no path to compare with. An empty name must not match, since its absolute
    // form would be the current folder.
    if (b.isEmpty())
        return false;
    const QFileInfo fa(a), fb(b);
    if (!fa.exists() || !fb.exists())
        return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
    return fa.canonicalFilePath() == fb.canonicalFilePath();
}

// A metadata file is used only when its option is 1 and the trimmed path names an existing file.
// Otherwise the import is passed over without an error.
bool importable(quint8 option, const QString& path)
{
    return option == 1 && !path.trimmed().isEmpty() && fncFileExists(path.trimmed());
}

// Returns the first EXIF attribute that counts as a date, formatted with or without its time. If
// there are attributes but none is a date, the current moment stands in. If there are no
// attributes at all, the text is empty.
QString exifDate(ImageCore* box, bool withTime)
{
    const std::vector<ExifAttribute> attributes = fncExifAttributes(box->metadata());
    QString result;
    for (const ExifAttribute& a : attributes) {
        if (fncIsEXIFDate(a.Name)) {
            const QDateTime moment = fncExifTextToDate(a.Value.trimmed());
            return withTime ? fncNamingDateTime(moment) : fncNamingDate(moment.date());
        }
        // Only a fallback: the loop goes on, and a date found later still wins. With two
        // attributes of which the second is a date, the first pass stores the current time and the
        // second returns the date.
        const QDateTime now = QDateTime::currentDateTime();
        result = withTime ? fncNamingDateTime(now) : fncNamingDate(now.date());
    }
    return result;
}

QString iptcText(ImageCore* box, const char* name)
{
    return box->HasIptc() ? fncIptcText(box->metadata(), name) : QString();
}

QString iptcDate(ImageCore* box, const char* name)
{
    // The day's midnight on no zone's clock: a local one can skip it.
    return box->HasIptc() ? fncNamingDateTime(QDateTime(fncIptcDate(box->metadata(), name), QTime(0, 0), Qt::UTC))
                          : QString();
}

// The page file's facts; empty when it cannot be read, so another file's
// facts never stand in. A reader of its own: a job asks on its worker.
std::unique_ptr<clsFileInfo> pageFileInfo(const QString& pageFile)
{
    auto info = std::make_unique<clsFileInfo>();
    return info->setFilePath(pageFile) ? std::move(info) : nullptr;
}

} // namespace

// Turns one naming token into text for the page now in the box. The source file tokens read
// pageFile, and extension matters only for the resulting size. A failure is reported and gives
// empty text, so the page can still be saved without that part of its name.
QString fncRetrieveNamingString(ImageCore* box, const QString& token, const QString& pageFile, const QString& extension)
{
    try {
        return [&]() -> QString {
            // Without an image every token gives empty text, even today's date or words typed by
            // the user.
            if (!box->ImageLoaded())
                return QString();
            const int w = box->PixelWidth(), h = box->PixelHeight();
            const ImageMetadata& meta = box->metadata();
            const auto exif = [&](const char* name) { return fncExifValueOf(meta, QLatin1String(name)); };
            if (token == QLatin1String("[No Prefix]"))
                return QString();
            if (token == QLatin1String("[Resulting resolution]"))
                return QStringLiteral("%1x%2").arg(w).arg(h);
            // The name is built before the file is written, so the size has to come from the box
            // and not from disk. It is given for TIFF and PDF; other extensions get empty text.
            if (token == QLatin1String("[Resulting size]")) {
                if (fncIsTiffExtension(extension))
                    return fncNamingSizeText(box->EncodedSize(7));
                if (fncIsPdfExtension(extension))
                    return fncNamingSizeText(box->EncodedSize(8));
                return QString();
            }
            if (token == QLatin1String("[Date Today-Time]"))
                return fncNamingDateTime(QDateTime::currentDateTime());
            if (token == QLatin1String("[Date Today]"))
                return fncNamingDate(QDate::currentDate());
            // Taken from the box's Tag and not from w and h, which measure the image as it stands
            // now.
            if (token == QLatin1String("[Source resolution]"))
                return box->Tag();
            if (token == QLatin1String("[Source size]")) {
                const auto info = pageFileInfo(pageFile);
                return info ? info->fSizeFormated(0) : QString();
            }
            if (token == QLatin1String("[Source Date Created]")) {
                const auto info = pageFileInfo(pageFile);
                return info ? fncNamingDateTime(info->fDateCreatedValue()) : QString();
            }
            if (token == QLatin1String("[Source Date Modified]")) {
                const auto info = pageFileInfo(pageFile);
                return info ? fncNamingDateTime(info->fDateModifiedValue()) : QString();
            }
            if (token == QLatin1String("[Source Date Accessed]")) {
                const auto info = pageFileInfo(pageFile);
                return info ? fncNamingDateTime(info->fDateAccessedValue()) : QString();
            }
            if (token == QLatin1String("[EXIF Image Description]"))
                return exif("ImageDescription");
            if (token == QLatin1String("[EXIF Artist]"))
                return exif("Artist");
            if (token == QLatin1String("[EXIF Date]"))
                return exifDate(box, false);
            if (token == QLatin1String("[EXIF Date-Time]"))
                return exifDate(box, true);
            if (token == QLatin1String("[EXIF Make]"))
                return exif("Make");
            if (token == QLatin1String("[EXIF Model]"))
                return exif("Model");
            if (token == QLatin1String("[EXIF Make & Model]"))
                return fncMakeModelText(exif("Make"), exif("Model"));
            if (token == QLatin1String("[EXIF X-Y Dimension]"))
                return fncDimensionText(exif("PixelXDimension"), exif("PixelYDimension"));
            if (token == QLatin1String("[IPTC Headline]"))
                return iptcText(box, "Headline");
            if (token == QLatin1String("[IPTC Caption]"))
                return iptcText(box, "Caption");
            if (token == QLatin1String("[IPTC Author]"))
                return iptcText(box, "Byline");
            if (token == QLatin1String("[IPTC Date Created]"))
                return iptcDate(box, "DateCreated");
            if (token == QLatin1String("[IPTC Date Released]"))
                return iptcDate(box, "ReleaseDate");
            if (token == QLatin1String("[IPTC Ref. Date]"))
                return iptcDate(box, "ReferenceDate");
            if (token == QLatin1String("[IPTC Ref. Number]"))
                return iptcText(box, "ReferenceNumber");
            // Text that matches no token is used as it is, so a user can type a fixed prefix or
            // suffix.
            return token;
        }();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The lambda holds error by reference, so it has to finish before this function returns.
        subOnWindowThread([&] { reportException(error, QStringLiteral("fncRetrieveNamingString")); });
        return QString();
    }
}

bool fncSaveSinglePage_MultiPage(const std::vector<BasketItem>& items, const std::vector<TaskRecord>& tasks,
                                 QProgressBar* progress)
{
    // A copy: the settings window may change the options while the job runs.
    const SinglePageOptionsType o = SettingsRecord.SinglePageOptions;
    if (items.empty())
        return true;
    try {
        // The progress bar is optional, so it is tested for null before every use here.
        if (progress) {
            progress->setMaximum(int(items.size()));
            progress->setValue(0);
            progress->setVisible(true);
        }
        const QString extension = fncSinglePageExtension(o.OutputFormat);
        const QString destination = fncDestinationFolderText(o.DestinationFolder);
        // A folder that is not there is the user's to fix, not a program error.
        const bool toDestination = o.NamingMode != kNamingHybrid || o.DestinationMode == 1;
        if (toDestination && (destination.isEmpty() || !QFileInfo(destination).isDir())) {
            if (progress)
                progress->setVisible(false);
            // The message shows the folder as entered in the options, not the converted text that
            // was tested.
            MsgBox(QStringLiteral("The destination folder \"%1\" does not exist."
                                  "\r\n"
                                  "Please choose an existing folder.")
                       .arg(o.DestinationFolder.trimmed()),
                   vbExclamation, QStringLiteral(APP_TITLE));
            return false;
        }
        // Names saved so far in this run. The save lambda holds this set by reference, so it must
        // outlive the job.
        QSet<QString> written;
        TaskFailures taskFailures;
        const OutputJobHooks hooks = fncBasketJobHooks(items, tasks, progress, o.ProcessEditingList == 1, taskFailures);
        const auto save = [&](ImageCore* box, int i) {
            // The page number i starts at 1, so page 1 is items[0].
            const BasketItem& item = items[size_t(i - 1)];
            OutputNameParts parts;
            parts.NamingMode = o.NamingMode;
            parts.DestinationFolder = destination;
            parts.DestinationMode = o.DestinationMode;
            parts.SourcePath = item.SourcePath;
            parts.RowFileName = item.FileName;
            parts.Extension = extension;
            if (o.NamingMode == kNamingHybrid) {
                parts.Prefix = fncRetrieveNamingString(box, o.PrefixToken, item.PageFile, extension);
                parts.Suffix = fncRetrieveNamingString(box, o.SuffixToken, item.PageFile, extension);
                parts.Separator1 = o.Separator1;
                parts.Separator2 = o.Separator2;
            } else if (o.NamingMode == kNamingGeneric) {
                parts.GenericName = o.GenericName;
                // The counter follows the page's place in the list, not the number of files
                // written. If page 2 is left out, page 3 still gets the counter for 3.
                parts.Counter = fncGenericCounter(o.CounterStart, i);
            }
            // Two pages of one run never share a name: the later one is
            // numbered. Nor is a page written over its own source.
            QString name = fncSinglePageOutputName(parts);
            // A copy, so that this page's source name and any refused names added below block this
            // page only and not the later ones.
            QSet<QString> taken = written;
            if (sameFile(name, item.PageFile) || sameFile(name, item.SourcePath))
                taken.insert(name);
            // If two pages both yield "scan.tif", the first save puts it in written, and the
            // second page finds it in taken and gets another name. This holds even when Overwrite
            // is on.
            name = fncUniqueOutputName(name, taken, outputExists);
            // The name is occupied and may not be replaced, so this page is not written and its
            // name is not added to written.
            if (outputExists(name) && o.Overwrite != 1)
                return;
            // Metadata files are imported for TIFF output only. This comes after the name is
            // built, so EXIF and IPTC tokens show the page's own metadata, and before the save, so
            // that the file can receive the imported data.
            if (fncIsTiffExtension(extension)) {
                if (importable(o.ImportIPTC, o.IPTCFile))
                    box->LoadIptcFile(o.IPTCFile.trimmed());
                if (importable(o.ImportEXIF, o.EXIFFile))
                    subLoadEXIFFile(o.EXIFFile.trimmed(), box);
            }
            // Set for each page, because one box serves the whole run.
            box->setDocumentTitle(item.FileName);
            // Repeats only when a name is refused while Overwrite is on. A successful save, a
            // refusal without Overwrite or another error ends it.
            for (;;) {
                try {
                    // Without Overwrite, a name taken after the look above is not replaced either.
                    std::optional<filereplace::NewFilesOnly> fresh;
                    // The guard lives inside the try block, so it covers the save and is gone
                    // before a handler runs. With Overwrite on it stays empty.
                    if (o.Overwrite != 1)
                        fresh.emplace();
                    box->SaveImageFile(name);
                    break;
                } catch (const filereplace::NameTaken&) {
                    // Taken meanwhile, or another user's link stands there: as any taken name.
                    if (o.Overwrite != 1)
                        return;
                    // Remembering the refused name makes the next pass look for a different one.
                    // Without this the same name could come back again and again.
                    taken.insert(name);
                    name = fncUniqueOutputName(name, taken, outputExists);
                } catch (const RuntimeError& e) {
                    // Adds the page and target names while keeping the number and place of the
                    // error. The single arg() call fills all three places at once, so a "%2"
                    // inside a file name is not mistaken for a placeholder.
                    throw RuntimeError(e.number(),
                                       QStringLiteral("The page '%1' could not be saved as '%2': %3")
                                           .arg(item.FileName, name, e.description()),
                                       e.where());
                }
            }
            // Reached only after a successful save, so a page that was not written reserves no
            // name.
            written.insert(name);
        };
        const std::vector<OutputPage> pages = fncOutputPages(items);
        OutputJobResult done;
        // The box is created and destroyed inside the job. The result is assigned to done, which
        // is read only after subRunJob returns.
        subRunJob([&] {
            ImageCore box;
            box.setAutoZoom(false);
            box.setWorkFolder(AppTempFolder());
            done = runPageJob(pages, &box, o.TIFFCompression, o.ColorFormat, hooks, save);
        });
        const QStringList& skipped = done.skipped;
        if (progress)
            progress->setVisible(false);
        subReportSkippedPages(skipped);
        subReportTaskFailures(taskFailures);
        // True means the run reached its end, even if pages were skipped or tasks failed; those
        // are reported just above. False means a missing folder or an exception.
        return true;
    } catch (...) {
        // An exception jumps over the normal hiding of the bar, so it is hidden here before the
        // error is shown.
        if (progress)
            progress->setVisible(false);
        reportException(std::current_exception(), QStringLiteral("fncSaveSinglePage_MultiPage"));
        return false;
    }
}
