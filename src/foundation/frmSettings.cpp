/*
 * Lets the user edit a working copy of the settings that lives in the controls and in
 * m_previewBackColor. The constructor builds and connects the controls, then subSetup copies
 * SettingsRecord into them through fill, with a second, repaired attempt if a stored value cannot
 * be shown. cmdOK_Click copies everything back, runs the ApplySettings callback and closes. The
 * tab bar merely switches which page is visible, so values on hidden pages are kept and stored
 * too.
 */
#include "foundation/frmSettings.h"
#include "foundation/DigitsBox.h"

#include "controls/Splitter.h"
#include "foundation/CommonDialogs.h"
#include "foundation/ErrorHandling.h"
#include "foundation/GenericFunctions.h"
#include "foundation/SettingsRecord.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The preview colour swatch; a click opens the colour dialog.
class ColorSwatch : public QFrame {
public:
    // May stay unset, in which case a click does nothing.
    std::function<void()> onClick;
    explicit ColorSwatch(QWidget* parent) : QFrame(parent)
    {
        setFrameShape(QFrame::Box);
        // Makes Qt paint the frame with its palette's Window colour; setPreviewBackColor changes
        // that role and relies on this.
        setAutoFillBackground(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The button must be released inside the swatch, so a press can still be called off by
    // dragging away.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
};

// Tells whether a stored colour can be shown: a plain colour up to 0x00FFFFFF, or one of the
// system colours 0x80000000 to 0x80000018. Both fill and the repair in subSetup use it, so they
// agree on what is acceptable.
bool colorValueValid(qint32 value)
{
    // System colours are negative as qint32, so the ranges are compared unsigned: -2147483633
    // becomes 0x8000000F and passes, while -1 becomes 0xFFFFFFFF and fails.
    const quint32 u = static_cast<quint32>(value);
    return u <= 0x00FFFFFFu || (u >= 0x80000000u && u <= 0x80000018u);
}

// The buddy must exist before its label is made. It links the two for accessibility; a keyboard
// jump would also need an ampersand in the text, which the present captions lack.
QLabel* labelFor(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

} // namespace

// System colours are looked up in the application's palette, not the swatch's, because the
// swatch's own Window colour is overwritten by setPreviewBackColor.
QColor fncColorFromValue(qint32 value)
{
    // The same reading as the main window's preview background.
    return Splitter::oleColorToQColor(static_cast<quint32>(value), QApplication::palette());
}

frmSettings::frmSettings(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings"));

    tbsSettings = new QTabBar(this);
    tbsSettings->setObjectName(QStringLiteral("tbsSettings"));
    // The tab order must match the page array in tbsSettings_Click; the index is all that links
    // them.
    for (const char* tab : {"General", "Capture", "Twain", "Shortcuts"})
        tbsSettings->addTab(QString::fromLatin1(tab));

    // The four pages share one rectangle.
    auto* pages = new QWidget(this);
    // All pages go into cell 0,0 and overlap, so tbsSettings_Click has to leave at most one
    // visible.
    auto* pageGrid = new QGridLayout(pages);
    pageGrid->setContentsMargins(0, 0, 0, 0);
    const auto makePage = [&](const char* name) {
        auto* page = new QWidget(pages);
        page->setObjectName(QString::fromLatin1(name));
        // The hidden pages count too, so that the dialog keeps one size whichever tab shows.
        QSizePolicy policy = page->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        page->setSizePolicy(policy);
        pageGrid->addWidget(page, 0, 0);
        return page;
    };
    picGeneral = makePage("picGeneral");
    picCapture = makePage("picCapture");
    picTwain = makePage("picTwain");
    picShortcuts = makePage("picShortcuts");

    // General
    chkAllowTip = new QCheckBox(QStringLiteral("Show Tips for controls"), picGeneral);
    chkAllowTip->setObjectName(QStringLiteral("chkAllowTip"));
    frameFolder = new QGroupBox(QStringLiteral("Folder Files"), picGeneral);
    frameFolder->setObjectName(QStringLiteral("frameFolder"));
    chkFolderFullRowSelect = new QCheckBox(QStringLiteral("Enable Full Row Select"), frameFolder);
    chkFolderFullRowSelect->setObjectName(QStringLiteral("chkFolderFullRowSelect"));
    // The box passes itself to the callback, so one range rule serves both width and height.
    txtFolderThumbnailWidth = new DigitsBox([this](DigitsBox* box) { subThumbSizeClamp(box); }, frameFolder);
    txtFolderThumbnailWidth->setObjectName(QStringLiteral("txtFolderThumbnailWidth"));
    txtFolderThumbnailHeight = new DigitsBox([this](DigitsBox* box) { subThumbSizeClamp(box); }, frameFolder);
    txtFolderThumbnailHeight->setObjectName(QStringLiteral("txtFolderThumbnailHeight"));
    // The two buttons share a parent, which makes them exclusive: checking one clears the other.
    // Their array index is the stored FileSizeStyle.
    optFileSize[0] = new QRadioButton(QStringLiteral("Show short file size"), frameFolder);
    optFileSize[0]->setObjectName(QStringLiteral("optFileSize_0"));
    optFileSize[1] = new QRadioButton(QStringLiteral("Show long file size"), frameFolder);
    optFileSize[1]->setObjectName(QStringLiteral("optFileSize_1"));
    auto* swatch = new ColorSwatch(picGeneral);
    swatch->setObjectName(QStringLiteral("picPreviewBackground"));
    swatch->setFixedSize(48, 20);
    swatch->onClick = [this] { picPreviewBackground_Click(); };
    picPreviewBackground = swatch;

    auto* folderGrid = new QGridLayout(frameFolder);
    folderGrid->addWidget(chkFolderFullRowSelect, 0, 0, 1, 2);
    folderGrid->addWidget(labelFor(QStringLiteral("Thumbnail Width"), txtFolderThumbnailWidth, frameFolder), 1, 0);
    folderGrid->addWidget(txtFolderThumbnailWidth, 1, 1);
    folderGrid->addWidget(labelFor(QStringLiteral("Thumbnail Height"), txtFolderThumbnailHeight, frameFolder), 2, 0);
    folderGrid->addWidget(txtFolderThumbnailHeight, 2, 1);
    folderGrid->addWidget(optFileSize[0], 3, 0, 1, 2);
    folderGrid->addWidget(optFileSize[1], 4, 0, 1, 2);

    auto* generalBox = new QVBoxLayout(picGeneral);
    generalBox->addWidget(chkAllowTip);
    generalBox->addWidget(frameFolder);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(new QLabel(QStringLiteral("Preview Background :"), picGeneral));
    colourRow->addWidget(picPreviewBackground);
    colourRow->addStretch();
    generalBox->addLayout(colourRow);
    generalBox->addStretch();

    // Capture and Twain pages: a base name and a folder with its browser.
    const auto makeNamePage = [](QWidget* page, const QString& folderLabel, QLineEdit*& generic, QLineEdit*& folder,
                                 QPushButton*& browse, const char* genericName, const char* folderName,
                                 const char* browseName) {
        // The widget pointers are references to the caller's members, so these assignments set
        // txtCaptureGeneric or txtTwainGeneric and their neighbours.
        generic = new QLineEdit(page);
        generic->setObjectName(QString::fromLatin1(genericName));
        folder = new QLineEdit(page);
        folder->setObjectName(QString::fromLatin1(folderName));
        // Wide enough to read a usual folder path without scrolling through it.
        folder->setMinimumWidth(folder->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 32);
        browse = new QPushButton(QStringLiteral("Browse"), page);
        browse->setObjectName(QString::fromLatin1(browseName));
        // Push buttons in a dialog are auto-default unless told otherwise; with the focus, this
        // one would take Enter away from OK.
        browse->setAutoDefault(false);
        auto* grid = new QGridLayout(page);
        grid->addWidget(labelFor(QStringLiteral("Generic Name"), generic, page), 0, 0);
        grid->addWidget(generic, 0, 1, 1, 2);
        grid->addWidget(labelFor(folderLabel, folder, page), 1, 0);
        grid->addWidget(folder, 1, 1);
        grid->addWidget(browse, 1, 2);
        // The empty third row takes the spare height and keeps the two fields at the top.
        grid->setRowStretch(2, 1);
    };
    makeNamePage(picCapture, QStringLiteral("Default Capture Folder"), txtCaptureGeneric, txtCaptureFolder,
                 cmdCaptureBrowse, "txtCaptureGeneric", "txtCaptureFolder", "cmdCaptureBrowse");
    makeNamePage(picTwain, QStringLiteral("Default Twain Folder"), txtTwainGeneric, txtTwainFolder, cmdTwainBrowse,
                 "txtTwainGeneric", "txtTwainFolder", "cmdTwainBrowse");

    // Shortcuts
    lvShortcuts = new QTreeWidget(picShortcuts);
    lvShortcuts->setObjectName(QStringLiteral("lvShortcuts"));
    lvShortcuts->setRootIsDecorated(false);
    lvShortcuts->setColumnCount(2);
    lvShortcuts->setHeaderLabels({QStringLiteral("Action"), QStringLiteral("Shortcut")});
    lvShortcuts->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvShortcuts->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // By default the header stretches its last column, which would override the fit-to-contents
    // mode just set for the shortcuts.
    lvShortcuts->header()->setStretchLastSection(false);
    auto* shortcutBox = new QVBoxLayout(picShortcuts);
    shortcutBox->setContentsMargins(0, 0, 0, 0);
    shortcutBox->addWidget(lvShortcuts);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Keeps Enter on OK even while Cancel has the focus.
    cmdCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(tbsSettings);
    outer->addWidget(pages, 1);
    outer->addLayout(buttons);

    // Runs on each text change, including the setText calls in fill. The range rule is left out
    // here because it would disturb typing: 150 passes through 1 and 15, both below the minimum of
    // 20.
    for (QLineEdit* box : {txtFolderThumbnailWidth, txtFolderThumbnailHeight})
        connect(box, &QLineEdit::textChanged, this, [this, box] { subThumbSizeDefault(box); });
    connect(tbsSettings, &QTabBar::currentChanged, this, &frmSettings::tbsSettings_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmSettings::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSettings::cmdCancel_Click);
    connect(cmdCaptureBrowse, &QPushButton::clicked, this, &frmSettings::cmdCaptureBrowse_Click);
    connect(cmdTwainBrowse, &QPushButton::clicked, this, &frmSettings::cmdTwainBrowse_Click);

    // Must stay last, since fill writes to the controls created above.
    subSetup();
}

frmSettings::~frmSettings() = default;

// Copies a record into the controls and raises an error at the first value that cannot be shown.
// The controls set before that point keep their new values and the rest stay untouched, so the
// caller has to fill again with a repaired record.
void frmSettings::fill(const SettingsRecordType& r)
{
    // Any stored value other than 1 shows as unchecked, and OK then stores it as 0.
    chkAllowTip->setChecked(r.GeneralOptions.ShowTips == 1);
    txtTwainGeneric->setText(r.TwainOptions.GenericName);
    txtTwainFolder->setText(r.TwainOptions.Folder);
    txtCaptureGeneric->setText(r.CaptureOptions.GenericName);
    txtCaptureFolder->setText(r.CaptureOptions.Folder);
    if (!colorValueValid(r.PreviewOptions.BackColor))
        RAISE_ERROR(kErrInvalidProperty, QStringLiteral("Invalid property value"));
    setPreviewBackColor(r.PreviewOptions.BackColor);
    txtFolderThumbnailWidth->setText(QString::number(r.FolderViewOptions.ThumbWidth));
    txtFolderThumbnailHeight->setText(QString::number(r.FolderViewOptions.ThumbHeight));
    // The style is used as an index into a two-element array, so 2 or more has to be stopped here.
    if (r.FolderViewOptions.FileSizeStyle > 1)
        RAISE_ERROR(kErrNoSuchElement,
                    QStringLiteral("Control array element '%1' doesn't exist").arg(r.FolderViewOptions.FileSizeStyle));
    optFileSize[r.FolderViewOptions.FileSizeStyle]->setChecked(true);
    chkFolderFullRowSelect->setChecked(r.FolderViewOptions.FullRowSelect);
    subFillShortcutList();
    // Also needed on first opening: until this call none of the four overlapping pages has been
    // hidden.
    tbsSettings_Click(0);
}

void frmSettings::subSetup()
{
    try {
        // The normal case ends with the return below; everything after the handler is the repair
        // path.
        fill(SettingsRecord);
        return;
    } catch (...) {
        // A value the dialog cannot show points to a damaged settings file.
        DeleteSettingsFile();
        // The exception has to be picked up inside the handler, as std::current_exception gives
        // null once it has ended.
        reportException(std::current_exception(), QStringLiteral("frmSettings.subSetup"));
    }
    // Reported once; the values that cannot be shown are replaced by their
    // defaults (stored only if the user chooses OK) and the filling runs once more.
    SettingsRecordType shown = SettingsRecord;
    const SettingsRecordType defaults = DefaultSettings();
    // These checks mirror the ones in fill. A new check there needs its repair here, or the second
    // fill raises again and the error leaves the constructor. Only the bad value is replaced: with
    // a style of 7 and a valid colour, the colour, names and folders stay as stored.
    if (!colorValueValid(shown.PreviewOptions.BackColor))
        shown.PreviewOptions.BackColor = defaults.PreviewOptions.BackColor;
    if (shown.FolderViewOptions.FileSizeStyle > 1)
        shown.FolderViewOptions.FileSizeStyle = defaults.FolderViewOptions.FileSizeStyle;
    // The defaults always fill; a failure here is a fault and goes to the opener's trap.
    fill(shown);
}

void frmSettings::subThumbSizeDefault(QLineEdit* textBox) { subDefaultIfEmpty(textBox, QString::number(ThumbSizeMin)); }

void frmSettings::subThumbSizeClamp(QLineEdit* textBox) { subClampValue(textBox, ThumbSizeMin, ThumbSizeMax); }

void frmSettings::subFillShortcutList()
{
    // Cleared first so that calling subSetup again does not double the rows.
    lvShortcuts->clear();
    // Display text only; editing a row does not change what a key does.
    const char* rows[][2] = {
        {"Add Selected Files to basket", "Enter [Return]"},
        {"Select all files", "Ctrl + A"},
        {"Delete selected files from basket", "Delete"},
    };
    // Constructing an item with the tree as parent adds it and hands over ownership, so the
    // pointer is not kept.
    for (const auto& row : rows)
        new QTreeWidgetItem(lvShortcuts, {QString::fromLatin1(row[0]), QString::fromLatin1(row[1])});
}

// Keeps the raw value beside the colour shown. A system colour is resolved to a concrete one for
// display and could not be recovered from it, so OK stores m_previewBackColor instead of reading
// the swatch.
void frmSettings::setPreviewBackColor(qint32 value)
{
    m_previewBackColor = value;
    QPalette pal = picPreviewBackground->palette();
    pal.setColor(QPalette::Window, fncColorFromValue(value));
    picPreviewBackground->setPalette(pal);
}

// Reached from the tab bar's signal and directly from fill. An index outside 0 to 3, such as the
// -1 of a tab bar without a current tab, hides all pages.
void frmSettings::tbsSettings_Click(int index)
{
    QWidget* const pages[] = {picGeneral, picCapture, picTwain, picShortcuts};
    for (QWidget* page : pages)
        page->hide();
    if (index >= 0 && index < 4)
        pages[index]->show();
    // After a real tab click the bar already stands at index and this is skipped. If fill asks for
    // page 0 while tab 2 is current, the bar is moved to match, with its signals blocked so that
    // this slot is not entered again.
    if (tbsSettings->currentIndex() != index && index >= 0 && index < 4) {
        const QSignalBlocker block(tbsSettings);
        tbsSettings->setCurrentIndex(index);
    }
}

void frmSettings::picPreviewBackground_Click()
{
    // On a failure the swatch keeps its colour.
    trapErrors(QStringLiteral("frmSettings.picPreviewBackground_Click"), [&] {
        const ColorDialogResult chosen = fncShowColorDialog(this, true);
        // A cancelled dialog leaves both the swatch and the value to be stored as they were.
        if (!chosen.Cancelled)
            setPreviewBackColor(chosen.Color);
    });
}

void frmSettings::cmdCaptureBrowse_Click()
{
    // Starts from the text in the box, so a folder typed but not yet stored is where browsing
    // begins.
    const QString folder = fncBrowseForFolder(this, txtCaptureFolder->text());
    // An empty result counts as no choice and leaves the typed folder alone.
    if (!folder.isEmpty())
        txtCaptureFolder->setText(folder);
}

void frmSettings::cmdTwainBrowse_Click()
{
    // Works like cmdCaptureBrowse_Click; the chosen folder reaches the record only through OK.
    const QString folder = fncBrowseForFolder(this, txtTwainFolder->text());
    if (!folder.isEmpty())
        txtTwainFolder->setText(folder);
}

void frmSettings::cmdOK_Click()
{
    // OK chosen with Enter inside a thumbnail box has not run its range rule yet.
    subThumbSizeClamp(txtFolderThumbnailWidth);
    subThumbSizeClamp(txtFolderThumbnailHeight);
    // toShort gives 0 for text that is no number or does not fit, such as 40000, so the boxes are
    // read after the range rule has run.
    const qint16 thumbWidth = txtFolderThumbnailWidth->text().toShort();
    const qint16 thumbHeight = txtFolderThumbnailHeight->text().toShort();
    const bool fullRow = chkFolderFullRowSelect->isChecked();

    // A reference, so each assignment below changes the shared record at once; the sizes were
    // settled beforehand.
    SettingsRecordType& r = SettingsRecord;
    r.GeneralOptions.ShowTips = chkAllowTip->isChecked() ? 1 : 0;
    r.CaptureOptions.Folder = txtCaptureFolder->text();
    r.CaptureOptions.GenericName = txtCaptureGeneric->text();
    r.TwainOptions.Folder = txtTwainFolder->text();
    r.TwainOptions.GenericName = txtTwainGeneric->text();
    r.PreviewOptions.BackColor = m_previewBackColor;
    r.FolderViewOptions.ThumbWidth = thumbWidth;
    r.FolderViewOptions.ThumbHeight = thumbHeight;
    // Anything but the first button counts as 1, so the stored style is one that fill accepts.
    r.FolderViewOptions.FileSizeStyle = optFileSize[0]->isChecked() ? 0 : 1;
    r.FolderViewOptions.FullRowSelect = fullRow;
    // The basket has no controls of its own here: each OK gives it the folder list's thumbnail
    // size and row selection, replacing whatever it had.
    r.BasketViewOptions.ThumbWidth = thumbWidth;
    r.BasketViewOptions.ThumbHeight = thumbHeight;
    r.BasketViewOptions.FullRowSelect = fullRow;

    // The callback is optional, and an empty one would throw when called. It runs after the last
    // assignment so that it finds the complete record.
    if (ApplySettings)
        ApplySettings();
    accept();
}

// There is nothing to undo, because the edits never left the controls and m_previewBackColor.
void frmSettings::cmdCancel_Click() { reject(); }
