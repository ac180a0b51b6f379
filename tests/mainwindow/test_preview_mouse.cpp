// Mouse work on the real preview in edit mode, driven with mouse events: the
// crop rectangle and its grips, the box's rubber band on a fitted view, live
// colour picking, the text location, the red-eye region and the right-button menu.
#include "main_form_fixture.h"

#include "editing/EditSession.h"
#include "editing/RectSelection.h"
#include "editing/TaskList.h"
#include "editing/TaskPanels.h"
#include "editing/TaskProcessor.h"
#include "mainwindow/EditPane.h"
#include "platform/ImageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QtTest/QTest>

namespace {

// Every pixel tells where it is: red = x mod 256, green = y mod 256, blue = the 256-blocks.
QImage positional(int w, int h)
{
    // Blue takes the block of x in its high four bits and the block of y in its low four, so no
    // two pixels are equal as long as both sides stay within 4096. At (1999, 1499) red is 207,
    // green 219 and blue 7 * 16 + 5 = 117.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
    return img;
}

// Packs red into the lowest byte, the reverse of QRgb, because the swatches and the box's
// background colour are compared in that order. qRgb(220, 30, 40) becomes 220 + 30 * 256 + 40 *
// 65536 = 2629340.
qint32 bgr(QRgb c) { return qint32(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16)); }

// Fixture for the tests below. Each test calls open() first: it sets the box that the mouse
// helpers send their events to and puts the form in edit mode, where choose() and c() then work on
// the session's task panels. Positions given to the helpers are in the box's own pixels, which
// match image pixels only while the picture is shown at its own size.
class PreviewMouseTest : public MainFormTest {
protected:
    // The picture as it was before saving. PNG keeps every pixel, so tests can compare results
    // with it exactly.
    QImage loaded;
    // Set as the last step of open(), so it is still null when one of the assertions there has
    // failed.
    ImageBox* box = nullptr;
    // The button that move() reports as down. press() overwrites it, so the helpers follow one
    // button at a time.
    Qt::MouseButtons held;

    // Shows the picture in the preview and enters edit mode.
    void open(const QImage& picture)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. That is why
        // callers wrap open() in ASSERT_NO_FATAL_FAILURE; without it a test would go on with a
        // null box.
        const QString f = folder("photos");
        loaded = picture;
        fixtures::saveQt(loaded, f + "/a.png", "png");
        list(f, 1);
        ASSERT_NE(row("a.png"), nullptr);
        form->previewPane()->subShowItem(row("a.png"));
        ASSERT_TRUE(form->previewPane()->ibMain->ImageLoaded());
        form->CmdPreviewEdit_Click();
        ASSERT_TRUE(form->inEditMode());
        box = form->previewPane()->ibMain;
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown after a fatal failure in the test body too, so this line also
        // has to work when open() stopped before edit mode was reached.
        form->editPane()->session()->editState.mode = 0;
        MainFormTest::TearDown();
    }
    TaskPanelControls& c() { return *form->editPane()->session()->tp; }
    void choose(const QString& key) { form->editPane()->session()->eb_ItemClick(QStringLiteral("Special Group"), key); }
    // QImage's comparison treats images of different formats as unequal, so the result is brought
    // to the format the test pictures are built in.
    QImage shown() const { return box->PictureObject().convertToFormat(QImage::Format_RGB32); }

    // Moves go straight to the widget: the offscreen platform may drop moves through the cursor.
    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mousePress(box, b, Qt::NoModifier, p);
        held = b;
    }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mouseRelease(box, b, Qt::NoModifier, p);
        held = Qt::NoButton;
    }
    void move(QPoint p)
    {
        // A move event names no button of its own; the held one goes in the buttons argument,
        // which is how a drag differs from hovering. The point is passed on unclipped, so tests
        // can move outside the box.
        QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(box->mapToGlobal(p)), Qt::NoButton, held, Qt::NoModifier);
        // Delivered before the call returns, so a test may check labels and cursor on the next
        // line.
        QApplication::sendEvent(box, &e);
    }
    void drag(QPoint from, QPoint to)
    {
        // The stop halfway makes the drag more than a single jump: from (20, 30) to (120, 100) it
        // passes (70, 65). The last move is at the release point itself.
        press(from);
        move((from + to) / 2);
        move(to);
        release(to);
    }
    TaskRecord lastRow() const
    {
        // The rows of the list widget and the entries of taskList are taken to run in step. With
        // no rows a default record is returned instead of reading index -1.
        const int n = form->editPane()->lvEditBatch->topLevelItemCount();
        return n ? form->editPane()->taskList->at(n - 1) : TaskRecord();
    }
    bool outlineShown(QRect corners) const
    {
        // Only the corners are compared, and exactly: one pixel of difference counts as not shown.
        for (const ImageCore::Outline& o : form->previewPane()->ibMain->outlines())
            if (o.corners == corners)
                return true;
        return false;
    }
};

// At its own size: drag a rectangle, widen it by its bottom-right grip, confirm.
TEST_F(PreviewMouseTest, CropByDraggingAndAdjustingAGrip)
{
    ASSERT_NO_FATAL_FAILURE(open(positional(200, 150)));
    ASSERT_EQ(box->ShownWidth(), 200) << "shown at its own size";
    choose(QStringLiteral("Crop"));
    c().optCropSelect[0]->setChecked(true);
    QTest::mouseClick(c().chkCropMouse, Qt::LeftButton);
    ASSERT_TRUE(form->editPane()->session()->bCropByMouse);
    // Armed means the toggle is on but nothing is drawn yet; the drag below takes the state on to
    // shown.
    EXPECT_EQ(form->editPane()->session()->SelectionState(), RectSelection::kArmed);
    EXPECT_EQ(form->editPane()->session()->MouseMode, 2);

    drag({20, 30}, {120, 100});
    EXPECT_EQ(form->editPane()->session()->SelectionState(), RectSelection::kShown);
    EXPECT_FALSE(c().chkCropMouse->isChecked()) << "the toggle is released";
    EXPECT_FALSE(form->editPane()->session()->bCropByMouse);
    EXPECT_EQ(c().lblSelectRegionStart->text(), QStringLiteral("X : 20 ; Y : 30"));
    EXPECT_EQ(c().lblSelectRegionEnd->text(), QStringLiteral("X : 120 ; Y : 100"));
    // The outline's far corner lies one pixel beyond the selection's, 121, 101 against 120, 100.
    EXPECT_TRUE(outlineShown(QRect(QPoint(20, 30), QPoint(121, 101))));

    // One pixel off the corner (120, 100) on both axes, so this also checks that a grip can be
    // caught near its centre and not just on it.
    move({121, 99});
    EXPECT_EQ(form->editPane()->session()->selection->hitGrip(), 4);
    EXPECT_EQ(box->cursor().shape(), Qt::SizeFDiagCursor);
    drag({121, 99}, {140, 110});
    // The corner goes to the release point itself. Were the one-pixel offset of the grab kept, it
    // would end at (139, 111).
    EXPECT_EQ(form->editPane()->session()->selection->corners(), QRect(QPoint(20, 30), QPoint(140, 110)));
    move({60, 60});
    EXPECT_EQ(box->cursor().shape(), Qt::SizeAllCursor) << "inside";

    ASSERT_TRUE(c().cmdOK->isEnabled());
    QTest::mouseClick(c().cmdOK, Qt::LeftButton);
    const TaskRecord t = lastRow();
    ASSERT_EQ(t.code, TaskCode(8));
    EXPECT_EQ(t.param(1), QStringLiteral("False"));
    EXPECT_EQ(QStringList({t.param(2), t.param(3), t.param(4), t.param(5)}), QStringList({"20", "30", "140", "110"}));
    // Parameters 6 and 7 carry the view size when the drag was made on a fitted view. Here view
    // and image pixels are the same, and they stay empty.
    EXPECT_TRUE(t.param(6).isEmpty());
    EXPECT_TRUE(t.param(7).isEmpty());
    // The far corner is exclusive: 140 - 20 gives 120 columns and 110 - 30 gives 80 rows.
    EXPECT_EQ(shown(), loaded.copy(20, 30, 120, 80));
    EXPECT_TRUE(box->outlines().isEmpty()) << "no outline is left on the cropped image";
    EXPECT_EQ(form->editPane()->session()->SelectionState(), RectSelection::kIdle);
}

// The region read-outs follow the rectangle however it changes: drawn, widened
// by a grip, moved from inside.
TEST_F(PreviewMouseTest, RegionReadoutsFollowTheRectangle)
{
    ASSERT_NO_FATAL_FAILURE(open(positional(200, 150)));
    choose(QStringLiteral("Crop"));
    c().optCropSelect[0]->setChecked(true);
    QTest::mouseClick(c().chkCropMouse, Qt::LeftButton);
    drag({20, 30}, {120, 100});
    ASSERT_EQ(form->editPane()->session()->SelectionState(), RectSelection::kShown);

    struct Step {
        QPoint from, to;
        const char* start;
        const char* end;
    };
    // The steps build on each other, so their order matters. The second shifts the rectangle by
    // the pointer's way, (10, 5), taking 20, 30 to 30, 35 and 140, 110 to 150, 115. The third
    // catches the grip one pixel off (30, 35) and puts that corner at the release point.
    const Step steps[] = {
        {{121, 99}, {140, 110}, "X : 20 ; Y : 30", "X : 140 ; Y : 110"}, // the right-hand grip
        {{60, 60}, {70, 65}, "X : 30 ; Y : 35", "X : 150 ; Y : 115"},    // moved from inside
        {{29, 34}, {10, 20}, "X : 10 ; Y : 20", "X : 150 ; Y : 115"},    // the top-left grip
    };
    for (const Step& s : steps) {
        move(s.from);
        press(s.from);
        move(s.to);
        // Checked once with the button still down and again after the release: the labels must
        // follow live, and the release must not alter them.
        EXPECT_EQ(c().lblSelectRegionStart->text(), QLatin1String(s.start)) << "while dragging from " << s.from.x();
        EXPECT_EQ(c().lblSelectRegionEnd->text(), QLatin1String(s.end)) << "while dragging from " << s.from.x();
        release(s.to);
        EXPECT_EQ(c().lblSelectRegionStart->text(), QLatin1String(s.start)) << "dragged from " << s.from.x();
        EXPECT_EQ(c().lblSelectRegionEnd->text(), QLatin1String(s.end)) << "dragged from " << s.from.x();
        const QRect r = form->editPane()->session()->selection->ordered();
        EXPECT_EQ(QStringLiteral("X : %1 ; Y : %2").arg(r.left()).arg(r.top()), QLatin1String(s.start))
            << "the read-out is the rectangle that is cropped";
    }
}

// Scaled to fit: the box draws its own rubber band and only the press and
// release points are kept; a drag past the far corner stops at the image's edge.
TEST_F(PreviewMouseTest, CropOnAFittedViewKeepsThePressAndReleasePoints)
{
    ASSERT_NO_FATAL_FAILURE(open(positional(2000, 1500)));
    ASSERT_TRUE(box->AutoZoom());
    // The shown size depends on the room the form gives the box, so expectations are computed from
    // it and not written as fixed numbers.
    const int sw = box->ShownWidth(), sh = box->ShownHeight();
    ASSERT_LT(sw, 2000);
    choose(QStringLiteral("Crop"));
    c().optCropSelect[0]->setChecked(true);
    QTest::mouseClick(c().chkCropMouse, Qt::LeftButton);
    // On a fitted view the work goes to the box's own tool, so the session's selection stays idle
    // and its mouse mode 0, unlike the crop at own size.
    EXPECT_EQ(box->mouseTool(), 1);
    EXPECT_EQ(form->editPane()->session()->SelectionState(), RectSelection::kIdle);
    EXPECT_EQ(form->editPane()->session()->MouseMode, 0);

    const QPoint from(sw - 100, sh - 50);
    drag(from, {sw + 30, sh + 40});
    // The clamp is to sw, not sw - 1: the end is an exclusive edge, and one less would lose the
    // last part of the image from the crop.
    EXPECT_EQ(form->editPane()->session()->RegionEndX, sw) << "clamped to the image";
    EXPECT_EQ(form->editPane()->session()->RegionEndY, sh);
    EXPECT_EQ(box->rubberBandRect(), QRect(from, QSize(100, 50)).adjusted(0, 0, 1, 1));
    EXPECT_TRUE(box->outlines().isEmpty()) << "the own rectangle of the preview is not used";

    const QSize view(box->Width(), box->Height());
    ASSERT_EQ(view, QSize(sw, sh));
    QTest::mouseClick(c().cmdOK, Qt::LeftButton);
    const TaskRecord t = lastRow();
    EXPECT_EQ(t.param(1), QStringLiteral("False"));
    EXPECT_EQ(t.param(2).toInt(), from.x());
    EXPECT_EQ(t.param(3).toInt(), from.y());
    EXPECT_EQ(t.param(4).toInt(), sw);
    EXPECT_EQ(t.param(5).toInt(), sh);
    EXPECT_EQ(t.param(6), QString::number(sw)) << "the view the drag was made on";
    EXPECT_EQ(t.param(7), QString::number(sh));
    // The crop reaches the image's last column and row.
    const QImage out = shown();
    // View positions are scaled by image size over shown size, each axis with its own ratio, and
    // rounded to the nearest pixel. With a shown width of 500, the press at 400 would give 1600
    // and a crop 400 wide.
    const int left = int(std::nearbyint(2000.0 / sw * from.x()));
    const int top = int(std::nearbyint(1500.0 / sh * from.y()));
    EXPECT_EQ(out.size(), QSize(2000 - left, 1500 - top));
    EXPECT_EQ(out.pixel(out.width() - 1, out.height() - 1), loaded.pixel(1999, 1499));
    EXPECT_EQ(out.pixel(0, 0), loaded.pixel(left, top));
    EXPECT_TRUE(box->rubberBandRect().isNull());
}

// Picking the back colour on a fitted view: live while moving, the pixel at
// the view position times the scale, never outside the image.
TEST_F(PreviewMouseTest, ColourPickOnAFittedView)
{
    ASSERT_NO_FATAL_FAILURE(open(positional(1200, 900)));
    const int sw = box->ShownWidth(), sh = box->ShownHeight();
    ASSERT_LT(sw, 1200);
    choose(QStringLiteral("Rotate"));
    QTest::mouseClick(c().chkCropBackColor, Qt::LeftButton);
    ASSERT_EQ(form->editPane()->session()->MouseMode, 4);
    // Used for x only. The shown height is rounded separately, so y takes its own ratio below.
    const double f = 1200.0 / sw;

    move({123, 77});
    const QPoint at(int(std::nearbyint(f * 123)), int(std::nearbyint(900.0 / sh * 77)));
    EXPECT_EQ(QPoint(form->editPane()->session()->PickX, form->editPane()->session()->PickY), at);
    // No button has been pressed yet; hovering alone has to update the swatch.
    EXPECT_EQ(fncSwatchColour(c().picCropBackColor), bgr(loaded.pixel(at)));

    // Beyond the right edge gives the last column, and a negative y gives row 0.
    move({sw + 40, -5}); // held outside the box
    EXPECT_EQ(QPoint(form->editPane()->session()->PickX, form->editPane()->session()->PickY), QPoint(1199, 0));
    EXPECT_EQ(fncSwatchColour(c().picCropBackColor), bgr(loaded.pixel(1199, 0)));

    press({sw - 1, sh - 1}); // the far corner pixel of the view
    release({sw - 1, sh - 1});
    // An upper bound, since the exact pixel depends on the view: at a shown width of 600 the last
    // view column, 599, maps to 1198, not 1199.
    EXPECT_LE(form->editPane()->session()->PickX, 1199);
    EXPECT_LE(form->editPane()->session()->PickY, 899);
    const qint32 picked = bgr(loaded.pixel(form->editPane()->session()->PickX, form->editPane()->session()->PickY));
    EXPECT_EQ(fncSwatchColour(c().picCropBackColor), picked);
    EXPECT_EQ(box->BackgroundColour(), picked);
    EXPECT_FALSE(c().chkCropBackColor->isChecked());
    EXPECT_EQ(form->editPane()->session()->MouseMode, 0) << "picking ends with the release";
    EXPECT_TRUE(form->editPane()->session()->bOptionsChanged);
    move({10, 10});
    EXPECT_EQ(fncSwatchColour(c().picCropBackColor), picked) << "no more picking";
}

// Text at the mouse-click position: the location follows the mouse, the
// release keeps it, and the text is drawn there half its size higher.
TEST_F(PreviewMouseTest, TextLocationPickedWithTheMouse)
{
    QImage white(200, 150, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_NO_FATAL_FAILURE(open(white));
    choose(QStringLiteral("Text"));
    c().txtDraw->setText(QStringLiteral("Hi"));
    form->editPane()->comboFontSize->setEditText(QStringLiteral("20"));
    form->editPane()->cboPosition->setCurrentIndex(9);
    // isVisibleTo asks whether the control would show if the dialog did, so the check doesn't
    // depend on the dialog being on screen.
    ASSERT_TRUE(c().picLocation->isVisibleTo(form->editPane()->picDialog));
    QTest::mouseClick(c().chkSelectLocation, Qt::LeftButton);
    ASSERT_TRUE(form->editPane()->session()->bPickLocation);

    move({30, 20});
    EXPECT_EQ(c().lblSelectLocation->text(), QStringLiteral("X-30; Y-20"));
    EXPECT_EQ(box->cursor().shape(), Qt::IBeamCursor);
    press({40, 50});
    release({40, 50});
    EXPECT_EQ(c().lblSelectLocation->text(), QStringLiteral("X-40; Y-50"));
    EXPECT_FALSE(c().chkSelectLocation->isChecked());
    EXPECT_FALSE(form->editPane()->session()->bPickLocation);
    EXPECT_EQ(QPoint(form->editPane()->session()->TextClickX, form->editPane()->session()->TextClickY), QPoint(40, 50));

    QTest::mouseClick(c().cmdOK, Qt::LeftButton);
    const TaskRecord t = lastRow();
    ASSERT_EQ(t.code, TaskCode(10));
    EXPECT_EQ(t.param(16), QStringLiteral("40"));
    EXPECT_EQ(t.param(17), QStringLiteral("40")) << "50 less half the size 20";
    // Ink right of and below the anchor, none far above or left of it.
    const QImage out = shown();
    // Both start just past the image, so a picture with no ink at all fails the upper limits below
    // instead of passing.
    int inkTop = 150, inkLeft = 200;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            if (qGray(out.pixel(x, y)) < 128) {
                inkTop = std::min(inkTop, y);
                inkLeft = std::min(inkLeft, x);
            }
    EXPECT_GE(inkTop, 40);
    EXPECT_LT(inkTop, 60);
    EXPECT_GE(inkLeft, 40);
    EXPECT_LT(inkLeft, 50);
}

// The read-outs of mouse work speak of the task and the image they were made
// on: choosing another task or showing another image clears them.
TEST_F(PreviewMouseTest, RegionAndLocationReadoutsClearWithANewTaskOrImage)
{
    // Saved before open() lists the folder, because its row is needed later to switch images.
    fixtures::saveQt(positional(120, 90), folder("photos") + "/b.png", "png");
    ASSERT_NO_FATAL_FAILURE(open(positional(200, 150)));
    // As with open(), a failed ASSERT leaves only the lambda, so the calls are wrapped as well.
    const auto pickRegion = [&] {
        choose(QStringLiteral("Crop"));
        c().optCropSelect[0]->setChecked(true);
        QTest::mouseClick(c().chkCropMouse, Qt::LeftButton);
        drag({20, 30}, {120, 100});
        ASSERT_EQ(c().lblSelectRegionStart->text(), QStringLiteral("X : 20 ; Y : 30"));
        ASSERT_EQ(c().lblSelectRegionEnd->text(), QStringLiteral("X : 120 ; Y : 100"));
    };
    const auto pickLocation = [&] {
        choose(QStringLiteral("Text"));
        form->editPane()->cboPosition->setCurrentIndex(9);
        QTest::mouseClick(c().chkSelectLocation, Qt::LeftButton);
        press({40, 50});
        release({40, 50});
        ASSERT_EQ(c().lblSelectLocation->text(), QStringLiteral("X-40; Y-50"));
    };
    const auto cleared = [&](const char* after) {
        EXPECT_EQ(c().lblSelectRegionStart->text(), QStringLiteral("Starting:")) << after;
        EXPECT_EQ(c().lblSelectRegionEnd->text(), QStringLiteral("Ending:")) << after;
        EXPECT_TRUE(c().lblSelectLocation->text().isEmpty()) << after;
    };

    // The region comes first because pickLocation leaves Text as the chosen task. Watermark is
    // then a change of task, while in the second round the task stays and only the image changes.
    ASSERT_NO_FATAL_FAILURE(pickRegion());
    ASSERT_NO_FATAL_FAILURE(pickLocation());
    choose(QStringLiteral("Watermark"));
    cleared("another task");

    ASSERT_NO_FATAL_FAILURE(pickRegion());
    ASSERT_NO_FATAL_FAILURE(pickLocation());
    form->previewPane()->subShowItem(row("b.png"));
    ASSERT_EQ(box->PixelWidth(), 120);
    cleared("another image");
}

// A single watermark placed with the mouse on a fitted view: the location
// is kept in view pixels and stored in image pixels; a second preview puts it there again.
TEST_F(PreviewMouseTest, WatermarkLocationOnAFittedView)
{
    ASSERT_NO_FATAL_FAILURE(open(positional(1600, 1200)));
    const int sw = box->ShownWidth(), sh = box->ShownHeight();
    ASSERT_LT(sw, 1600);
    QImage logo(10, 10, QImage::Format_RGB32);
    logo.fill(Qt::black);
    const QString logoPath = dir.filePath("logo.png");
    fixtures::saveQt(logo, logoPath, "png");
    SettingsRecord.TaskOptions.Watermark.ImageFile = logoPath;
    choose(QStringLiteral("Watermark"));
    form->editPane()->cboMergeStyle->setCurrentIndex(0);
    // With transparency off and at zero the logo keeps its pure black, which the grey value of 0
    // below relies on.
    c().chkWatermarkTransparent->setChecked(false);
    c().sldWatermarkTransparency->setValue(0);
    ASSERT_TRUE(c().picLocation->isVisibleTo(form->editPane()->picDialog));
    QTest::mouseClick(c().chkSelectLocation, Qt::LeftButton);
    move({100, 50});
    press({100, 50});
    release({100, 50});
    EXPECT_EQ(c().lblSelectLocation->text(), QStringLiteral("X-100; Y-50"));
    EXPECT_EQ(QPoint(form->editPane()->session()->MergeLocationX, form->editPane()->session()->MergeLocationY), QPoint(100, 50));
    // With a shown size of 800 by 600 the picked (100, 50) would become (200, 100) in the image.
    const int x = int(std::nearbyint(1600.0 / sw * 100)), y = int(std::nearbyint(1200.0 / sh * 50));

    form->editPane()->session()->cmdApply_Click();
    // The task stores y before x: p[5] is the row and p[6] the column.
    EXPECT_EQ(form->editPane()->session()->editState.task.p[6], QString::number(x));
    EXPECT_EQ(form->editPane()->session()->editState.task.p[5], QString::number(y));
    EXPECT_EQ(qGray(shown().pixel(x + 5, y + 5)), 0) << "the logo lies at the picked place";
    c().sldWatermarkTransparency->setValue(10);
    // Applying again must start from the kept view position. Scaling the stored image position
    // once more would move the logo, in the example above from 200 to 400.
    form->editPane()->session()->cmdApply_Click();
    EXPECT_EQ(form->editPane()->session()->editState.task.p[6], QString::number(x)) << "the same place again";
    EXPECT_EQ(form->editPane()->session()->editState.task.p[5], QString::number(y));
}

// Red-eye: only the marked region changes; a red patch outside it stays red.
TEST_F(PreviewMouseTest, RedEyeCorrectsOnlyTheMarkedArea)
{
    QImage eyes(200, 150, QImage::Format_RGB32);
    eyes.fill(qRgb(90, 120, 100));
    // Two equal red patches: columns 20 to 39 and rows 20 to 39, inside the region marked later,
    // and columns 120 to 139 and rows 80 to 99, outside it.
    for (int y = 20; y < 40; ++y)
        for (int x = 20; x < 40; ++x) {
            eyes.setPixel(x, y, qRgb(220, 30, 40));
            eyes.setPixel(x + 100, y + 60, qRgb(220, 30, 40));
        }
    ASSERT_NO_FATAL_FAILURE(open(eyes));
    choose(QStringLiteral("RedEye"));
    QTest::mouseClick(c().chkRedEye, Qt::LeftButton);
    ASSERT_EQ(box->mouseTool(), 2);
    drag({10, 10}, {50, 45});
    EXPECT_FALSE(c().chkRedEye->isChecked());
    // The size is the plain difference of the end points, 50 - 10 and 45 - 10, so columns 10 to 49
    // and rows 10 to 44 are marked. The crop's rubber band is one pixel larger each way.
    EXPECT_EQ(box->selectionRect(), QRect(10, 10, 40, 35));
    QTest::mouseClick(c().cmdOK, Qt::LeftButton);
    EXPECT_EQ(form->editPane()->lvEditBatch->topLevelItemCount(), 0) << "never a task row";

    const QImage out = shown();
    const QRect marked(10, 10, 40, 35);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            if (marked.contains(x, y))
                continue;
            // ASSERT stops at the first wrong pixel; EXPECT could report thousands of them.
            ASSERT_EQ(out.pixel(x, y), eyes.pixel(x, y)) << x << "," << y;
        }
    // The new red of 35 is the mean of green 30 and blue 40, which stay as they were.
    EXPECT_EQ(out.pixel(30, 30), qRgb(35, 30, 40)) << "the pupil loses its red";
    EXPECT_EQ(out.pixel(15, 15), eyes.pixel(15, 15)) << "not red: unchanged";
    ImageCore working;
    // The snapshot is read into a separate ImageCore, so this compares the session's stored image
    // and not just what the box displays.
    working.ImageFromVariant(7, form->editPane()->session()->ImageSnapshot[0]);
    EXPECT_EQ(working.PictureObject().convertToFormat(QImage::Format_RGB32), out) << "confirmed into the working image";
}

// The right button opens the preview menu in any state and leaves the rectangle as it is.
TEST_F(PreviewMouseTest, RightButtonShowsTheMenuAndKeepsTheSelection)
{
    ASSERT_NO_FATAL_FAILURE(open(positional(200, 150)));
    choose(QStringLiteral("Crop"));
    c().optCropSelect[0]->setChecked(true);
    QTest::mouseClick(c().chkCropMouse, Qt::LeftButton);
    drag({20, 30}, {120, 100});
    // Inside the rectangle, where a left press would start moving it; the right press at the same
    // spot must not.
    move({60, 60});
    const auto outlines = box->outlines();
    press({60, 60}, Qt::RightButton);
    EXPECT_TRUE(form->previewPane()->mnuPreviewParent->isVisible());
    // Closed here so that the open popup doesn't take the mouse input that follows.
    form->previewPane()->mnuPreviewParent->hide();
    // The release goes to the menu on screen; sent to the preview it changes nothing either.
    form->previewPane()->ibMain_ImageMouseUp(2, 0, 60, 60);
    EXPECT_EQ(form->editPane()->session()->SelectionState(), RectSelection::kShown);
    EXPECT_EQ(form->editPane()->session()->selection->corners(), QRect(QPoint(20, 30), QPoint(120, 100)));
    EXPECT_EQ(box->outlines(), outlines);
}

} // namespace
