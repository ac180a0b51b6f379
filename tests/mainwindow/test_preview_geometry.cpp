// The preview pane's arithmetic: placement, scroll ranges, zoom text, drag step.
#include "mainwindow/PreviewGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(PreviewGeometry, FitsCentresOrScrollsEachAxis)
{
    struct Case {
        int area, shown, value;
        int position;
        bool enabled;
        int max;
    } cases[] = {
        {400, 100, 0, 150, false, 0},      // smaller: centred, bar off
        {401, 100, 0, 150, false, 0},      // 150.5 -> 150 (halves to even)
        {403, 100, 0, 152, false, 0},      // 151.5 -> 152
        {400, 400, 0, 0, false, 0},        // exactly the area
        {400, 1000, 0, 0, true, 600},      // larger: at the left edge, bar on
        {400, 1000, 250, -250, true, 600}, // keeps its scroll offset
        {400, 1000, 900, -600, true, 600}, // clamped to the new range
        {300, 100000, 0, 0, true, 99700},  // far beyond 16 bits
        {300, 100000, 70000, -70000, true, 99700},
        {400, 0, 0, 200, false, 0}, // no image
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area << " " << c.shown << " " << c.value);
        const PreviewAxisFit fit = fncFitPreviewAxis(c.area, c.shown, c.value);
        EXPECT_EQ(fit.position, c.position);
        EXPECT_EQ(fit.enabled, c.enabled);
        EXPECT_EQ(fit.max, c.max);
    }
}

TEST(PreviewGeometry, ZoomTextRoundsHalvesToEven)
{
    struct Case {
        double zoom;
        const char* text;
    } cases[] = {{100, "100%"}, {40, "40%"}, {12.5, "12%"}, {13.5, "14%"}, {33.3333, "33%"}, {66.67, "67%"}};
    for (const Case& c : cases)
        EXPECT_EQ(fncZoomText(c.zoom), c.text);
}

TEST(PreviewGeometry, DragStepMovesAgainstThePointerWithinTheRange)
{
    EXPECT_EQ(fncDragScrollValue(100, 50, 30, 0, 600), 120); // pointer left: view moves right
    EXPECT_EQ(fncDragScrollValue(100, 30, 50, 0, 600), 80);
    EXPECT_EQ(fncDragScrollValue(590, 50, 0, 0, 600), 600);
    EXPECT_EQ(fncDragScrollValue(10, 0, 50, 0, 600), 0);
}

} // namespace
