#include "foundation/StatusWindow.h"

#include <QApplication>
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
        if (maximum() <= 0 || value() < 0)
            return QString();
        return QStringLiteral("Page %1 of %2").arg(std::min(value() + 1, maximum())).arg(maximum());
    }
};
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

    lblStatus->setText(QStringLiteral("Please wait..... your request is being processed"));
    // A new job starts here: a Cancel meant for an earlier job must not stop it.
    CancelRequested = false;
}

void frmStatus::cmdCancel_Click()
{
    lblStatus->setText(QStringLiteral("Please wait...... cancelling operation"));
    CancelRequested = true;
}

void frmStatus::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(255, 255, 255));
    g.setColorAt(1, QColor(200, 215, 240));
    p.fillRect(rect(), g);
}

bool fncCheckCancel() { return CancelRequested.exchange(false); }
