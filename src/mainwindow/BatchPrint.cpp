// The basket's print command: every page, in row order, through the preview
// box's printing. The first printed page goes through the print dialog; the
// rest follow without it under the progress window, as pages of the same job.
#include "AppInfo.h"
#include "basket/BasketItem.h"
#include "foundation/ErrorHandling.h"
#include "foundation/SettingsRecord.h"
#include "foundation/StatusWindow.h"
#include "mainwindow/BasketView.h"
#include "mainwindow/frmMain.h"
#include "platform/ImageBox.h"
#include "platform/UiService.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <memory>

namespace {

// Clears the running flag however the run ends.
struct PrintRunning {
    bool& flag;
    explicit PrintRunning(bool& f) : flag(f) { flag = true; }
    ~PrintRunning() { flag = false; }
    PrintRunning(const PrintRunning&) = delete;
    PrintRunning& operator=(const PrintRunning&) = delete;
};

// The run's pages form one print job on the printer chosen in the dialog;
// the job is finished however the run ends, so the pages printed come out.
struct PrintJob {
    ImageBox* box;
    explicit PrintJob(ImageBox* b) : box(b) { box->BeginPrintJob(); }
    ~PrintJob()
    {
        try {
            box->EndPrintJob();
        } catch (...) {
        }
    }
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;
};

quint8 narrowToByte(int value)
{
    if (value < 0 || value > 255)
        RAISE_ERROR(6, QStringLiteral("Overflow"));
    return static_cast<quint8>(value);
}

} // namespace

void frmMain::subWireBatchPrint()
{
    cmdBatchPrint->setToolTip(QStringLiteral("Print all images in the basket in batch mode"));
    connect(cmdBatchPrint, &QPushButton::clicked, this, [this] { cmdBatchPrint_Click(); });
}

void frmMain::subPutPrintOptions(ImageBox* box)
{
    const PrintOptionsType& o = SettingsRecord.PrintOptions;
    box->setPrintFlagB(o.PrintFlagB);
    box->setPrintFlagA(o.PrintFlagA);
    box->setPrintLongOptionB(o.PrintLongOptionB);
    box->setPrintLongOptionA(o.PrintLongOptionA);
    box->setPrintRealOptionA(o.PrintRealOptionA);
    box->setPrintRealOptionB(o.PrintRealOptionB);
    box->setPrintByteOptionA(o.PrintByteOptionA);
    box->setPrintLongOptionC(o.PrintLongOptionC);
    box->setPrintRealOptionC(o.PrintRealOptionC);
    box->setPrintByteOptionB(o.PrintByteOptionB);
}

void frmMain::subGetPrintOptions(const ImageBox* box)
{
    // Narrow the bytes first: a value out of range leaves the record untouched.
    const quint8 byteA = narrowToByte(box->PrintByteOptionA());
    const quint8 byteB = narrowToByte(box->PrintByteOptionB());
    PrintOptionsType& o = SettingsRecord.PrintOptions;
    o.PrintFlagB = box->PrintFlagB();
    o.PrintFlagA = box->PrintFlagA();
    o.PrintLongOptionB = qint32(box->PrintLongOptionB());
    o.PrintLongOptionA = qint32(box->PrintLongOptionA());
    o.PrintRealOptionA = box->PrintRealOptionA();
    o.PrintRealOptionB = box->PrintRealOptionB();
    o.PrintByteOptionA = byteA;
    o.PrintLongOptionC = qint32(box->PrintLongOptionC());
    o.PrintRealOptionC = box->PrintRealOptionC();
    o.PrintByteOptionB = byteB;
}

void frmMain::cmdBatchPrint_Click()
{
    cmdBatchPrint->repaint();
    TrappingString = QStringLiteral("Starting batch printing");
    if (bBasketOutputRunning)
        return;
    const int n = basketRowCount();
    if (n == 0)
        return;
    trapErrors(QStringLiteral("FrmMain.cmdBatchPrint_Click"), [&] {
        PrintRunning running(bBasketOutputRunning);
        std::unique_ptr<frmStatus> status;
        QStringList unreadable;
        subPutPrintOptions(ibMain);
        auto job = std::make_unique<PrintJob>(ibMain);
        bool dialogConfirmed = false;
        for (int i = 0; i < n; ++i) {
            // Printing stays on the window thread (the printer is a window matter): the Cancel click
            // is let in here, between pages.
            if (status) {
                QCoreApplication::processEvents();
                if (fncCheckCancel())
                    break;
            }
            // Rows may have been removed while the window handled its events.
            const QModelIndex row = lvPages->model()->index(i, 0);
            if (!row.isValid())
                break;
            subShowItem(row);
            if (status)
                status->lblMessage->setText(QStringLiteral("Printing.. ") + fncBasketItem(row).FileName);
            if (!ibMain->ImageLoaded()) {
                // Printing on would put the wrong picture on paper, or stop the run.
                unreadable << fncBasketItem(row).FileName;
            } else if (!dialogConfirmed) {
                ibMain->setShowPrintDialog(true);
                if (ibMain->PrintImage() != 1)
                    break;
                dialogConfirmed = true;
                if (i + 1 < n) {
                    status = std::make_unique<frmStatus>(this);
                    status->pbQueue->setMaximum(n);
                    status->show();
                }
            } else {
                ibMain->setShowPrintDialog(false);
                ibMain->PrintImage();
            }
            if (status)
                status->pbQueue->setValue(i + 1);
        }
        job.reset();
        status.reset();
        subGetPrintOptions(ibMain);
        if (!unreadable.isEmpty())
            MsgBox(QStringLiteral("These pages could not be read and were not printed:\r\n") +
                       unreadable.join(QStringLiteral("\r\n")),
                   vbExclamation, QStringLiteral(APP_TITLE), this);
    });
}
