#include "DarkPalette.h"
#include "FakeUi.h"
#include "foundation/StatusWindow.h"
#include "foundation/XPLooks.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A job as the long jobs run it: poll before each item, work, show progress.
// onItem(n, window) is the work on item n (1-based). Returns the items done.
int runJob(QWidget* owner, int items, const std::function<void(int, frmStatus&)>& onItem)
{
    auto status = std::make_unique<frmStatus>(owner);
    status->show();
    status->pbQueue->setMaximum(items);
    status->pbQueue->setValue(0);
    int done = 0;
    for (int n = 1; n <= items; ++n) {
        status->lblMessage->setText(QStringLiteral("item %1").arg(n));
        if (fncCheckCancel())
            break;
        onItem(n, *status);
        status->pbQueue->setValue(n);
        done = n;
    }
    return done;
}

void clickCancel(frmStatus& w) { QTest::mouseClick(w.cmdCancel, Qt::LeftButton); }

class StatusTest : public ::testing::Test {
protected:
    QMainWindow main;
    void SetUp() override
    {
        CancelRequested = false;
        main.show();
    }
};

} // namespace

TEST_F(StatusTest, FreshWindowIsModelessWithItsTexts)
{
    frmStatus w(&main);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Processing...");
    EXPECT_EQ(w.findChild<QLabel*>("lblStatus")->text(), "Please wait..... your request is being processed");
    EXPECT_EQ(w.findChild<QPushButton*>("cmdCancel")->text(), "Cancel");
    ASSERT_NE(w.findChild<QProgressBar*>("pbQueue"), nullptr);
    ASSERT_NE(w.findChild<QLabel*>("lblMessage"), nullptr);
    EXPECT_FALSE(w.isModal());
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Escape does not close it; only the job does.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(StatusTest, CancelStopsTheJobBeforeItsNextItem)
{
    const struct {
        const char* what;
        int cancelDuringItem, clicks, expectedDone;
    } cases[] = {
        {"cancel during the first item", 1, 1, 1},
        {"cancel twice before the next poll", 2, 2, 2},
        {"cancel during the last item", 4, 1, 4},
        {"no cancel", 0, 0, 4},
    };
    for (const auto& c : cases) {
        QString statusText;
        const int done = runJob(&main, 4, [&](int n, frmStatus& w) {
            if (n == c.cancelDuringItem) {
                for (int i = 0; i < c.clicks; ++i)
                    clickCancel(w);
                statusText = w.lblStatus->text();
            }
        });
        EXPECT_EQ(done, c.expectedDone) << c.what;
        if (c.clicks > 0) {
            EXPECT_EQ(statusText, "Please wait...... cancelling operation") << c.what;
        }
        // A cancel during the last item is found by no poll of this job; it must
        // not carry over into the next one.
        EXPECT_EQ(runJob(&main, 3, [](int, frmStatus&) {}), 3) << c.what;
        EXPECT_FALSE(CancelRequested) << c.what;
    }
}

TEST_F(StatusTest, ProgressFollowsTheItems)
{
    std::vector<int> seen;
    runJob(&main, 3, [&](int n, frmStatus& w) {
        seen.push_back(w.pbQueue->value());
        EXPECT_EQ(w.lblMessage->text(), QStringLiteral("item %1").arg(n));
        EXPECT_EQ(w.pbQueue->maximum(), 3);
    });
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

TEST_F(StatusTest, TheBarNamesThePageBeingWorkedOn)
{
    std::vector<QString> seen;
    QString after;
    {
        auto status = std::make_unique<frmStatus>(&main);
        status->show();
        QProgressBar* bar = status->pbQueue;
        EXPECT_TRUE(bar->isTextVisible());
        bar->setMaximum(3);
        for (int done = 0; done <= 3; ++done) {
            bar->setValue(done);
            seen.push_back(bar->text());
        }
        // A job that counts nothing yet (a busy bar) names no page.
        bar->setMaximum(0);
        after = bar->text();
    }
    EXPECT_EQ(seen, (std::vector<QString>{"Page 1 of 3", "Page 2 of 3", "Page 3 of 3", "Page 3 of 3"}));
    EXPECT_EQ(after, QString());
}

TEST_F(StatusTest, ItsTextsReadOnTheBackgroundPaintedUnderThem)
{
    const QPalette dark = darkPalette();
    QPalette light;
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::Highlight, QColor(48, 140, 198));
    // A dark theme whose window text is light but whose base stays white.
    QPalette mixed = dark;
    mixed.setColor(QPalette::Base, Qt::white);
    const struct {
        const char* name;
        QPalette palette;
    } cases[] = {{"light", light}, {"dark", dark}, {"dark with a white base", mixed}};
    const QPalette before = QApplication::palette();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(c.palette);
        frmStatus w(&main);
        w.lblMessage->setText(QStringLiteral("Reading page.tif"));
        w.show();
        const QImage shot = w.grab().toImage();
        for (QLabel* label : {w.lblStatus, w.lblMessage}) {
            const QColor text = label->palette().color(QPalette::WindowText);
            // The gradient under the label: its top and bottom rows hold no
            // letters (the very last row touches the progress bar).
            const QRect r = label->geometry().adjusted(0, 0, 0, -1);
            double worst = 21.0;
            for (int x = r.left(); x <= r.right(); x += 4)
                for (int y : {r.top(), r.bottom()})
                    worst = std::min(worst, fncContrastRatio(text, shot.pixelColor(x, y)));
            EXPECT_GE(worst, 4.5) << label->objectName().toStdString() << " " << text.name().toStdString();
            // And the letters are painted in that colour.
            bool painted = false;
            for (int y = r.top(); y <= r.bottom() && !painted; ++y)
                for (int x = r.left(); x <= r.right() && !painted; ++x)
                    painted = fncContrastRatio(shot.pixelColor(x, y), text) < 1.1;
            EXPECT_TRUE(painted) << label->objectName().toStdString();
        }
    }
    QApplication::setPalette(before);
}
