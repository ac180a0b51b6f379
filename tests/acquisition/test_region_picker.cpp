// The region picker driven with the mouse over a known frozen screen: the
// rectangle in any direction, grips, moving, and the crop that becomes a capture.
#include "capture_fixture.h"
#include "mainwindow/AcquireCommands.h"
#include "mainwindow/BasketPane.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>

namespace {
// Moves are sent straight to the widget: a move through the platform cursor
// may be dropped by the offscreen platform.
Qt::MouseButtons held;
void press(QWidget* w, QPoint p)
{
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, p);
    held = Qt::LeftButton;
}
void release(QWidget* w, QPoint p)
{
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p);
    held = Qt::NoButton;
}
void move(QWidget* w, QPoint p)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
void drag(QWidget* w, QPoint from, QPoint to)
{
    press(w, from);
    move(w, (from + to) / 2);
    move(w, to);
    release(w, to);
}
} // namespace

class RegionPickerTest : public CaptureTest {
protected:
    fCaptureRectangle* picker = nullptr;
    QWidget* box = nullptr;

    void open()
    {
        CaptureRectangle().ShowPicture(screen, form->acquireCommands());
        picker = CaptureRectangleIfLoaded();
        ASSERT_NE(picker, nullptr);
        box = picker->ImageBox1;
        ASSERT_EQ(picker->state(), 1) << "armed";
    }
};

struct DragCase {
    QPoint from, to;
    QRect pixels; // what the capture takes
};

class RegionDragTest : public RegionPickerTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(RegionDragTest, DragInAnyDirectionCapturesTheOrderedRectangle)
{
    const DragCase c = GetParam();
    open();
    drag(box, c.from, c.to);
    EXPECT_EQ(picker->state(), 3);
    EXPECT_EQ(picker->x1(), c.from.x());
    EXPECT_EQ(picker->y2(), c.to.y()) << "corners are kept as dragged";
    EXPECT_EQ(picker->selectedPixels(), c.pixels);
    picker->cmdBar_Click(1);
    ASSERT_EQ(form->basketPane()->basketRowCount(), 1);
    EXPECT_TRUE(samePixels(form->previewPane()->ibMain->PictureObject(), screen.copy(c.pixels)));
    const BasketItem item = fncBasketItem(lastBasketRow());
    EXPECT_TRUE(samePixels(readTiff(item.PageFile), screen.copy(c.pixels)));
    EXPECT_EQ(item.Resolution, QStringLiteral("%1 X %2").arg(c.pixels.width()).arg(c.pixels.height()));
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(picker->state(), 0) << "the selection is cleared after a capture";
    EXPECT_TRUE(picker->outlines().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Drags, RegionDragTest,
                         ::testing::Values(DragCase{{10, 20}, {50, 60}, QRect(10, 20, 40, 40)}, // down-right
                                           DragCase{{50, 60}, {10, 20}, QRect(10, 20, 40, 40)}, // up-left
                                           DragCase{{50, 20}, {10, 60}, QRect(10, 20, 40, 40)}, // down-left
                                           DragCase{{10, 60}, {50, 20}, QRect(10, 20, 40, 40)}, // up-right
                                           DragCase{{300, 260}, {301, 261}, QRect(300, 260, 1, 1)}));

// No pixels to take: nothing captured, the picker stays up and armed.
TEST_F(RegionPickerTest, EmptyRegionCapturesNothing)
{
    open();
    picker->cmdBar_Click(1); // nothing drawn yet
    EXPECT_EQ(form->basketPane()->basketRowCount(), 0);
    for (const auto& [from, to] : {std::pair{QPoint(40, 40), QPoint(40, 40)}, std::pair{QPoint(40, 40), QPoint(90, 40)},
                                   std::pair{QPoint(40, 40), QPoint(40, 90)}}) {
        drag(box, from, to);
        ASSERT_EQ(picker->state(), 3);
        picker->cmdBar_Click(1);
        EXPECT_EQ(form->basketPane()->basketRowCount(), 0);
        EXPECT_TRUE(picker->isVisible());
        EXPECT_EQ(picker->state(), 1);
        EXPECT_TRUE(picker->outlines().isEmpty());
    }
    EXPECT_TRUE(QDir(captureFolder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(fakeUi().messages.empty());
}

// A rectangle moved partly off the frozen screen takes only the pixels on it.
TEST_F(RegionPickerTest, MovingIntoTheEdgeClipsTheCapture)
{
    open();
    drag(box, {20, 20}, {60, 50});
    move(box, {30, 30});
    EXPECT_EQ(picker->hitCode(), 9) << "inside";
    drag(box, {30, 30}, {0, 0}); // the start corner goes to (-10, -10)
    EXPECT_EQ(picker->x1(), -10);
    EXPECT_EQ(picker->y1(), -10);
    EXPECT_EQ(picker->x2(), 30);
    EXPECT_EQ(picker->y2(), 20);
    EXPECT_EQ(picker->selectedPixels(), QRect(0, 0, 30, 20));
    picker->cmdBar_Click(1);
    ASSERT_EQ(form->basketPane()->basketRowCount(), 1);
    EXPECT_TRUE(samePixels(form->previewPane()->ibMain->PictureObject(), screen.copy(0, 0, 30, 20)));
}

// Hit test: grips within 2 pixels, mid-edge grips from 16 pixels on, the
// higher grip wins, the inside includes the start corner and excludes the other.
TEST_F(RegionPickerTest, HitTestOfGripsAndInside)
{
    open();
    drag(box, {100, 100}, {115, 116}); // 15 wide: no top/bottom mid grips; 16 high: side ones
    EXPECT_FALSE(picker->handles()[5].visible);
    EXPECT_FALSE(picker->handles()[6].visible);
    EXPECT_TRUE(picker->handles()[7].visible);
    EXPECT_TRUE(picker->handles()[8].visible);
    struct Hit {
        QPoint at;
        int code;
    };
    for (const Hit h :
         {Hit{{100, 100}, 1}, Hit{{102, 98}, 1}, Hit{{97, 100}, 0}, Hit{{103, 100}, 9}, Hit{{115, 100}, 2},
          Hit{{100, 116}, 3}, Hit{{114, 117}, 4}, Hit{{107, 100}, 9}, Hit{{100, 108}, 7}, Hit{{115, 108}, 8},
          Hit{{112, 112}, 9}, Hit{{115, 112}, 0}, Hit{{112, 116}, 0}}) {
        move(box, h.at);
        EXPECT_EQ(picker->hitCode(), h.code) << h.at.x() << "," << h.at.y();
    }
    picker->cmdBar_Click(0);
    drag(box, {200, 200}, {201, 201}); // overlapping grips
    move(box, {201, 201});
    EXPECT_EQ(picker->hitCode(), 4);
}

// Dragging a grip moves its corner or edge; pressing elsewhere changes nothing.
TEST_F(RegionPickerTest, GripsResizeAndOutsidePressKeepsTheRectangle)
{
    open();
    drag(box, {100, 100}, {200, 180});
    move(box, {150, 180});
    ASSERT_EQ(picker->hitCode(), 6);
    drag(box, {150, 180}, {150, 220});
    EXPECT_EQ(picker->corners(), QRect(QPoint(100, 100), QPoint(200, 220)));
    move(box, {200, 220});
    ASSERT_EQ(picker->hitCode(), 4);
    drag(box, {200, 220}, {60, 50}); // past the start corner: the corners cross
    EXPECT_EQ(picker->selectedPixels(), QRect(60, 50, 40, 50));
    move(box, {400, 400});
    ASSERT_EQ(picker->hitCode(), 0);
    const QRect before = picker->corners();
    drag(box, {400, 400}, {450, 300});
    EXPECT_EQ(picker->corners(), before);
    EXPECT_EQ(picker->state(), 3);
    // What is drawn: the outline and the two squares of each shown grip.
    int grips = 0;
    for (int g = 1; g <= 8; ++g)
        grips += picker->handles()[g].visible ? 1 : 0;
    EXPECT_EQ(picker->outlines().size(), 1 + 2 * grips) << [&] {
        std::string t;
        for (const QRect& r : picker->outlines())
            t += std::to_string(r.left()) + "," + std::to_string(r.top()) + "-" + std::to_string(r.right()) + "," +
                 std::to_string(r.bottom()) + " ";
        return t;
    }();
    EXPECT_TRUE(picker->outlines().contains(QRect(QPoint(100, 100), QPoint(61, 51))));
}

// A double click inside captures; elsewhere it toggles the toolbar.
TEST_F(RegionPickerTest, DoubleClickInsideCaptures)
{
    open();
    drag(box, {10, 10}, {40, 30});
    move(box, {50, 50});
    QTest::mouseDClick(box, Qt::LeftButton, Qt::NoModifier, {50, 50});
    EXPECT_FALSE(picker->Toolbar1->isVisible());
    QTest::mouseDClick(box, Qt::LeftButton, Qt::NoModifier, {50, 50});
    EXPECT_TRUE(picker->Toolbar1->isVisible());
    EXPECT_EQ(form->basketPane()->basketRowCount(), 0);
    move(box, {20, 20});
    QTest::mouseDClick(box, Qt::LeftButton, Qt::NoModifier, {20, 20});
    ASSERT_EQ(form->basketPane()->basketRowCount(), 1);
    EXPECT_TRUE(samePixels(form->previewPane()->ibMain->PictureObject(), screen.copy(10, 10, 30, 20)));
}

TEST_F(RegionPickerTest, CancelCapturesNothingAndUnloads)
{
    open();
    drag(box, {10, 10}, {40, 30});
    QTest::mouseClick(picker->cmdBar[3], Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CaptureRectangleIfLoaded(), nullptr);
    EXPECT_EQ(form->basketPane()->basketRowCount(), 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
}

// After a capture the picker stays loaded; the next region start shows the new
// frozen screen, armed and with no rectangle.
TEST_F(RegionPickerTest, NextRegionCaptureReusesThePickerArmed)
{
    open();
    drag(box, {10, 10}, {40, 30});
    picker->cmdBar_Click(1);
    screen.fill(Qt::green);
    CaptureRectangle().ShowPicture(screen, form->acquireCommands());
    EXPECT_EQ(CaptureRectangleIfLoaded(), picker);
    EXPECT_EQ(picker->state(), 1);
    EXPECT_TRUE(picker->outlines().isEmpty());
    EXPECT_TRUE(samePixels(picker->ImageBox1->PictureObject(), screen));
}

// The region start through the dialog: "Foreground" freezes at once, the
// other modes after the delay; the picker shows the frozen screen.
TEST_F(RegionPickerTest, SelectRegionFreezesTheScreenForThePicker)
{
    for (int mode : {1, 0, 2}) {
        fakeUi().onDialog = [mode](QDialog* d) {
            auto* dlg = qobject_cast<frmCapture*>(d);
            QTest::mouseClick(dlg->optCapture[mode], Qt::LeftButton);
            QTest::mouseClick(dlg->CmdCustom, Qt::LeftButton);
            return dlg->result();
        };
        form->acquireCommands()->cmdCapture_Click();
        frmCapture* pending = form->findChild<frmCapture*>();
        if (mode == 1) {
            EXPECT_EQ(pending, nullptr) << "the dialog is gone after the freeze";
        } else {
            ASSERT_NE(pending, nullptr);
            ASSERT_TRUE(pending->Timer2->isActive());
            EXPECT_EQ(CaptureRectangleIfLoaded() && CaptureRectangleIfLoaded()->isVisible(), false);
            pending->Timer2_Timer();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(form->findChild<frmCapture*>(), nullptr);
        }
        picker = CaptureRectangleIfLoaded();
        ASSERT_NE(picker, nullptr) << "mode " << mode;
        EXPECT_TRUE(picker->isVisible());
        EXPECT_TRUE(samePixels(picker->ImageBox1->PictureObject(), screen));
        drag(picker->ImageBox1, {5, 5}, {25, 15});
        picker->cmdBar_Click(1);
    }
    EXPECT_EQ(form->basketPane()->basketRowCount(), 3);
    EXPECT_EQ(SettingsRecord.CaptureOptions.Mode, 0);
}
