/*
 * Runs a scan and turns each received image into a basket item, a single-page file or a page of a
 * pending TIFF or PDF document. cmdAcquire_Click checks the disk target and starts the device;
 * while that call is running, ImageBox1_ScannedImageReady handles the images, and finishRun writes
 * the gathered documents afterwards. Failures are collected in problems_ and shown together once
 * the run is over. A close request during a run is remembered in closeAfterRun_ and carried out at
 * its end. The controls are filled from SettingsRecord on construction and copied back after an
 * attempt or on Exit.
 */
#include "acquisition/frmTwain.h"

#include "acquisition/CaptureHost.h"
#include "controls/PicturedButtons.h"
#include "foundation/CommonDialogs.h"
#include "foundation/ErrorHandling.h"
#include "foundation/SettingsRecord.h"
#include "engine/AppPaths.h"
#include "engine/FileKinds.h"
#include "engine/FileReplace.h"
#include "platform/ImageBox.h"
#include "platform/UiService.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstdlib>

namespace {
// The position in this list is what the settings store, so a new format belongs at the end;
// inserted earlier, it would change the meaning of stored values. The text in lower case is also
// the file extension: index 1 gives "jpg".
const char* const kSinglePageFormats[] = {"BMP", "JPG", "TIF", "PDF", "PSD", "GIF"};
// Numbered on its own: index 0 is TIF here but BMP in the list above, so the two stored formats
// cannot be exchanged.
const char* const kMultiPageFormats[] = {"TIF", "PDF"};

bool endsInSeparator(const QString& folder)
{
    // Either separator counts, so a folder typed with a backslash does not get a slash added
    // behind it.
    return folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'));
}

// A stored value outside its list (a damaged settings file) falls back to the first entry.
int validIndex(int index, int count) { return index >= 0 && index < count ? index : 0; }
} // namespace

frmTwain::frmTwain(QWidget* owner, CaptureHost* host) : QDialog(owner), host_(host)
{
    setObjectName(QStringLiteral("frmTwain"));
    setWindowTitle(QStringLiteral("Acquire"));
    auto* layout = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    ImageBox1 = new ImageBox(this, QStringLiteral("ImageBox1"));
    ImageBox1->setMinimumSize(320, 320);
    ImageBox1->setAutoZoom(true);
    left->addWidget(ImageBox1, 1);
    lblSize = new QLabel(this);
    lblSize->setObjectName(QStringLiteral("lblSize"));
    left->addWidget(lblSize);
    layout->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    picAcquire = new QWidget(this);
    picAcquire->setObjectName(QStringLiteral("picAcquire"));
    auto* acquireLayout = new QVBoxLayout(picAcquire);
    const char* destinations[] = {"Put acquired images to queue", "Save acquired images to disk"};
    for (int i = 0; i < 2; ++i) {
        optAcquire[i] = new QRadioButton(QString::fromLatin1(destinations[i]), picAcquire);
        optAcquire[i]->setObjectName(QStringLiteral("optAcquire%1").arg(i));
        acquireLayout->addWidget(optAcquire[i]);
        connect(optAcquire[i], &QRadioButton::clicked, this, [this, i] { optAcquire_Click(i); });
    }
    right->addWidget(picAcquire);

    fraOptions = new QGroupBox(QStringLiteral("Options"), this);
    fraOptions->setObjectName(QStringLiteral("fraOptions"));
    auto* frameLayout = new QVBoxLayout(fraOptions);
    picSave = new QWidget(fraOptions);
    picSave->setObjectName(QStringLiteral("picSave"));
    frameLayout->addWidget(picSave);
    auto* save = new QGridLayout(picSave);
    const char* layouts[] = {"Save as single-page files", "Save as multi-page file"};
    for (int i = 0; i < 2; ++i) {
        optFile[i] = new QRadioButton(QString::fromLatin1(layouts[i]), picSave);
        optFile[i]->setObjectName(QStringLiteral("optFile%1").arg(i));
        save->addWidget(optFile[i], i, 0, 1, 3);
        // clicked is emitted for the user's clicks and not for setChecked(), so
        // subLoadTwainSettings has to call the handlers itself after marking a button.
        connect(optFile[i], &QRadioButton::clicked, this, [this, i] { optFile_Click(i); });
    }
    // The two format lists share one place; the layout choice shows one of them.
    cboSinglepage = new QComboBox(picSave);
    cboSinglepage->setObjectName(QStringLiteral("cboSinglepage"));
    cboMultipage = new QComboBox(picSave);
    cboMultipage->setObjectName(QStringLiteral("cboMultipage"));
    save->addWidget(cboSinglepage, 2, 1, 1, 2);
    save->addWidget(cboMultipage, 2, 1, 1, 2);
    save->addWidget(new QLabel(QStringLiteral("File name:"), picSave), 3, 0);
    txtFileName = new QLineEdit(picSave);
    txtFileName->setObjectName(QStringLiteral("txtFileName"));
    save->addWidget(txtFileName, 3, 1, 1, 2);
    save->addWidget(new QLabel(QStringLiteral("Saved in:"), picSave), 4, 0);
    txtFolder = new QLineEdit(picSave);
    txtFolder->setObjectName(QStringLiteral("txtFolder"));
    save->addWidget(txtFolder, 4, 1);
    cmdBrowse = new QPushButton(QStringLiteral("Browse"), picSave);
    cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    save->addWidget(cmdBrowse, 4, 2);
    chkOverwrite = new QCheckBox(QStringLiteral("Overwrite if file exists"), picSave);
    chkOverwrite->setObjectName(QStringLiteral("chkOverwrite"));
    save->addWidget(chkOverwrite, 5, 0, 1, 3);
    right->addWidget(fraOptions);
    right->addStretch(1);

    picFit = new QLabel(this);
    picFit->setObjectName(QStringLiteral("picFit"));
    picFit->setPixmap(controlIcon(QStringLiteral("picPreviewView")));
    // Never shown itself: the label holds the picture that subLoadTwainSettings attaches to
    // cmdfit.
    picFit->hide();
    cmdfit = new QPushButton(QStringLiteral("       Best Fit"), this);
    cmdfit->setObjectName(QStringLiteral("cmdfit"));
    mnuFitParent = new QMenu(QStringLiteral("Fit"), this);
    mnuFitParent->setObjectName(QStringLiteral("mnuFitParent"));
    const char* fits[] = {"Best Fit", "Actual Size"};
    for (int i = 0; i < 2; ++i) {
        mnuFit[i] = mnuFitParent->addAction(QString::fromLatin1(fits[i]));
        mnuFit[i]->setObjectName(QStringLiteral("mnuFit%1").arg(i));
        mnuFit[i]->setCheckable(true);
        connect(mnuFit[i], &QAction::triggered, this, [this, i] { mnuFit_Click(i); });
    }
    // Must agree with the setAutoZoom(true) given to ImageBox1 above, because mnuFit_Click takes
    // the marked entry as the present zoom.
    mnuFit[0]->setChecked(true);
    cmdAcquire = new QPushButton(QStringLiteral("Acquire"), this);
    cmdAcquire->setObjectName(QStringLiteral("cmdAcquire"));
    cmdExit = new QPushButton(QStringLiteral("Exit"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdfit, cmdAcquire, cmdExit}) {
        // In a dialog, Enter typed in a text field would otherwise press an auto-default button
        // and could start a scan or close the window.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    right->addLayout(buttons);
    layout->addLayout(right);

    connect(cmdAcquire, &QPushButton::clicked, this, &frmTwain::cmdAcquire_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmTwain::cmdExit_Click);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmTwain::cmdBrowse_Click);
    connect(cmdfit, &QPushButton::clicked, this, &frmTwain::cmdfit_Click);
    connect(ImageBox1, &ImageBox::ScannedImageReady, this, &frmTwain::ImageBox1_ScannedImageReady);

    // Comes last because it fills and shows or hides controls that must all exist by now.
    subLoadTwainSettings();
}

// The detaching has to happen here, while cmdfit still exists; the base class destructor deletes
// the child widgets later.
frmTwain::~frmTwain() { Form_Unload(); }

void frmTwain::subLoadTwainSettings()
{
    const TwainOptionsType& o = SettingsRecord.TwainOptions;
    // Emptied first, so that loading the settings again does not double the entries.
    cboSinglepage->clear();
    for (const char* f : kSinglePageFormats)
        cboSinglepage->addItem(QString::fromLatin1(f));
    // A stored 9 is outside the six entries and selects index 0, BMP.
    cboSinglepage->setCurrentIndex(validIndex(o.SinglePageFormat, cboSinglepage->count()));
    cboMultipage->clear();
    for (const char* f : kMultiPageFormats)
        cboMultipage->addItem(QString::fromLatin1(f));
    cboMultipage->setCurrentIndex(validIndex(o.MultiPageFormat, cboMultipage->count()));
    subAttachButtonPicture(cmdfit, picFit);
    chkOverwrite->setChecked(o.Overwrite != 0);
    const int mode = validIndex(o.AcquireMode, 2);
    optAcquire[mode]->setChecked(true);
    // Called by hand to set acquireMode_ and the visibility of picSave, which marking the button
    // alone leaves untouched. The file layout below needs the same.
    optAcquire_Click(mode);
    const int layout = validIndex(o.FileMode, 2);
    optFile[layout]->setChecked(true);
    optFile_Click(layout);
    txtFileName->setText(o.GenericName);
    // The stored text as the user typed it; a folder that has gone is told
    // before scanning. Only none stored takes the default.
    QString folder = o.Folder.trimmed().isEmpty() ? fncDialogStartFolder(QString()) : o.Folder;
    if (!endsInSeparator(folder.trimmed()))
        folder += QLatin1Char('/');
    txtFolder->setText(folder);
}

void frmTwain::subSaveTwainSettings()
{
    TwainOptionsType& o = SettingsRecord.TwainOptions;
    o.SinglePageFormat = qint16(cboSinglepage->currentIndex());
    o.MultiPageFormat = qint16(cboMultipage->currentIndex());
    o.Overwrite = chkOverwrite->isChecked() ? 1 : 0;
    // The two modes come from the click handlers' fields and not from the buttons, so those
    // handlers must have run for a change to be stored. The folder is kept as typed, blanks
    // included; outputFolder() trims it when names are built.
    o.AcquireMode = acquireMode_;
    o.FileMode = fileMode_;
    o.GenericName = txtFileName->text();
    o.Folder = txtFolder->text();
}

void frmTwain::optAcquire_Click(int index)
{
    acquireMode_ = quint8(index);
    // The layout, format, name and folder fields apply to disk output alone, so they disappear
    // when images go to the queue.
    picSave->setVisible(index == 1);
}

void frmTwain::optFile_Click(int index)
{
    fileMode_ = quint8(index);
    // Both boxes sit in the same grid cell, so exactly one may be visible or they would cover each
    // other.
    cboSinglepage->setVisible(index == 0);
    cboMultipage->setVisible(index == 1);
}

QString frmTwain::outputFolder() const
{
    // Blanks typed around the folder are not part of it.
    QString folder = txtFolder->text().trimmed();
    // " D:/Scans " becomes "D:/Scans/", ready for a file name to be appended. An empty text would
    // become "/", the root; cmdAcquire_Click refuses an empty folder before a run starts.
    if (!endsInSeparator(folder))
        folder += QLatin1Char('/');
    return folder;
}

QString frmTwain::freeName(const QString& path) const
{
    // With overwriting chosen the path comes back unchanged, even if the file exists.
    if (chkOverwrite->isChecked() || !QFileInfo::exists(path))
        return path;
    // The path must carry an extension, as the callers' paths do. Without a dot the index would be
    // -1, and both left() and mid() would return the whole path.
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString stem = path.left(dot);
    const QString ext = path.mid(dot);
    // If "D:/Scans/page1.jpg" exists, "D:/Scans/page1 (2).jpg" is tried, then "(3)" and so on
    // until a name is free. The plain file counts as the first, hence the start at 2.
    for (int k = 2;; ++k) {
        const QString candidate = stem + QStringLiteral(" (%1)").arg(k) + ext;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

void frmTwain::note(const QString& message) { problems_ << message; }

void frmTwain::cmdAcquire_Click()
{
    // Window messages are handled during a run, so a second click can arrive while this method is
    // still active. The button is disabled only after the device search, which leaves this flag to
    // cover the time before.
    if (running_)
        return;
    running_ = true;
    trapErrors(QStringLiteral("FrmTwain.cmdAcquire_Click"), [&] {
        // Disk output is checked before the device is asked: a wrong folder or
        // name would otherwise fail on every page.
        if (optAcquire[1]->isChecked()) {
            // Trimmed in the same way as in outputFolder(), so the folder tested is the one the
            // files go to.
            const QString folder = txtFolder->text().trimmed();
            if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
                MsgBox(QStringLiteral("The folder \"%1\" does not exist. Please choose the folder to save the "
                                      "acquired images in.")
                           .arg(folder),
                       vbExclamation, QStringLiteral("Acquire"), this);
                subSaveTwainSettings();
                return;
            }
            // A separator in the name would send the files to a folder other than the one just
            // tested.
            if (txtFileName->text().contains(QLatin1Char('/')) || txtFileName->text().contains(QLatin1Char('\\'))) {
                MsgBox(QStringLiteral("The file name must not contain \"/\" or \"\\\"."), vbExclamation,
                       QStringLiteral("Acquire"), this);
                subSaveTwainSettings();
                return;
            }
        }
        // The device search lets window messages run: the dialog may have been closed meanwhile.
        const bool ready = ImageBox1->TwainReady();
        if (closeAfterRun_) {
            subSaveTwainSettings();
            return;
        }
        if (ready) {
            ImageBox1->setTwainOptionA(true);
            ImageBox1->setTwainOptionB(true);
            ImageBox1->setTwainOptionC(true);
            // Everything left from the previous run is dropped before the first image arrives. An
            // empty document path makes the first multipage image draw a new file name.
            tiffPath_.clear();
            pdfPath_.clear();
            written_.clear();
            problems_.clear();
            cmdAcquire->setEnabled(false);
            QString deviceError;
            // A device error is caught right here, so that the button is enabled again and
            // finishRun() still writes the pages that came in before it.
            try {
                ImageBox1->AcquireFromScanner();
            } catch (const EngineError& e) {
                deviceError = e.description();
            }
            cmdAcquire->setEnabled(true);
            // Runs before the message is built because documents that cannot be written add their
            // own lines to problems_.
            finishRun();
            // The device error goes to the top, ahead of the page and document problems noted
            // during the run.
            if (!deviceError.isEmpty())
                problems_.prepend(deviceError + QStringLiteral(". The images received before it were kept."));
            if (!problems_.isEmpty())
                MsgBox(problems_.join(QLatin1Char('\n')), vbExclamation, QStringLiteral("Acquire"), this);
        } else {
            MsgBox(ImageBox1->TwainLastError() + QStringLiteral(" Please check that the scanner is connected and "
                                                                "switched on."),
                   vbExclamation, QStringLiteral("Acquire"), this);
        }
        subSaveTwainSettings();
    });
    // The early returns above leave only the lambda, so they too arrive here and clear the flag.
    // It has to be false before the dialog closes, or a later done() would be postponed with no
    // run left to finish it.
    running_ = false;
    if (closeAfterRun_) {
        // Reset so that a dialog shown again does not close itself after its next run. The result
        // is the one passed to the postponed done().
        closeAfterRun_ = false;
        QDialog::done(closeResult_);
    }
}

void frmTwain::finishRun()
{
    // The multipage files get every page received, also of a run cut short.
    const std::pair<QString*, bool> docs[] = {{&tiffPath_, true}, {&pdfPath_, false}};
    // The pairs hold pointers, so clearing the path below empties the member itself. The format
    // box is read anew for each page, so one run can fill both documents; each is written in its
    // own try block, and a failed TIFF does not hold back the PDF.
    for (const auto& [path, tiff] : docs) {
        if (path->isEmpty())
            continue;
        try {
            if (tiff)
                ImageBox1->WritePendingTiff(*path);
            else
                ImageBox1->WritePendingPdf(*path);
            // Reached only when the write did not throw, so the list holds finished files.
            written_ << *path;
        } catch (const EngineError& e) {
            note(QStringLiteral("\"%1\" could not be written: %2").arg(*path, e.description()));
        }
        path->clear();
    }
    // Done after both documents and also after a failed write, so that no page is carried over
    // into the next run.
    ImageBox1->DiscardPendingPages();
}

void frmTwain::ImageBox1_ScannedImageReady()
{
    // Paints at once, because the acquisition call is still running and an ordinary update would
    // wait for the event loop.
    repaint();
    const int n = ImageBox1->AcquiredImageNumber();
    QString path;
    // A page that cannot be written is told after the run; the run goes on.
    try {
        // The destination is read from the controls for each image, so a change made during a run
        // applies from the next image on.
        if (optAcquire[0]->isChecked()) {
            // A page file of an earlier scan still in the basket is never written over.
            // A name taken after it was drawn is never written over: another is drawn.
            for (;;) {
                path = filereplace::freeNumberedName(
                    AppTempFolder() + QLatin1Char('/') + QString::number(n) + QLatin1Char('_'), QStringLiteral(".tif"));
                try {
                    // Lives for this one save only. A taken name ends the inner try and the loop
                    // draws another; any other engine error leaves the loop for the outer catch,
                    // so a full disk, for instance, is not retried forever.
                    const filereplace::NewFilesOnly fresh;
                    ImageBox1->SaveImageFile(path);
                    break;
                } catch (const filereplace::NameTaken&) {
                }
            }
            // Noted after the save has succeeded and before the host is given the file.
            written_ << path;
            if (host_)
                host_->subAddItemFromTwain(path);
        } else if (optFile[0]->isChecked()) {
            // With the name "scan", image 3 and JPG chosen, this gives "D:/Scans/scan3.jpg", or
            // "scan3 (2).jpg" if that exists and may not be replaced.
            path = freeName(outputFolder() + txtFileName->text() + QString::number(n) + QLatin1Char('.') +
                            cboSinglepage->currentText().toLower());
            ImageBox1->SaveImageFile(path);
            written_ << path;
        } else {
            // Pages gather in the box's pending document; the file is written
            // once when the run ends.
            const QString ext = cboMultipage->currentText().toLower();
            const bool pdf = fncIsPdfExtension(ext);
            QString& docPath = pdf ? pdfPath_ : tiffPath_;
            // The name is drawn with the first page and kept for the rest of the run. If
            // "scan.pdf" exists, the whole document goes to "scan (2).pdf".
            if (docPath.isEmpty())
                docPath = freeName(outputFolder() + txtFileName->text() + QLatin1Char('.') + ext);
            // Copied so that the message in the catch block can name the document when a page
            // cannot be appended.
            path = docPath;
            if (ImageBox1->ColourFormat() == 6)
                ImageBox1->setTiffCompressionMode(2);
            if (pdf)
                ImageBox1->AppendPdfPage(n);
            else
                ImageBox1->AppendTiffPage(n);
        }
    } catch (const EngineError& e) {
        note(QStringLiteral("Image %1 could not be saved as \"%2\": %3").arg(n).arg(path, e.description()));
    }
    // Outside the try block, so the size is also shown for an image that could not be saved.
    lblSize->setText(QString::number(ImageBox1->PixelWidth()) + QStringLiteral(" X ") +
                     QString::number(ImageBox1->PixelHeight()));
}

void frmTwain::cmdfit_Click()
{
    cmdfit->repaint();
    // The point is the button's lower left corner, so the menu opens beneath it. popup() returns
    // at once; the choice arrives later in mnuFit_Click.
    mnuFitParent->popup(cmdfit->mapToGlobal(QPoint(0, cmdfit->height())));
}

void frmTwain::mnuFit_Click(int index)
{
    // A triggered checkable action has already toggled: the other entry tells
    // whether this one was marked before.
    if (!mnuFit[1 - index]->isChecked()) {
        mnuFit[index]->setChecked(true);
        return;
    }
    mnuFit[1 - index]->setChecked(false);
    mnuFit[index]->setChecked(true);
    cmdfit->setText(QStringLiteral("    ") + mnuFit[index]->text());
    cmdfit->repaint();
    ImageBox1->setAutoZoom(index == 0);
}

void frmTwain::cmdBrowse_Click()
{
    const QString chosen = fncBrowseForFolder(this, txtFolder->text());
    // A blank answer keeps the present folder. The chosen one may lack a final separator, which
    // outputFolder() adds.
    if (!chosen.trimmed().isEmpty())
        txtFolder->setText(chosen);
}

void frmTwain::cmdExit_Click()
{
    // If a run is active, done() only postpones the close, and cmdAcquire_Click stores the
    // settings once more at its end, so edits made in between are kept too.
    subSaveTwainSettings();
    done(QDialog::Accepted);
}

void frmTwain::done(int result)
{
    // The images of a running acquisition arrive inside cmdAcquire_Click: the
    // run is stopped and the dialog closes when it has ended.
    if (running_) {
        ImageBox1->CancelAcquire();
        closeAfterRun_ = true;
        closeResult_ = result;
        return;
    }
    QDialog::done(result);
}

void frmTwain::Form_Unload()
{
    // The picture attached in subLoadTwainSettings is detached once, however often this is called.
    if (unloaded_)
        return;
    unloaded_ = true;
    subDetachButtonPicture(cmdfit);
}
