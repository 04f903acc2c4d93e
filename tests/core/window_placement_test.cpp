// The scale a window is drawn at on its monitor, and where it goes there.
#include "ui/window_placement.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

// The main window's design: 1000 × 680 is its outer size.
constexpr WindowDesign kFrame{1000, 680, 0, 0};
// The login window's: a client area of 360 × 290 with a frame of 10 × 39 on top.
constexpr WindowDesign kLogin{360, 290, 10, 39};

// fittingDpi lowers the DPI only as far as the design needs to fit the area, and does not go below
// 96 to make it fit.
TEST(WindowPlacement, TheScaleIsTheMonitorsUnlessTheDesignWouldNotFit) {
    struct Case {
        const char* what;
        int monitorDpi;
        WindowDesign design;
        int areaWidth, areaHeight;
        int dpi;
    };
    // Sizes round to the nearest pixel. One pixel short at 144 is enough to drop to 143, where the
    // main window is 1490 × 1013. For the login window at 192 the height is 580 + 39 = 619, one
    // more than 618, so 191 is chosen.
    const Case cases[] = {
        {"100 % on the test display", 96, kFrame, 1280, 800, 96},
        // 1000 × 680 at 113 DPI is 1177 × 800, at 114 it is 808 high.
        {"125 % on the test display", 120, kFrame, 1280, 800, 113},
        {"200 % on the test display", 192, kFrame, 1280, 800, 113},
        {"150 % on a laptop with a task bar", 144, kFrame, 1920, 1032, 144},
        {"150 % exactly filling the area", 144, kFrame, 1500, 1020, 144},
        {"one pixel short in height", 144, kFrame, 1500, 1019, 143},
        {"one pixel short in width", 144, kFrame, 1499, 1020, 143},
        {"200 % on a large monitor", 192, kFrame, 3840, 2100, 192},
        // The frame counts: 720 + 10 by 580 + 39 fits 800 high.
        {"a small dialog at 200 %", 192, kLogin, 1280, 800, 192},
        {"the frame's height tips it", 192, kLogin, 1280, 618, 191},
        {"not even 96 fits: 96", 144, kFrame, 800, 600, 96},
        {"a monitor below 96 keeps its DPI", 72, kFrame, 640, 480, 72},
        {"no DPI known reads as 96", 0, kFrame, 1280, 800, 96},
    };
    for (const Case& c : cases) {
        const int dpi = fittingDpi(c.monitorDpi, c.design, c.areaWidth, c.areaHeight);
        EXPECT_EQ(dpi, c.dpi) << c.what;
        // What comes out fits (where anything can), and one more would not.
        const Rect outer = designFrame(c.design, dpi);
        // At 96 or below the window may be larger than the area, as 1000 × 680 is on 800 × 600, so
        // the fit is not checked there.
        if (dpi > 96) {
            EXPECT_LE(outer.width, c.areaWidth) << c.what;
            EXPECT_LE(outer.height, c.areaHeight) << c.what;
        }
        // Only a DPI that was really lowered has to be the largest that fits; one equal to the
        // monitor's was never limited by the area.
        if (dpi < c.monitorDpi && dpi > 96) {
            const Rect more = designFrame(c.design, dpi + 1);
            EXPECT_TRUE(more.width > c.areaWidth || more.height > c.areaHeight) << c.what;
        }
    }
    EXPECT_EQ(designFrame(kFrame, 144), (Rect{0, 0, 1500, 1020}));
    // Only the client area scales, the frame is added as it is: 290 at 120 DPI is 362.5, rounded
    // up to 363, plus 39.
    EXPECT_EQ(designFrame(kLogin, 120), (Rect{0, 0, 450 + 10, 363 + 39}));
}

TEST(WindowPlacement, AWindowIsMovedWhollyOntoTheArea) {
    const Rect area{0, 0, 1280, 800};
    // Its origin is not zero, so a placement that ignored the area's x and y would fail here. It
    // spans 1280 to 3200 across and -200 to 880 down.
    const Rect second{1280, -200, 1920, 1080}; // a second monitor right of the first
    struct Case {
        const char* what;
        Rect window, area, placed;
    };
    // A window past an edge is moved back by just the overhang: 1000 + 400 is 120 beyond 1280, so
    // x becomes 880. One larger than the area is also cut to the area's size.
    const Case cases[] = {
        {"inside stays", {100, 50, 400, 300}, area, {100, 50, 400, 300}},
        {"past the right edge", {1000, 50, 400, 300}, area, {880, 50, 400, 300}},
        {"past the bottom", {100, 700, 400, 300}, area, {100, 500, 400, 300}},
        {"above and left of it", {-50, -20, 400, 300}, area, {0, 0, 400, 300}},
        {"larger than the area", {300, 200, 1500, 1020}, area, {0, 0, 1280, 800}},
        {"on the second monitor", {3000, 700, 400, 300}, second, {2800, 580, 400, 300}},
        {"left of the second", {1000, -300, 400, 300}, second, {1280, -200, 400, 300}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeWithin(c.window, c.area), c.placed) << c.what;
}

TEST(WindowPlacement, ADialogIsCentredOverItsOwnerAndStaysOnTheArea) {
    const Rect area{0, 0, 1280, 800};
    struct Case {
        const char* what;
        int width, height;
        Rect over;
        Rect placed;
    };
    // Centring comes first, then the move onto the area. Near the right edge, 1100 + (400 - 480) /
    // 2 is 1060, which is then pulled back to 1280 - 480 = 800. The tallest dialog keeps its
    // centred x of 300, but its height is cut from 900 to 800.
    const Case cases[] = {
        {"over the middle of an owner", 480, 290, {100, 60, 1000, 680}, {360, 255, 480, 290}},
        {"odd differences round down", 481, 291, {0, 0, 1000, 680}, {259, 194, 481, 291}},
        {"over the work area itself", 360, 290, area, {460, 255, 360, 290}},
        {"an owner near the right edge", 480, 290, {1100, 100, 400, 300}, {800, 105, 480, 290}},
        {"an owner partly above the screen", 400, 430, {10, -300, 600, 400}, {110, 0, 400, 430}},
        {"a dialog taller than the area", 400, 900, {0, 0, 1000, 680}, {300, 0, 400, 800}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(centredWithin(c.width, c.height, c.over, area), c.placed) << c.what;
}

TEST(WindowPlacement, TheThreeFontsScaleWithTheMetricRule) {
    EXPECT_EQ(fontHeight(FontRole::Body), 16);
    EXPECT_EQ(fontHeight(FontRole::Small), 14);
    EXPECT_EQ(fontHeight(FontRole::Title), 19);
    struct Case {
        int dpi, body, small, title;
    };
    // Halves round up, as for window sizes: 14 at 120 DPI is 17.5 and gives 18, and 19 at 144 is
    // 28.5 and gives 29. Plain integer division would give 17 and 28.
    for (const Case& c : {Case{96, 16, 14, 19}, Case{120, 20, 18, 24}, Case{144, 24, 21, 29},
                          Case{168, 28, 25, 33}, Case{192, 32, 28, 38}}) {
        const Scale s{c.dpi};
        EXPECT_EQ(s(fontHeight(FontRole::Body)), c.body) << c.dpi;
        EXPECT_EQ(s(fontHeight(FontRole::Small)), c.small) << c.dpi;
        EXPECT_EQ(s(fontHeight(FontRole::Title)), c.title) << c.dpi;
    }
}

} // namespace
