/*
 * Shows a modal dialog for the options of single-page output and keeps them in
 * SettingsRecord.SinglePageOptions. The constructor builds the widgets, lets Form_Load fill them
 * from the record and then connects the signals. While the user types, the example names are made
 * by the same function that forms output names, so they follow the same rules. The naming rule and
 * the destination choice go into the record when clicked; the other fields are copied on Save,
 * which checks the count before it closes the dialog. A key filter on the editable lists refuses
 * characters that do not belong in a name or a count.
 */
#include "basket/SinglePageDialog.h"

#include "AppInfo.h"
#include "basket/OutputNames.h"
#include "engine/AppPaths.h"
#include "engine/RuntimeError.h"
#include "foundation/CommonDialogs.h"
#include "foundation/GenericFunctions.h"
#include "foundation/SettingsRecord.h"
#include "platform/ScreenFit.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Returns the widget with its own type, so creating and naming fit into one expression. The names
// matter at run time: subShowExamples finds its three labels by them.
template <typename T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The list must be editable before the constructor asks for its lineEdit, which is null otherwise.
// NoInsert keeps typed text out of the list when Enter is pressed.
QComboBox* editableCombo(const char* name, const QStringList& items)
{
    auto* combo = named(new QComboBox, name);
    // As wide as a short token; the list that drops down shows each whole.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(10);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(items);
    return combo;
}

QComboBox* listCombo(const char* name, const QStringList& items)
{
    auto* combo = named(new QComboBox, name);
    combo->addItems(items);
    return combo;
}

// The label has no parent yet; the layout it is added to gives it one, which then owns it.
QLabel* label(const char* name, const QString& text) { return named(new QLabel(text), name); }

// Characters no file name may hold, refused in the naming boxes.
bool refusedInName(QChar c)
{
    // The same characters that fncSafeNamePart replaces, so keep both sets in step. Refusing them
    // while typing lets the user see the name as it will be written.
    static const QString refused = QStringLiteral("\"*/:<>?\\|");
    return refused.contains(c);
}

} // namespace

frmSaveSinglePage::frmSaveSinglePage(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSaveSinglePage"));
    setWindowTitle(QStringLiteral("Save single-page files"));
    setModal(true);

    Frame1 = named(new QGroupBox, "Frame1");
    // The position is stored as OutputFormat and handed to fncSinglePageExtension: 0 gives "tif",
    // 1 gives "pdf".
    cboFormat = listCombo("cboFormat", {QStringLiteral("TIFF"), QStringLiteral("PDF")});
    lblColorFormat = label("lblColorFormat", QStringLiteral("Color Format:"));
    // The entries stand in the same order as in the multipage panel, and the position is the
    // stored ColorFormat.
    cboColorFormat = listCombo("cboColorFormat",
                               {QStringLiteral("24 bit"), QStringLiteral("256 Color"), QStringLiteral("256 Grayscale"),
                                QStringLiteral("16 Color"), QStringLiteral("16 Grayscale"), QStringLiteral("Mono"),
                                QStringLiteral("Mono BW")});
    Label2 = label("Label2", QStringLiteral("Compression:"));
    cboTIFFCompression = listCombo("cboTIFFCompression", {QStringLiteral("None"), QStringLiteral("PackBits (RLE)"),
                                                          QStringLiteral("CCITT Group 4")});
    Image1 = named(new QLabel, "Image1");
    Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(48, 48));
    {
        auto* grid = new QGridLayout(Frame1);
        grid->addWidget(cboFormat, 0, 0, 1, 2);
        grid->addWidget(lblColorFormat, 1, 0);
        grid->addWidget(cboColorFormat, 1, 1);
        grid->addWidget(Label2, 2, 0);
        grid->addWidget(cboTIFFCompression, 2, 1);
        grid->addWidget(Image1, 0, 2, 3, 1, Qt::AlignCenter);
    }

    Frame2 = named(new QGroupBox(QStringLiteral("File name")), "Frame2");
    const char* const namingCaptions[] = {"Retain the original filename (extension will differ)", "Hybrid", "Generic "};
    for (int i = 0; i < 3; ++i) {
        // All three buttons share one object name; the Index property tells them apart. Index 0, 1
        // and 2 must match kNamingRetain, kNamingHybrid and kNamingGeneric, because OptName_Click
        // stores the index as the naming mode.
        OptName[size_t(i)] = named(new QRadioButton(QLatin1String(namingCaptions[i])), "OptName");
        OptName[size_t(i)]->setProperty("Index", i);
    }
    cboRenamePrefix = editableCombo("cboRenamePrefix", fncNamingTokens());
    cboSeparator1 = editableCombo("cboSeparator1", fncSeparatorTexts());
    cboSeparator2 = editableCombo("cboSeparator2", fncSeparatorTexts());
    cboRenameSuffix = editableCombo("cboRenameSuffix", fncNamingTokens());
    txtRenameGeneric = named(new QLineEdit, "txtRenameGeneric");
    cboRenameGeneric =
        editableCombo("cboRenameGeneric", {QStringLiteral("[Starting 1]"), QStringLiteral("[Starting 1001]")});
    {
        // Columns 0 to 4 follow the order of a Hybrid name: prefix, separator, original name,
        // separator, suffix. Column 2 holds just a caption, since the original name is not typed.
        // The labels made here have no member and are reached by object name.
        auto* grid = new QGridLayout(Frame2);
        grid->addWidget(OptName[0], 0, 0, 1, 5);
        grid->addWidget(label("Label7", QStringLiteral("Eg. sample.tif")), 1, 1, 1, 4);
        grid->addWidget(OptName[1], 2, 0, 1, 5);
        grid->addWidget(label("Label4", QStringLiteral("Prefix")), 3, 0);
        grid->addWidget(label("Label13", QStringLiteral("Separator")), 3, 1);
        grid->addWidget(label("Label5", QStringLiteral("Original filename")), 3, 2);
        grid->addWidget(label("Label12", QStringLiteral("Separator")), 3, 3);
        grid->addWidget(label("Label6", QStringLiteral("Postfix")), 3, 4);
        grid->addWidget(cboRenamePrefix, 4, 0);
        grid->addWidget(cboSeparator1, 4, 1);
        grid->addWidget(cboSeparator2, 4, 3);
        grid->addWidget(cboRenameSuffix, 4, 4);
        grid->addWidget(label("Label8", QStringLiteral("Eg. Prefix_sample_Postfix.tif")), 5, 1, 1, 4);
        grid->addWidget(OptName[2], 6, 0, 1, 5);
        grid->addWidget(label("Label11", QStringLiteral("Specify a generic name")), 7, 0);
        grid->addWidget(txtRenameGeneric, 7, 1, 1, 2);
        grid->addWidget(label("Label10", QStringLiteral("Count (identity token)")), 8, 0);
        grid->addWidget(cboRenameGeneric, 8, 1, 1, 2);
        grid->addWidget(label("Label9", QStringLiteral("Eg. Sample1.tif")), 9, 1, 1, 4);
    }

    Frame3 = named(new QGroupBox(QStringLiteral("Destination Folder")), "Frame3");
    // The index is the stored DestinationMode: 0 for the source folder, 1 for the typed folder.
    // Both buttons get Frame3 as parent, so they exclude each other without touching the naming
    // buttons in Frame2.
    optDestinationFolder[0] =
        named(new QRadioButton(QStringLiteral("Place the output files to the source folder")), "optDestinationFolder");
    optDestinationFolder[1] = named(new QRadioButton(QStringLiteral("Place the output files to the following folder")),
                                    "optDestinationFolder");
    txtDestinationFolder = named(new QLineEdit, "txtDestinationFolder");
    cmdBrowseFolder = named(new QPushButton(QStringLiteral("Browse")), "cmdBrowseFolder");
    chkOverwrite = named(new QCheckBox(QStringLiteral("Overwrite existing files")), "chkOverwrite");
    {
        auto* grid = new QGridLayout(Frame3);
        grid->addWidget(optDestinationFolder[0], 0, 0, 1, 2);
        grid->addWidget(optDestinationFolder[1], 1, 0, 1, 2);
        grid->addWidget(txtDestinationFolder, 2, 0);
        grid->addWidget(cmdBrowseFolder, 2, 1);
        grid->addWidget(chkOverwrite, 3, 0, 1, 2);
    }

    chkProcessEditingList = named(new QCheckBox(QStringLiteral("Process Tasks Basket")), "chkProcessEditingList");

    frameMetadata =
        named(new QGroupBox(QStringLiteral("Import Metadata EXIF/IPTC to all output files ")), "frameMetadata");
    chkImportEXIF = named(new QCheckBox(QStringLiteral("Import a .XIFF (EXIF file info)")), "chkImportEXIF");
    txtImportEXIF = named(new QLineEdit, "txtImportEXIF");
    cmdImportEXIF = named(new QPushButton(QStringLiteral("Browse")), "cmdImportEXIF");
    chkImportIPTC = named(new QCheckBox(QStringLiteral("Import a .FFO (IPTC file info)")), "chkImportIPTC");
    txtImportIPTC = named(new QLineEdit, "txtImportIPTC");
    cmdImportIPTC = named(new QPushButton(QStringLiteral("Browse")), "cmdImportIPTC");
    {
        auto* grid = new QGridLayout(frameMetadata);
        grid->addWidget(chkImportEXIF, 0, 0, 1, 2);
        grid->addWidget(txtImportEXIF, 1, 0);
        grid->addWidget(cmdImportEXIF, 1, 1);
        grid->addWidget(chkImportIPTC, 2, 0, 1, 2);
        grid->addWidget(txtImportIPTC, 3, 0);
        grid->addWidget(cmdImportIPTC, 3, 1);
    }

    cmdStarConversion = named(new QPushButton(QStringLiteral("Save")), "cmdStarConversion");
    cmdCancel = named(new QPushButton(QStringLiteral("E&xit")), "cmdCancel");
    // Enter then acts as Save, unless another button has the focus.
    cmdStarConversion->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdStarConversion);
    buttons->addWidget(cmdCancel);
    auto* left = new QVBoxLayout;
    left->addWidget(Frame1);
    left->addWidget(Frame3);
    left->addWidget(chkProcessEditingList);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(Frame2);
    right->addWidget(frameMetadata);
    right->addStretch();
    auto* body = new QWidget;
    auto* columns = new QHBoxLayout(body);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->addLayout(left);
    columns->addLayout(right, 1);
    // On a small screen the options scroll; Save and Exit stay in sight.
    auto* root = new QVBoxLayout(this);
    // The buttons are added to the outer layout and not to body, which keeps them outside the
    // scrolling part. The stretch of 1 gives spare height to the options.
    root->addWidget(fncScrollWhenTooBig(body), 1);
    root->addLayout(buttons);

    // Keys reach the combo first, which hands them to its edit box directly.
    for (QComboBox* box : {cboRenamePrefix, cboRenameSuffix, cboSeparator1, cboSeparator2, cboRenameGeneric}) {
        box->installEventFilter(this);
        box->lineEdit()->installEventFilter(this);
    }

    // Loading comes before the connections, so setting the texts does not run subShowExamples over
    // half-filled boxes. One call after the text connections brings the examples up to date.
    Form_Load();

    // activated reports a choice by the user, not a setCurrentIndex from code, so filling the list
    // could not trigger it.
    connect(cboFormat, &QComboBox::activated, this, [this] { cboFormat_Click(); });
    for (QComboBox* box : {cboRenamePrefix, cboRenameSuffix, cboSeparator1, cboSeparator2, cboRenameGeneric})
        connect(box, &QComboBox::currentTextChanged, this, [this] { subShowExamples(); });
    connect(txtRenameGeneric, &QLineEdit::textChanged, this, [this] { subShowExamples(); });
    // The examples are set before sizeHint is asked, so the first size already allows for their
    // real length.
    subShowExamples();
    // Whole where the screen has room (Qt would stop at two thirds of it).
    resize(fncSizeOnScreen(this, sizeHint()));
    // clicked is not emitted by setChecked. That lets Form_Load and subShowDestination move the
    // selection without storing it as a user's choice.
    for (int i = 0; i < 3; ++i)
        connect(OptName[size_t(i)], &QRadioButton::clicked, this, [this, i] { OptName_Click(i); });
    for (int i = 0; i < 2; ++i)
        connect(optDestinationFolder[size_t(i)], &QRadioButton::clicked, this,
                [this, i] { optDestinationFolder_Click(i); });
    connect(chkImportEXIF, &QCheckBox::clicked, this, [this] { chkImportEXIF_Click(); });
    connect(chkImportIPTC, &QCheckBox::clicked, this, [this] { chkImportIPTC_Click(); });
    connect(cmdBrowseFolder, &QPushButton::clicked, this, [this] { cmdBrowseFolder_Click(); });
    connect(cmdImportEXIF, &QPushButton::clicked, this, [this] { cmdImportEXIF_Click(); });
    connect(cmdImportIPTC, &QPushButton::clicked, this, [this] { cmdImportIPTC_Click(); });
    connect(cmdStarConversion, &QPushButton::clicked, this, [this] { cmdStarConversion_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

// Carries the stored options into the widgets and replaces values outside a list by its first
// entry, since a stored number may not match the entries. The two click handlers at the end are
// called directly, because setChecked does not run them.
void frmSaveSinglePage::Form_Load()
{
    const SinglePageOptionsType& o = SettingsRecord.SinglePageOptions;
    // OutputFormat is unsigned, so the upper bound is the one test needed; the two signed fields
    // below are tested for negative values as well.
    cboFormat->setCurrentIndex(o.OutputFormat < cboFormat->count() ? o.OutputFormat : 0);
    cboTIFFCompression->setCurrentIndex(
        o.TIFFCompression >= 0 && o.TIFFCompression < cboTIFFCompression->count() ? o.TIFFCompression : 0);
    cboColorFormat->setCurrentIndex(o.ColorFormat >= 0 && o.ColorFormat < cboColorFormat->count() ? o.ColorFormat : 0);
    // setEditText sets the visible text even when it is not in the list, so a prefix typed by the
    // user comes back as typed.
    cboRenamePrefix->setEditText(o.PrefixToken);
    cboRenameSuffix->setEditText(o.SuffixToken);
    cboSeparator1->setEditText(o.Separator1);
    cboSeparator2->setEditText(o.Separator2);
    cboRenameGeneric->setEditText(o.CounterStart);
    txtRenameGeneric->setText(o.GenericName);
    // The stored text as the user typed it while it names a folder.
    txtDestinationFolder->setText(QFileInfo(o.DestinationFolder.trimmed()).isDir()
                                      ? o.DestinationFolder
                                      : fncDialogStartFolder(o.DestinationFolder));
    txtImportEXIF->setText(o.EXIFFile);
    txtImportIPTC->setText(o.IPTCFile);
    chkOverwrite->setChecked(o.Overwrite == 1);
    chkProcessEditingList->setChecked(o.ProcessEditingList == 1);
    chkImportEXIF->setChecked(o.ImportEXIF == 1);
    chkImportIPTC->setChecked(o.ImportIPTC == 1);
    // Path box and button show just while their check box is on; the click handlers keep this up
    // afterwards.
    txtImportEXIF->setVisible(o.ImportEXIF == 1);
    cmdImportEXIF->setVisible(o.ImportEXIF == 1);
    txtImportIPTC->setVisible(o.ImportIPTC == 1);
    cmdImportIPTC->setVisible(o.ImportIPTC == 1);
    frameMetadata->setVisible(o.OutputFormat == 0);
    // A naming mode outside 0 to 2 becomes 0. The value is also the index into OptName, so it must
    // be limited before the array is used.
    const int naming = o.NamingMode >= 0 && o.NamingMode <= 2 ? o.NamingMode : 0;
    OptName[size_t(naming)]->setChecked(true);
    // Writes the limited mode back to the record and enables the boxes that belong to it.
    OptName_Click(naming);
    const int destination = o.DestinationMode == 1 ? 1 : 0;
    optDestinationFolder[size_t(destination)]->setChecked(true);
    // Runs last, when both the naming mode and the destination in the record are settled, so
    // subShowDestination ends with the right button and fields.
    optDestinationFolder_Click(destination);
}

// The examples are made again because the extension in them follows the format.
void frmSaveSinglePage::cboFormat_Click()
{
    frameMetadata->setVisible(cboFormat->currentIndex() == 0);
    subShowExamples();
}

// Fills one set of name parts and builds all three examples from it, changing just the mode. For
// "Scan" with "[Starting 1001]" and TIFF, the generic example reads "Eg. Scan1001.tif".
void frmSaveSinglePage::subShowExamples()
{
    OutputNameParts parts;
    // With mode 1 and an empty destination folder no folder is put in front, so the examples show
    // bare file names under Hybrid too.
    parts.DestinationMode = 1;
    parts.RowFileName = QStringLiteral("sample");
    parts.Extension = fncSinglePageExtension(quint8(std::max(0, cboFormat->currentIndex())));
    // parts is captured by reference, so the fields set further down are in place when the lambda
    // runs.
    const auto example = [&](qint16 mode) {
        parts.NamingMode = mode;
        return QStringLiteral("Eg. ") + fncSinglePageOutputName(parts);
    };
    // Tokens stand for themselves here, since no image is at hand: "[Source size]" reads "Source
    // size". The separators are passed as typed, because fncSinglePageOutputName turns their
    // placeholders into text.
    parts.Prefix = fncExampleTokenText(cboRenamePrefix->currentText());
    parts.Suffix = fncExampleTokenText(cboRenameSuffix->currentText());
    parts.Separator1 = cboSeparator1->currentText();
    parts.Separator2 = cboSeparator2->currentText();
    parts.GenericName = txtRenameGeneric->text();
    // This runs on each change of the text, so the count may be empty or half typed and raise an
    // error. Letting it out would interrupt the user's typing.
    try {
        parts.Counter = fncGenericCounter(cboRenameGeneric->currentText(), 1);
    } catch (const RuntimeError&) {
        parts.Counter = 1; // the box is checked on Save
    }
    if (auto* retain = findChild<QLabel*>(QStringLiteral("Label7")))
        retain->setText(example(kNamingRetain));
    if (auto* hybrid = findChild<QLabel*>(QStringLiteral("Label8")))
        hybrid->setText(example(kNamingHybrid));
    if (auto* generic = findChild<QLabel*>(QStringLiteral("Label9")))
        generic->setText(example(kNamingGeneric));
}

// Stores the mode first, because subShowDestination reads it from the record and not from the
// buttons. Prefix, suffix and separators are enabled for Hybrid, the name and count for Generic.
void frmSaveSinglePage::OptName_Click(int index)
{
    SettingsRecord.SinglePageOptions.NamingMode = static_cast<qint16>(index);
    const bool hybrid = index == kNamingHybrid, generic = index == kNamingGeneric;
    for (QComboBox* box : {cboRenamePrefix, cboRenameSuffix, cboSeparator1, cboSeparator2})
        box->setEnabled(hybrid);
    txtRenameGeneric->setEnabled(generic);
    cboRenameGeneric->setEnabled(generic);
    subShowDestination();
}

void frmSaveSinglePage::optDestinationFolder_Click(int index)
{
    SettingsRecord.SinglePageOptions.DestinationMode = static_cast<quint8>(index);
    subShowDestination();
}

void frmSaveSinglePage::subShowDestination()
{
    // Only Hybrid names can go beside their source files; the other rules
    // always write to the folder, and the dialog shows where they will go
    // (the stored choice stays for Hybrid).
    const SinglePageOptionsType& o = SettingsRecord.SinglePageOptions;
    const bool hybrid = o.NamingMode == kNamingHybrid;
    // The same test as in fncSinglePageOutputName: the source folder applies just to Hybrid with a
    // mode other than 1. If one of the two changes, the dialog would show another folder than the
    // one used.
    const int shown = hybrid && o.DestinationMode != 1 ? 0 : 1;
    optDestinationFolder[0]->setEnabled(hybrid);
    // Checking one button unchecks its neighbour. As no clicked signal follows, DestinationMode in
    // the record keeps the user's choice: going from Hybrid to Generic and back shows the source
    // folder again if it was chosen.
    optDestinationFolder[size_t(shown)]->setChecked(true);
    txtDestinationFolder->setEnabled(shown == 1);
    cmdBrowseFolder->setEnabled(shown == 1);
}

// Changes what is shown; the check box and the path reach the record on Save. A hidden path keeps
// its text and is back when the box is checked again.
void frmSaveSinglePage::chkImportEXIF_Click()
{
    txtImportEXIF->setVisible(chkImportEXIF->isChecked());
    cmdImportEXIF->setVisible(chkImportEXIF->isChecked());
}

void frmSaveSinglePage::chkImportIPTC_Click()
{
    txtImportIPTC->setVisible(chkImportIPTC->isChecked());
    cmdImportIPTC->setVisible(chkImportIPTC->isChecked());
}

void frmSaveSinglePage::cmdBrowseFolder_Click()
{
    // Browsing starts from the folder now in the box. An empty answer leaves that text alone, so
    // giving up does not erase it.
    const QString folder = fncBrowseForFolder(this, txtDestinationFolder->text().trimmed());
    if (!folder.isEmpty())
        txtDestinationFolder->setText(folder);
}

namespace {

// Shared by the two metadata buttons. The filter pairs a description with a pattern, divided by
// "|", and the dialog is owned by the window passed in.
QString openFile(QWidget* owner, const QString& title, const QString& filter)
{
    FileDialogRequest request(title, filter, 5);
    request.Owner = owner;
    return fncOpenFileName(request);
}

} // namespace

void frmSaveSinglePage::cmdImportEXIF_Click()
{
    const QString path =
        openFile(this, QStringLiteral("Open EXIF .xiff file"), QStringLiteral("EXIF file (*.xiff)|*.xiff"));
    // As with the folder, an empty path means there is nothing to take over and the old text
    // stays.
    if (!path.isEmpty())
        txtImportEXIF->setText(path);
}

void frmSaveSinglePage::cmdImportIPTC_Click()
{
    const QString path =
        openFile(this, QStringLiteral("Open IPTC .ffo file"), QStringLiteral("IPTC file (*.ffo)|*.ffo"));
    if (!path.isEmpty())
        txtImportIPTC->setText(path);
}

// Copies the widgets into the record in two stages, with the check of the count between them. A
// refused count shows its message and returns before accept, so the dialog stays open for a
// correction.
void frmSaveSinglePage::cmdStarConversion_Click()
{
    SinglePageOptionsType& o = SettingsRecord.SinglePageOptions;
    o.Accepted = true;
    o.OutputFormat = static_cast<quint8>(cboFormat->currentIndex());
    o.TIFFCompression = static_cast<qint16>(cboTIFFCompression->currentIndex());
    o.ColorFormat = static_cast<qint16>(cboColorFormat->currentIndex());
    o.SuffixToken = cboRenameSuffix->currentText();
    o.PrefixToken = cboRenamePrefix->currentText();
    o.Separator1 = cboSeparator1->currentText();
    o.Separator2 = cboSeparator2->currentText();
    o.GenericName = txtRenameGeneric->text();
    // Has to be stored before the switch, which checks the record's text and not the box. The text
    // is kept as typed, list texts included; fncGenericCounter turns it into a number for each
    // page.
    o.CounterStart = cboRenameGeneric->currentText();
    o.Overwrite = chkOverwrite->isChecked() ? 1 : 0;
    // pageCount_ matters because the count must hold for the last page too: 32760 is fine for 8
    // pages, but 9 pages would end at 32768 and give state 3.
    switch (fncCounterTextState(o.CounterStart, pageCount_)) {
    case 1:
        MsgBox(QStringLiteral("The count variable cannot be empty!"), vbInformation, QStringLiteral(APP_TITLE), this);
        return;
    case 2:
        MsgBox(QStringLiteral("Count should be numeric!"), vbInformation, QStringLiteral(APP_TITLE), this);
        return;
    case 3:
        // The limit in the message comes from the same function as the check, so they agree: ten
        // pages show 32758. The second sentence appears for more than one page, where the limit is
        // below 32767 and needs explaining.
        MsgBox(QStringLiteral("Count should be a whole number from 0 to %1!").arg(fncHighestCounterStart(pageCount_)) +
                   (pageCount_ > 1 ? QStringLiteral("\r\nThe %1 pages are counted up from it, and no count can pass "
                                                    "32767.")
                                         .arg(pageCount_)
                                   : QString()),
               vbInformation, QStringLiteral(APP_TITLE), this);
        return;
    default:
        break;
    }
    // The folder gets its closing slash before it is stored, so a file name can be added straight
    // to it.
    o.DestinationFolder = fncStoredDestinationFolder(txtDestinationFolder->text());
    o.EXIFFile = txtImportEXIF->text();
    o.IPTCFile = txtImportIPTC->text();
    o.ImportEXIF = chkImportEXIF->isChecked() ? 1 : 0;
    o.ImportIPTC = chkImportIPTC->isChecked() ? 1 : 0;
    o.ProcessEditingList = chkProcessEditingList->isChecked() ? 1 : 0;
    // Closes the dialog with the accepted result, and is reached just when the count has passed.
    accept();
}

// Closes without copying the widgets, so text typed since the dialog opened does not reach the
// record.
void frmSaveSinglePage::cmdCancel_Click()
{
    SettingsRecord.SinglePageOptions.Accepted = false;
    reject();
}

// Sees keys before the editable lists and their edit boxes do. Returning true swallows the key;
// anything else goes on to QDialog.
bool frmSaveSinglePage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Keys without text, such as the arrows, and control characters, such as Backspace, are
        // let through, or the user could not edit. Pasting also passes: Ctrl+V carries no
        // printable character. fncSafeNamePart later replaces what should not stand in a name.
        if (!text.isEmpty() && text.at(0).isPrint()) {
            // Both the list and its edit box are compared, because the filter is installed on both
            // and either can be the watched object.
            if (watched == cboRenameGeneric || watched == cboRenameGeneric->lineEdit()) {
                qint16 code = static_cast<qint16>(text.at(0).unicode());
                subDigitsOnly(code, -1);
                // subDigitsOnly reports its verdict through code: a value of 0 afterwards means
                // the character is refused.
                if (code == 0)
                    return true;
            } else if (refusedInName(text.at(0))) {
                // Reached for the prefix, suffix and separator boxes, where a key such as "/" or
                // ":" has no effect.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
