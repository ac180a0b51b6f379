// The main window at larger desktop fonts and under a dark palette: every
// caption of its bars shows whole, pane titles stay clear of their buttons,
// and the texts and pictures it paints read on what lies under them.
#include "DarkPalette.h"
#include "FakeUi.h"
#include "editing/TaskRecord.h"
#include "engine/AppPaths.h"
#include "foundation/FileInfo.h"
#include "foundation/SettingsRecord.h"
#include "foundation/XPLooks.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/FolderPane.h"
#include "mainwindow/frmMain.h"
#include "metadata/ExifValueTexts.h"
#include "metadata/MetadataLists.h"
#include "metadata/MetadataServices.h"
#include "qstring_print.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The application font (and palette) for one test, put back afterwards.
struct AppLook {
    QFont font = QApplication::font();
    QPalette palette = QApplication::palette();
    ~AppLook()
    {
        QApplication::setFont(font);
        QApplication::setPalette(palette);
    }
};

std::unique_ptr<frmMain> shownWindow()
{
    auto w = std::make_unique<frmMain>();
    EXPECT_FALSE(w->refused());
    w->resize(1024, 700);
    w->show();
    QApplication::processEvents();
    return w;
}

std::string str(const QRect& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

QRect inPane(const QWidget* pane, const QWidget* child) { return QRect(child->mapTo(pane, QPoint(0, 0)), child->size()); }

// Where the style puts the caption's letters (leading blanks left out), in
// the button's own pixels; the whole caption must fit the contents rectangle.
void expectCaptionWhole(const QPushButton* b)
{
    const QString text = b->text();
    if (text.trimmed().isEmpty())
        return;
    SCOPED_TRACE(b->objectName().toStdString() + " \"" + text.toStdString() + "\"");
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = text;
    const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    const QFontMetrics fm(b->font());
    const int advance = fm.horizontalAdvance(text);
    EXPECT_LE(advance, contents.width());
    EXPECT_GE(contents.height(), fm.height());
    qsizetype blanks = 0;
    while (text.at(blanks) == QLatin1Char(' '))
        ++blanks;
    const int lettersLeft = contents.left() + (contents.width() - advance) / 2 + fm.horizontalAdvance(text.left(blanks));
    // Each of these buttons has its 16-pixel picture at x 5.
    EXPECT_GE(lettersLeft, 5 + 16);
}

// The title's text as the label draws it (left, top of its contents), in the pane.
QRect titleText(const QLabel* label)
{
    const QRect c = label->contentsRect();
    const QFontMetrics fm(label->font());
    return QRect(label->mapToParent(c.topLeft()), QSize(fm.horizontalAdvance(label->text()), fm.height()));
}

} // namespace

TEST(MainWindowFonts, NoCaptionOrTitleIsCutAtLargerFonts)
{
    for (const int points : {10, 12, 14}) {
        SCOPED_TRACE(points);
        AppLook restore;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(points);
        QApplication::setFont(font);
        // Defaults each time: the last window's column widths are not the test's.
        QFile::remove(AppPath() + QStringLiteral("/zeraduvir.settings"));
        auto w = shownWindow();

        // The preview bar's buttons in each of their captions.
        auto checkPreviewBar = [&] {
            for (QPushButton* b :
                 {w->previewPane()->cmdPreviewType, w->previewPane()->cmdPreviewView, w->previewPane()->CmdPreviewEdit})
                expectCaptionWhole(b);
            EXPECT_LE(inPane(w->previewPane()->picView, w->previewPane()->picToolbarPreview).right(),
                      w->previewPane()->picView->width() - 1);
            for (QPushButton* b : w->previewPane()->picToolbarPreview->findChildren<QPushButton*>())
                EXPECT_TRUE(w->previewPane()->picToolbarPreview->rect().contains(b->geometry()))
                    << b->objectName().toStdString();
        };
        checkPreviewBar();
        w->previewPane()->mnuPreviewType_Click(1 - (w->previewPane()->bPreviewOptimized ? 1 : 0));
        w->previewPane()->mnuPreviewFit_Click(1);
        checkPreviewBar();
        w->previewPane()->mnuPreviewType_Click(1 - (w->previewPane()->bPreviewOptimized ? 1 : 0));
        w->previewPane()->mnuPreviewFit_Click(0);
        w->previewPane()->CmdPreviewEdit->setText(QStringLiteral("     Finish"));
        checkPreviewBar();

        const struct {
            QLabel* title;
            QWidget* bar;
        } panes[] = {{w->folderPane()->lblFolder, w->folderPane()->PicToolbarFolder},
                     {w->basketPane()->lblQueue, w->basketPane()->PicToolBarQueue},
                     {w->metadataPane()->lblMetadata, w->metadataPane()->picEXIFBar},
                     {w->metadataPane()->lblMetadata, w->metadataPane()->picIPTCBar},
                     {w->folderPane()->lblBrowse, w->editPane()->picEditBar}};
        // Each bar as it shows: the other tabs bring the basket-of-tasks and IPTC bars.
        auto checkTitles = [&] {
        for (const auto& p : panes) {
            if (p.bar->isHidden())
                continue;
            SCOPED_TRACE(p.bar->objectName().toStdString());
            QWidget* pane = p.title->parentWidget();
            const QRect text = titleText(p.title);
            const QRect bar = inPane(pane, p.bar);
            EXPECT_TRUE(p.title->geometry().contains(text)) << str(text) << " in " << str(p.title->geometry());
            EXPECT_FALSE(text.intersects(bar)) << str(text) << " under " << str(bar);
            // The buttons lie on the title, inside the pane.
            EXPECT_TRUE(p.title->geometry().contains(bar)) << str(bar) << " on " << str(p.title->geometry());
            EXPECT_LE(bar.right(), pane->width() - 1);
            for (QPushButton* b : p.bar->findChildren<QPushButton*>()) {
                expectCaptionWhole(b);
                EXPECT_TRUE(p.bar->rect().contains(b->geometry())) << b->objectName().toStdString();
            }
        }
        };
        checkTitles();
        w->folderPane()->tbsBrowse->setCurrentIndex(1);
        w->metadataPane()->tbsMetadata->setCurrentIndex(1);
        QApplication::processEvents();
        ASSERT_FALSE(w->editPane()->picEditBar->isHidden());
        ASSERT_FALSE(w->metadataPane()->picIPTCBar->isHidden());
        checkTitles();
        // The task list shows its heading and every task's name whole, after its picture.
        {
            const QFontMetrics fm(w->editPane()->lvEdit->font());
            const int margin = w->editPane()->lvEdit->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w->editPane()->lvEdit) + 1;
            const int picture = w->editPane()->lvEdit->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, w->editPane()->lvEdit);
            EXPECT_GE(w->editPane()->lvEdit->header()->sectionSize(0), w->editPane()->lvEdit->header()->sectionSizeHint(0));
            for (int code = kTaskFlip; code <= kTaskRedEye; ++code)
                if (!fncTaskName(code).isEmpty())
                    EXPECT_LE(fm.horizontalAdvance(fncTaskName(code)) + picture + 2 * margin, w->editPane()->lvEdit->columnWidth(0))
                        << fncTaskName(code).toStdString();
        }
        // The add-to-basket progress bar: on the basket's title, clear of its text and buttons.
        const QRect progress = w->basketPane()->pbQueue->geometry();
        EXPECT_GE(progress.width(), 60) << str(progress);
        EXPECT_TRUE(w->basketPane()->lblQueue->geometry().contains(progress)) << str(progress);
        EXPECT_FALSE(progress.intersects(titleText(w->basketPane()->lblQueue)));
        EXPECT_FALSE(progress.intersects(inPane(w->basketPane()->PicQueue, w->basketPane()->PicToolBarQueue)));
        // The lists start below their titles.
        EXPECT_GE(w->folderPane()->lvFolder->y(), w->folderPane()->lblFolder->geometry().bottom());
        EXPECT_GE(w->basketPane()->lvPages->y(), w->basketPane()->lblQueue->geometry().bottom());
        EXPECT_GE(w->basketPane()->picLiveBar->y(), w->basketPane()->lblQueue->geometry().bottom());

        // The status bar holds a line of its texts, at the window's bottom.
        EXPECT_EQ(w->sbMain()->geometry().bottom(), w->height() - 1);
        for (QLabel* text : w->sbMain()->findChildren<QLabel*>()) {
            if (text->text().isEmpty() || !text->isVisible())
                continue;
            EXPECT_GE(text->height(), QFontMetrics(text->font()).height()) << text->objectName().toStdString();
            EXPECT_TRUE(w->sbMain()->rect().contains(inPane(w->sbMain(), text))) << text->objectName().toStdString();
        }

        // The IPTC names show whole in the default layout.
        const QFontMetrics listFm(w->metadataPane()->lvIPTC->font());
        const int margin = w->metadataPane()->lvIPTC->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr,
                                                                           w->metadataPane()->lvIPTC) +
                           1;
        for (int f = 0; f < kIptcListedFields; ++f) {
            const QString name = QString::fromUtf8(IPTCFieldTable[f].Text);
            EXPECT_LE(listFm.horizontalAdvance(name) + 2 * margin, w->metadataPane()->lvIPTC->columnWidth(0))
                << name.toStdString();
        }
        // So do the EXIF names a user edits, after their pencil.
        const QFontMetrics exifFm(w->metadataPane()->lvExif->font());
        const int pencil = w->metadataPane()->lvExif->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr,
                                                                           w->metadataPane()->lvExif);
        for (const QString& key : EditableEXIFNames) {
            const QString name = fncFormattedAttributed(key);
            EXPECT_LE(exifFm.horizontalAdvance(name) + pencil + 2 * margin, w->metadataPane()->lvExif->columnWidth(0))
                << name.toStdString();
        }
        // So do a phone's photo name, a photo's resolution and a file's time, in
        // the folder list (a file's icon before the name) and in the basket (a thumbnail).
        const int fileIcon = w->folderPane()->lvFolder->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr,
                                                                             w->folderPane()->lvFolder);
        const QString time = clsFileInfo::FormatFileDate(QDateTime(QDate(2026, 12, 14), QTime(10, 36, 46)));
        const struct {
            QTreeView* list;
            int column;
            QString text;
            int picture;
        } typical[] = {
            {w->folderPane()->lvFolder, 0, "IMG_20261214_101530.jpg", fileIcon},
            {w->folderPane()->lvFolder, 1, "2400 x 1600 x 24", 0},
            {w->folderPane()->lvFolder, 5, time, 0},
            {w->folderPane()->lvFolder, 6, time, 0},
            {w->folderPane()->lvFolder, 7, time, 0},
            {w->basketPane()->lvPages, 0, "IMG_20261214_101530", SettingsRecord.BasketViewOptions.ThumbWidth},
            {w->basketPane()->lvPages, 1, "2400 x 1600 x 24", 0},
        };
        for (const auto& t : typical)
            EXPECT_LE(QFontMetrics(t.list->font()).horizontalAdvance(t.text) + t.picture + 2 * margin,
                      t.list->columnWidth(t.column))
                << t.list->objectName().toStdString() << " " << t.text.toStdString();
        w->close();
    }
}

TEST(MainWindowFonts, TitlesAndPicturesReadOnLightAndDarkPalettes)
{
    InitXPLooks(); // the window's first start would set its own palette over the test's
    const QPalette dark = darkPalette();
    const struct {
        const char* name;
        QPalette palette;
    } cases[] = {{"light", QApplication::style()->standardPalette()}, {"dark", dark}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppLook restore;
        QApplication::setPalette(c.palette);
        auto w = shownWindow();
        for (QLabel* title :
             {w->folderPane()->lblBrowse, w->metadataPane()->lblMetadata, w->folderPane()->lblFolder, w->basketPane()->lblQueue}) {
            const QImage shot = title->grab().toImage();
            const QColor back = shot.pixelColor(shot.width() - 3, shot.height() - 3);
            const QColor text = title->palette().color(QPalette::WindowText);
            EXPECT_GE(fncContrastRatio(text, back), 4.5) << title->objectName().toStdString() << " "
                                                          << text.name().toStdString() << " on "
                                                          << back.name().toStdString();
            // That colour is what the letters are painted in.
            bool painted = false;
            const QRect letters = titleText(title).translated(-title->pos());
            for (int y = letters.top(); y <= letters.bottom() && !painted; ++y)
                for (int x = letters.left(); x <= letters.right() && !painted; ++x)
                    painted = fncContrastRatio(shot.pixelColor(x, y), text) < 1.1;
            EXPECT_TRUE(painted) << title->objectName().toStdString();
        }
        // The pictures of Print and New basket stand out from their buttons.
        for (QPushButton* b :
             {w->basketPane()->cmdBatchPrint, w->basketPane()->cmdPagesNew, w->previewPane()->cmdPreviewPrint}) {
            b->setEnabled(true);
            const QImage shot = b->grab().toImage();
            const QColor face = shot.pixelColor(b->width() - 4, b->height() / 2);
            const int top = (b->height() - 16) / 2;
            double best = 1.0;
            for (int y = top; y < top + 16; ++y)
                for (int x = 5; x < 21; ++x)
                    best = std::max(best, fncContrastRatio(shot.pixelColor(x, y), face));
            EXPECT_GE(best, 3.0) << b->objectName().toStdString() << " on " << face.name().toStdString();
        }
        w->close();
    }
}
