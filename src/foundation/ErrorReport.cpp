/*
 * Builds and runs the window in which the user reads an error and may send it. The constructor
 * creates the widgets and connects the buttons, then fills the labels from the record and fits the
 * height to the texts, an order that matters because the fit measures the finished layout. Send
 * gathers the record and the user's two inputs into an address and hands it to the browser; Cancel
 * just closes. Both end the modal run through done().
 */
#include "foundation/ErrorReport.h"

#include "foundation/ErrorHandling.h"
#include "engine/AppPaths.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

// The width is fixed and the height is a minimum: fitToDetails lets the window grow taller but
// never wider.
constexpr int kDrawnWidth = 375;
constexpr int kDrawnHeight = 450;

// An empty name leaves the label without an object name, as the fixed captions are. Word wrap
// makes a label's height depend on its width, which fitToDetails relies on.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text = QString())
{
    auto* l = new QLabel(text, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    l->setWordWrap(true);
    // Error texts can contain "<" or "&"; as plain text they are shown literally and not taken as
    // markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

frmErrorReport::frmErrorReport(const ErrorRecord& record, QWidget* parent) : QDialog(parent), record_(record)
{
    setObjectName(QStringLiteral("frmErrorReport"));
    setWindowTitle(QStringLiteral(" Send Error Report"));
    setModal(true);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSizeF(8.25);
    setFont(tahoma);
    setFixedSize(kDrawnWidth, kDrawnHeight);

    auto* layout = new QVBoxLayout(this);
    lblHeading = makeLabel(this, QStringLiteral("lblHeading"));
    QFont headingFont = tahoma;
    headingFont.setBold(true);
    lblHeading->setFont(headingFont);
    layout->addWidget(lblHeading);
    layout->addWidget(makeLabel(
        this, QString(),
        QStringLiteral("We are sorry for the inconvenience. We have created an error report that you can send to "
                       "us. We will treat this report as confidential and anonymous. To help us diagnose the cause "
                       "of this error and improve this software, please describe what you were doing when this "
                       "error occurred, and send this report to us.")));

    auto* frame = new QGroupBox(this);
    auto* block = new QVBoxLayout(frame);
    block->setSpacing(2);
    lblApplication = makeLabel(frame, QStringLiteral("lblApplication"));
    lblTrappingString = makeLabel(frame, QStringLiteral("lblTrappingString"));
    lblLineNumber = makeLabel(frame, QStringLiteral("lblLineNumber"));
    lblRoutine = makeLabel(frame, QStringLiteral("lblRoutine"));
    lblSystemError = makeLabel(frame, QStringLiteral("lblSystemError"));
    auto* applicationRow = new QHBoxLayout;
    applicationRow->addWidget(makeLabel(frame, QString(), QStringLiteral("Application:")), 0, Qt::AlignTop);
    applicationRow->addWidget(lblApplication, 1);
    block->addLayout(applicationRow);
    block->addWidget(makeLabel(frame, QString(), QStringLiteral("Trapping String:")));
    block->addWidget(lblTrappingString);
    // A row each: the line names its file, which with the routine beside it
    // had a few words' room and lost its number.
    for (const auto& [caption, value] :
         {std::pair{QStringLiteral("Line:"), lblLineNumber}, std::pair{QStringLiteral("Routine:"), lblRoutine}}) {
        auto* row = new QHBoxLayout;
        row->addWidget(makeLabel(frame, QString(), caption), 0, Qt::AlignTop);
        // The stretch of 1 gives the value all the width its caption leaves, so long paths wrap as
        // late as possible.
        row->addWidget(value, 1);
        block->addLayout(row);
    }
    block->addWidget(makeLabel(frame, QString(), QStringLiteral("System error:")));
    block->addWidget(lblSystemError);
    layout->addWidget(frame);

    layout->addWidget(makeLabel(this, QString(),
                                QStringLiteral("Your Email address [Optional, but if you want feedback, input one]")));
    txtEmail = new QLineEdit(this);
    txtEmail->setObjectName(QStringLiteral("txtEmail"));
    layout->addWidget(txtEmail);
    layout->addWidget(
        makeLabel(this, QString(), QStringLiteral("Describe what you were doing when the error occurred (Optional)")));
    txtUserDescription = new QPlainTextEdit(this);
    txtUserDescription->setObjectName(QStringLiteral("txtUserDescription"));
    txtUserDescription->setMinimumHeight(40);
    // This is the only stretching item in the main layout, so spare height goes to the description
    // box, which can shrink to 40 pixels when the details need the room.
    layout->addWidget(txtUserDescription, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdSend = new QPushButton(QStringLiteral("&Send"), this);
    cmdSend->setObjectName(QStringLiteral("cmdSend"));
    // Enter in the e-mail box must neither send nor drop the report.
    cmdCancel->setAutoDefault(false);
    cmdSend->setAutoDefault(false);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdSend);
    layout->addLayout(buttons);
    layout->addWidget(makeLabel(this, QString(),
                                QStringLiteral("Sending this report to us will help resolve this bug/issue in upcoming "
                                               "release. It should take a few seconds to submit this error report "
                                               "online.")));

    connect(cmdSend, &QPushButton::clicked, this, &frmErrorReport::cmdSend_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmErrorReport::cmdCancel_Click);
    // Must come last, as it writes to the labels made above and measures the complete layout.
    subShowErrorDetails();
}

// Copies the record into the labels. With a known source file the line reads like
// "engine/ImageCodecs.cpp:120", without one just "120". The height is fitted at the end, since it
// depends on the texts.
void frmErrorReport::subShowErrorDetails()
{
    lblHeading->setText(AppExeName() + QStringLiteral(" has encountered a problem"));
    lblApplication->setText(AppCaption + QLatin1Char(' ') + record_.AppVersion);
    // The routine that trapped the error and the file that raised it are often not the same.
    lblLineNumber->setText(record_.SourceFile.isEmpty()
                                   ? QString::number(record_.LineNumber)
                                   : record_.SourceFile + QLatin1Char(':') + QString::number(record_.LineNumber));
    lblRoutine->setText(record_.RoutineName);
    lblSystemError->setText(record_.SystemError);
    lblTrappingString->setText(record_.TrappingString);
    fitToDetails();
}

void frmErrorReport::fitToDetails()
{
    // Drawn for Tahoma, which is rarely installed here, and for short details:
    // another font or a long path needs more lines than the height gave, so the
    // report grows until every text is whole (at most to the screen's height).
    const QScreen* screen = this->screen();
    // std::clamp needs its lower bound not to exceed its upper one, so the limit is never below
    // the drawn height, even on a smaller screen or with none known.
    const int most = std::max(kDrawnHeight, screen ? screen->availableGeometry().height() : kDrawnHeight);
    // The layout is asked how tall it must be at the fixed width, with wrapped labels counted. On
    // a screen with 1000 usable pixels, a need of 400 gives 450, 600 gives 600 and 1300 gives
    // 1000.
    const int needed = layout()->totalMinimumHeightForWidth(kDrawnWidth);
    setFixedSize(kDrawnWidth, std::clamp(needed, kDrawnHeight, most));
}

// Collects the fields, builds the address and passes it on. The error details come from the
// record, not from the labels, so the wording on screen can change without altering what is sent.
void frmErrorReport::cmdSend_Click()
{
    // A fault here waits in the sink until this report closes.
    trapErrors(QStringLiteral("frmErrorReport.cmdSend_Click"), [&] {
        ErrorReportFields f;
        f.ApplicationName = AppCaption;
        // A blank e-mail box is replaced by the default sender, so this field is filled even when
        // the user gives no address.
        f.EmailFrom = fncReportSender(txtEmail->text());
        f.ApplicationVersion = record_.AppVersion;
        f.RoutineName = record_.RoutineName;
        f.ErrorLineNumber = record_.LineNumber;
        f.SourceFile = record_.SourceFile;
        f.StringMessage = record_.TrappingString;
        f.Error = record_.SystemError;
        // Line breaks in the description survive sending, because the query encodes each of them
        // as %0A.
        f.UserDescription = txtUserDescription->toPlainText();
        sentQuery_ = fncErrorReportQuery(f);
        // The window is hidden before the address is handed over, so that it does not stay in
        // front of the browser or of a message from fncSubmitURL.
        hide();
        const QString crlf = QStringLiteral("\r\n");
        const QString thanks = QStringLiteral("Report sent. Thank you very much for your time.") + crlf + crlf +
                               QStringLiteral("If you had provided us with a valid email address,") + crlf +
                               QStringLiteral("one of our support staff will attend to this error report,") + crlf +
                               QStringLiteral("and you might get a response from us");
        fncSubmitURL(sentQuery_, thanks);
    });
    // Stands outside the trapped body so that it runs after a failure too. Without it the modal
    // run would go on with a hidden window, and the errors waiting in the sink would not be shown.
    done(QDialog::Accepted);
}

void frmErrorReport::cmdCancel_Click() { done(QDialog::Rejected); }

void frmErrorReport::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The gradient runs over the current height, so it still reaches its end colour at the bottom
    // edge after the report has grown.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(110, 150, 230)); // light enough for the dark label text
    p.fillRect(rect(), g);
}
