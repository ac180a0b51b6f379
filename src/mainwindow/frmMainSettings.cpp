// The window's settings: applied to the panes at start and by the settings
// dialog, read back from them when they are stored.
#include "mainwindow/frmMain.h"

#include "controls/ListViewHelpers.h"
#include "controls/Splitter.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileInfo.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/FolderPane.h"
#include "metadata/ExifValueTexts.h"
#include "metadata/MetadataLists.h"
#include "metadata/MetadataServices.h"
#include "platform/FolderTreeview.h"

#include <QAction>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Widens a column for the window's font. Until the user sizes it, the column
// keeps its setting: the next start widens it again for the font of then.
void widenColumn(QTreeView* list, int column, int width)
{
    const int set = list->columnWidth(column);
    if (width <= set)
        return;
    QVariantMap widened = list->property("widenedColumns").toMap();
    const QString key = QString::number(column);
    if (!widened.contains(key))
        widened[key] = set;
    list->setProperty("widenedColumns", widened);
    list->setColumnWidth(column, width);
    list->setProperty(("widenedTo" + key).toLatin1().constData(), width);
}

// The width to store: the setting the column had while it stays as widened.
int settingWidth(const QTreeView* list, int column)
{
    const QString key = QString::number(column);
    const QVariantMap widened = list->property("widenedColumns").toMap();
    const int now = list->columnWidth(column);
    if (widened.contains(key) && list->property(("widenedTo" + key).toLatin1().constData()).toInt() == now)
        return widened[key].toInt();
    return now;
}

// Settings values that a control must be able to take.
void checkApplicable()
{
    const QString bad = SettingsRangeError(SettingsRecord);
    if (!bad.isEmpty())
        throw RuntimeError(kErrInvalidProperty, QStringLiteral("Invalid property value (") + bad + QLatin1Char(')'));
}

// The six tool tips of the lists and the preview, in the order of the settings.
const QString& toolTipText(int index)
{
    static const QString texts[6] = {
        QStringLiteral("Browse for a particular folder where image files are placed."),
        QStringLiteral("List all supported image formats from the selected folder."),
        QStringLiteral("Container for the preview file."),
        QStringLiteral("List all added files or pages for creating/editing multipage TIFF and PDF."),
        QStringLiteral("List all available EXIF attributes from JPEG/TIFF files."),
        QStringLiteral("List all available EXIF attributes from JPEG/TIFF files.")};
    return texts[index];
}

} // namespace

void frmMain::applySettingsOnce()
{
    checkApplicable();
    const auto& sp = SettingsRecord.SplitterOptions;
    splitters_.splMain->setSplitterPosition(sp.MainPosition);
    splitters_.splRight->setSplitterPosition(sp.RightPosition);
    splitters_.splLeft->setSplitterPosition(sp.LeftPosition);
    splitters_.splView->setSplitterPosition(sp.ViewPosition);
    const int type = SettingsRecord.PreviewOptions.ViewType;
    previewPane_->mnuPreviewType[type]->setChecked(true);
    previewPane_->cmdPreviewType->setText(QStringLiteral("    ") + previewPane_->mnuPreviewType[type]->text());
    previewPane_->bPreviewOptimized = type != 0;
    const int fit = SettingsRecord.PreviewOptions.FitMode;
    previewPane_->mnuPreviewFit[fit]->setChecked(true);
    previewPane_->cmdPreviewView->setText(QStringLiteral("  ") + previewPane_->mnuPreviewFit[fit]->text());
    for (int i = 0; i < 8; ++i)
        folderPane_->lvFolder->setColumnWidth(i, SettingsRecord.FolderViewOptions.ColumnWidth[i]);
    for (int i = 0; i < 5; ++i)
        basketPane_->lvPages->setColumnWidth(i, SettingsRecord.BasketViewOptions.ColumnWidth[i]);
    for (int i = 0; i < 2; ++i) {
        metadataPane_->lvExif->setColumnWidth(i, SettingsRecord.MetadataViewOptions.ExifColumnWidth[i]);
        metadataPane_->lvIPTC->setColumnWidth(i, SettingsRecord.MetadataViewOptions.IPTCColumnWidth[i]);
    }
    // A column is never narrower than its heading in the window's font.
    for (QTreeView* list :
         {static_cast<QTreeView*>(folderPane_->lvFolder), basketPane_->lvPages,
          static_cast<QTreeView*>(metadataPane_->lvExif), static_cast<QTreeView*>(metadataPane_->lvIPTC)})
        for (int i = 0; i < list->header()->count(); ++i)
            widenColumn(list, i, list->header()->sectionSizeHint(i));
    // Left at its default width, a column whose values the default cuts takes
    // the width of the widest of its samples, after the row's picture: the
    // longer IPTC names; the EXIF names a user edits (cut, the three dates read
    // alike, "Date/Tim..."); a phone's photo name, a photo's resolution and a
    // file's time (cut, a day's photos read alike).
    const SettingsRecordType defaults = DefaultSettings();
    const auto& shown = SettingsRecord;
    QStringList iptcNames, exifNames;
    for (int f = 0; f < kIptcListedFields; ++f)
        iptcNames << QString::fromUtf8(IPTCFieldTable[f].Text);
    for (const QString& name : EditableEXIFNames)
        exifNames << fncFormattedAttributed(name);
    const QString name = QStringLiteral("IMG_88888888_888888");
    const QStringList resolution{QStringLiteral("8888 x 8888 x 24")};
    const QStringList date{clsFileInfo::FormatFileDate(QDateTime(QDate(2088, 8, 28), QTime(20, 58, 58)))};
    const auto smallIcon = [](QTreeView* list) {
        return list->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, list);
    };
    QTreeWidget* const lvFolder = folderPane_->lvFolder;
    const auto& folder = shown.FolderViewOptions.ColumnWidth;
    const auto& folderDefault = defaults.FolderViewOptions.ColumnWidth;
    const auto& basket = shown.BasketViewOptions.ColumnWidth;
    const auto& basketDefault = defaults.BasketViewOptions.ColumnWidth;
    const struct {
        QTreeView* list;
        int column;
        bool atDefault;
        QStringList samples;
        int picture; // with the gap after it
    } typical[] = {
        {metadataPane_->lvIPTC, 0,
         shown.MetadataViewOptions.IPTCColumnWidth[0] == defaults.MetadataViewOptions.IPTCColumnWidth[0], iptcNames, 0},
        {metadataPane_->lvExif, 0,
         shown.MetadataViewOptions.ExifColumnWidth[0] == defaults.MetadataViewOptions.ExifColumnWidth[0], exifNames,
         smallIcon(metadataPane_->lvExif) + 4},
        {lvFolder, 0, folder[0] == folderDefault[0], {name + QStringLiteral(".jpg")}, smallIcon(lvFolder)},
        {lvFolder, 1, folder[1] == folderDefault[1], resolution, 0},
        {lvFolder, 5, folder[5] == folderDefault[5], date, 0},
        {lvFolder, 6, folder[6] == folderDefault[6], date, 0},
        {lvFolder, 7, folder[7] == folderDefault[7], date, 0},
        {basketPane_->lvPages, 0, basket[0] == basketDefault[0], {name}, shown.BasketViewOptions.ThumbWidth},
        {basketPane_->lvPages, 1, basket[1] == basketDefault[1], resolution, 0},
    };
    for (const auto& t : typical) {
        if (!t.atDefault)
            continue;
        const QFontMetrics fm(t.list->font());
        int widest = 0;
        for (const QString& sample : t.samples)
            widest = std::max(widest, fm.horizontalAdvance(sample));
        widenColumn(t.list, t.column, widest + t.picture + 16);
    }
    subUpdateForm();
}

void frmMain::subApplySettings()
{
    // A file that cannot be applied is replaced by the defaults, once; if the
    // file cannot even be deleted, the defaults are used from memory.
    for (int attempt = 0;; ++attempt) {
        LoadSettings();
        const auto& sp = SettingsRecord.SplitterOptions;
        if (sp.MainPosition == 10 && sp.RightPosition == 10) {
            DeleteSettingsFile();
            if (attempt == 0)
                continue;
            SettingsRecord = DefaultSettings();
        }
        if (attempt > 0) {
            // A file that could not be deleted is read again: use the defaults instead.
            if (!SettingsValuesValid(SettingsRecord))
                SettingsRecord = DefaultSettings();
            applySettingsOnce(); // a second failure goes to the caller
            return;
        }
        try {
            applySettingsOnce();
            return;
        } catch (const RuntimeError&) {
            // A value a control refuses comes from a damaged file: the next round reads the defaults.
            DeleteSettingsFile();
        }
    }
}

void frmMain::subUpdateForm()
{
    trapErrors(QStringLiteral("FrmMain.subUpdateForm"), [&] {
        TrappingString = QStringLiteral("Updating settings to controls");
        folderPane_->FolderThumbWidth = SettingsRecord.FolderViewOptions.ThumbWidth;
        folderPane_->FolderThumbHeight = SettingsRecord.FolderViewOptions.ThumbHeight;
        basketPane_->BasketThumbWidth = SettingsRecord.BasketViewOptions.ThumbWidth;
        basketPane_->BasketThumbHeight = SettingsRecord.BasketViewOptions.ThumbHeight;
        fncListViewFullRowSelect(folderPane_->lvFolder, SettingsRecord.FolderViewOptions.FullRowSelect, false);
        fncListViewFullRowSelect(basketPane_->lvPages, SettingsRecord.BasketViewOptions.FullRowSelect, false);
        QWidget* const tipped[6] = {folderPane_->ftvBrowse, folderPane_->lvFolder, metadataPane_->lvExif,
                                    metadataPane_->lvIPTC,  basketPane_->lvPages,  previewPane_->PicViewImage};
        const int textIndex[6] = {0, 1, 4, 5, 3, 2};
        const bool show = SettingsRecord.GeneralOptions.ShowTips == 1;
        for (int i = 0; i < 6; ++i)
            tipped[i]->setToolTip(show ? toolTipText(textIndex[i]) : QString());
        // The preview background follows the settings.
        QPalette pal = previewPane_->PicViewImage->palette();
        pal.setColor(QPalette::Window,
                     Splitter::oleColorToQColor(static_cast<quint32>(SettingsRecord.PreviewOptions.BackColor), pal));
        previewPane_->PicViewImage->setPalette(pal);
    });
}

void frmMain::subStoreSettings() { storeSettings(QStringLiteral("FrmMain.subStoreSettings")); }

void frmMain::storeSettings(const QString& routineName)
{
    if (ended_ || refused_)
        return;
    trapErrors(routineName, [&] {
        TrappingString = QStringLiteral("Saving Settings before termination");
        auto& s = SettingsRecord;
        s.SplitterOptions.MainPosition = static_cast<qint16>(splitters_.splMain->SplitterPosition());
        s.SplitterOptions.RightPosition = static_cast<qint16>(splitters_.splRight->SplitterPosition());
        s.SplitterOptions.LeftPosition = static_cast<qint16>(splitters_.splLeft->SplitterPosition());
        s.SplitterOptions.ViewPosition = static_cast<qint16>(splitters_.splView->SplitterPosition());
        s.PreviewOptions.FitMode = previewPane_->mnuPreviewFit[0]->isChecked() ? 0 : 1;
        s.PreviewOptions.ViewType = previewPane_->mnuPreviewType[0]->isChecked() ? 0 : 1;
        // Ended before the tree had a folder (a signal at start-up): the last one stays.
        const QString folder = folderPane_->ftvBrowse->SelectedFolder();
        if (!folder.isEmpty())
            s.LastFolder.Path = folder;
        auto width16 = [](int w) { return static_cast<qint16>(std::clamp(w, 0, 32767)); };
        for (int i = 0; i < 8; ++i)
            s.FolderViewOptions.ColumnWidth[i] = width16(settingWidth(folderPane_->lvFolder, i));
        s.FolderViewOptions.ThumbWidth = static_cast<qint16>(folderPane_->FolderThumbWidth);
        s.FolderViewOptions.ThumbHeight = static_cast<qint16>(folderPane_->FolderThumbHeight);
        for (int i = 0; i < 5; ++i)
            s.BasketViewOptions.ColumnWidth[i] = width16(settingWidth(basketPane_->lvPages, i));
        s.BasketViewOptions.ThumbWidth = static_cast<qint16>(basketPane_->BasketThumbWidth);
        s.BasketViewOptions.ThumbHeight = static_cast<qint16>(basketPane_->BasketThumbHeight);
        for (int i = 0; i < 2; ++i) {
            s.MetadataViewOptions.ExifColumnWidth[i] = width16(settingWidth(metadataPane_->lvExif, i));
            s.MetadataViewOptions.IPTCColumnWidth[i] = width16(settingWidth(metadataPane_->lvIPTC, i));
        }
        SaveSettings();
    });
}
