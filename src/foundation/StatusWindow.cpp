/*
 * Shows a job's progress and carries the user's Cancel to it through one atomic flag. The button
 * only sets the flag and changes the status text; fncCheckCancel() hands the request to the job.
 * The window paints its own gradient from the palette, and the label colour is chosen against the
 * same two stops, so both follow a palette change.
 */
#include "foundation/StatusWindow.h"

#include "foundation/XPLooks.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

std::atomic<bool> CancelRequested{false};

namespace {
// Twips to pixels at 96 dots per inch.
constexpr int px(int twips) { return twips / 15; }

// The jobs count the pages done; the bar names the page being worked on.
class PageProgressBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;
    QString text() const override
    {
        // A maximum of 0 is Qt's busy state and a reset bar holds a value below its minimum, so
        // neither has a page to name.
        if (maximum() <= 0 || value() < 0)
            return QString();
        // With 5 pages, value 0 reads "Page 1 of 5"; at value 5 the cap prevents "Page 6 of 5".
        return QStringLiteral("Page %1 of %2").arg(std::min(value() + 1, maximum())).arg(maximum());
    }
};
// The background runs from the base colour to a tint of the highlight, so a
// dark palette gets a dark window (white to light blue on the light one).
QList<QColor> gradientStops(const QPalette& pal)
{
    const QColor base = pal.color(QPalette::Active, QPalette::Base);
    const QColor tint = pal.color(QPalette::Active, QPalette::Highlight);
    // Three parts base to one part highlight: 255 and 55 give (765 + 55) / 4 = 205.
    const auto mix = [](int a, int b) { return (3 * a + b) / 4; };
    return {base, QColor(mix(base.red(), tint.red()), mix(base.green(), tint.green()), mix(base.blue(), tint.blue()))};
}
} // namespace

frmStatus::frmStatus(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmStatus"));
    setWindowTitle(QStringLiteral("Processing..."));
    setModal(false);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSizeF(8.25);
    setFont(tahoma);
    setFixedSize(px(5550), px(1365));

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(px(120), px(240), px(5295), px(255));
    pbQueue = new PageProgressBar(this);
    pbQueue->setObjectName(QStringLiteral("pbQueue"));
    pbQueue->setGeometry(px(120), px(480), px(5295), px(255));
    pbQueue->setMinimum(0);
    pbQueue->setValue(0);
    pbQueue->setTextVisible(true);
    pbQueue->setAlignment(Qt::AlignCenter);
    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setGeometry(px(120), px(960), px(3975), px(255));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(px(4200), px(840), px(1215), px(375));
    cmdCancel->setAutoDefault(false);
    connect(cmdCancel, &QPushButton::clicked, this, &frmStatus::cmdCancel_Click);

    subFollowPalette();
    lblStatus->setText(QStringLiteral("Please wait..... your request is being processed"));
    // A new job starts here: a Cancel meant for an earlier job must not stop it.
    CancelRequested = false;
}

void frmStatus::cmdCancel_Click()
{
    lblStatus->setText(QStringLiteral("Please wait...... cancelling operation"));
    CancelRequested = true;
}

void frmStatus::subFollowPalette()
{
    const QPalette pal = palette();
    // Both gradient ends are passed, because the labels lie across the blend and not on one flat
    // colour.
    const QColor text =
        fncReadableTextColour(gradientStops(pal), {pal.color(QPalette::Active, QPalette::WindowText),
                                                   pal.color(QPalette::Active, QPalette::Text)});
    for (QLabel* label : {lblStatus, lblMessage}) {
        if (!label)
            continue;
        QPalette lp = label->palette();
        lp.setColor(QPalette::WindowText, text);
        label->setPalette(lp);
    }
}

void frmStatus::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Setting a label's palette sends this event to the label, not to the window, so the call does
    // not loop.
    if (event->type() == QEvent::PaletteChange)
        subFollowPalette();
}

void frmStatus::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QList<QColor> stops = gradientStops(palette());
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, stops.first());
    g.setColorAt(1, stops.last());
    p.fillRect(rect(), g);
}

// Reading and clearing are one atomic step, so a click cannot fall between them and be lost. The
// caller must act on true at once, as the next poll returns false unless Cancel is pressed again.
bool fncCheckCancel() { return CancelRequested.exchange(false); }
