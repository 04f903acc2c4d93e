// The scrolling area of the model panel's provider rows.
#include "ui/admin/model_config_layout.h"
#include "ui/admin/model_panel_ids.h"
#include "ui/admin/model_rows_area.h"

#include <gtest/gtest.h>

#include <set>

using namespace zel;

namespace {

// A panel 600 pixels high at 96 DPI shows slots up to y = 600: the area runs
// from 306 to 600 (294 pixels), and n slots end at 314 + 34 n.
ModelRowsArea area(std::size_t slots, int height = 600, int dpi = 96) {
    ModelRowsArea a;
    modelRowsSetView(a, 760, height, slots, Scale{dpi});
    return a;
}

TEST(ModelRowsArea, RowsKeepTheirPanelPlacesUntilScrolled) {
    const ModelRowsArea a = area(3);
    EXPECT_EQ(a.frame, (Rect{0, 306, 760, 294}));
    EXPECT_EQ(a.scroll.content, 314 + 34 * 3 - 306);
    EXPECT_EQ(scrollMax(a.scroll), 0);
    const ProviderRowLayout l = providerRowLayout(2, Scale{96});
    const Rect placed = modelRowInArea(a, l.priority);
    // Back in panel coordinates it is exactly the row's own place.
    EXPECT_EQ((Rect{placed.x + a.frame.x, placed.y + a.frame.y, placed.width, placed.height}),
              l.priority);
    EXPECT_FALSE(scrollNeeded(a.scroll));
}

TEST(ModelRowsArea, NoSlotsNoExtent) {
    const ModelRowsArea a = area(0);
    EXPECT_EQ(a.scroll.content, 0);
    EXPECT_FALSE(scrollNeeded(a.scroll));
    // A panel shorter than the fixed part leaves an empty area, not a negative one.
    EXPECT_EQ(area(4, 200).frame.height, 0);
}

TEST(ModelRowsArea, ScrollsOnceTheSlotsPassTheBottom) {
    // 8 slots end at 586, inside; 9 end at 620, past the bottom by 20.
    EXPECT_FALSE(scrollNeeded(area(8).scroll));
    ModelRowsArea a = area(9);
    ASSERT_TRUE(scrollNeeded(a.scroll));
    EXPECT_EQ(scrollMax(a.scroll), 20);

    ModelRowsArea b = area(30); // ends at 1334: 1028 - 294 = 734 to scroll
    ASSERT_EQ(scrollMax(b.scroll), 734);
    EXPECT_TRUE(scrollLines(b.scroll, 2));
    EXPECT_EQ(b.scroll.offset, 68);
    EXPECT_TRUE(scrollPages(b.scroll, 1)); // a page is the height less one slot
    EXPECT_EQ(b.scroll.offset, 68 + 260);
    EXPECT_TRUE(scrollTo(b.scroll, 100000));
    EXPECT_EQ(b.scroll.offset, 734);
    EXPECT_FALSE(scrollLines(b.scroll, 1)); // already at the end
    // The last slot's priority box then sits inside the area.
    const Rect last = modelRowInArea(b, providerRowLayout(29, Scale{96}).priority);
    EXPECT_GE(last.y, 0);
    EXPECT_LE(last.y + last.height, b.frame.height);
    EXPECT_TRUE(scrollPages(b.scroll, -100));
    EXPECT_EQ(b.scroll.offset, 0);
    EXPECT_FALSE(scrollTo(b.scroll, -5));

    const ScrollBarValues bar = scrollBarValues(b.scroll);
    EXPECT_EQ(bar.max, 1027);
    EXPECT_EQ(bar.page, 294);
    EXPECT_EQ(bar.pos, 0);
}

TEST(ModelRowsArea, WheelNotchesMoveLinesOrPages) {
    ModelRowsArea a = area(30);
    EXPECT_TRUE(scrollWheel(a.scroll, -120, 3)); // towards the user: down three slots
    EXPECT_EQ(a.scroll.offset, 102);
    EXPECT_TRUE(scrollWheel(a.scroll, 60, 3)); // half a notch up
    EXPECT_EQ(a.scroll.offset, 51);
    EXPECT_TRUE(scrollWheel(a.scroll, -120, -1)); // a page per notch
    EXPECT_EQ(a.scroll.offset, 51 + 260);
    EXPECT_TRUE(scrollWheel(a.scroll, 120 * 1000, 3));
    EXPECT_EQ(a.scroll.offset, 0);
    EXPECT_FALSE(scrollWheel(a.scroll, 0, 3));
}

TEST(ModelRowsArea, ResizingKeepsTheOffsetInRange) {
    ModelRowsArea a = area(30);
    scrollTo(a.scroll, 700);
    modelRowsSetView(a, 760, 1200, 30, Scale{96}); // taller: 894 shown of 1028
    EXPECT_EQ(a.scroll.offset, 134);
    modelRowsSetView(a, 760, 1200, 3, Scale{96}); // a load with fewer providers
    EXPECT_EQ(a.scroll.offset, 0);
}

TEST(ModelRowsArea, ScalesWithTheDpi) {
    const ModelRowsArea a = area(9, 1200, 192);
    EXPECT_EQ(a.frame.y, 612);
    EXPECT_EQ(a.scroll.line, 68);
    EXPECT_EQ(a.scroll.content, (314 + 34 * 9) * 2 - 612);
}

// A row whose control takes the keyboard comes whole into view with the
// smallest move, at any scale; one already in view stays where it is.
TEST(ModelRowsArea, ARowTakingTheKeyboardComesIntoView) {
    struct Case {
        int dpi;
        int start; // offset before
        std::size_t slot;
        int offset; // offset after
    } cases[] = {
        {96, 0, 0, 0},     // in view: no move
        {96, 0, 7, 0},     // the last whole row in view (ends at 586 of 600)
        {96, 0, 8, 12},    // one past the bottom: just enough to show it
        {96, 12, 3, 12},   // in view after a scroll: no move
        {96, 0, 29, 726},  // the last slot, from the top
        {96, 726, 0, 0},   // back to the first, up to the area's top
        {96, 400, 5, 170}, // above the view: its top at the area's top
        {192, 0, 20, 840}, // 200 %: slot 20 spans 1360 … 1428 of a 588-pixel page
    };
    for (const Case& c : cases) {
        ModelRowsArea a = area(30, c.dpi == 96 ? 600 : 1200, c.dpi);
        scrollTo(a.scroll, c.start);
        ASSERT_EQ(a.scroll.offset, c.start);
        EXPECT_EQ(modelRowsShowSlot(a, c.slot, Scale{c.dpi}), c.offset != c.start)
            << c.dpi << " " << c.slot;
        EXPECT_EQ(a.scroll.offset, c.offset) << c.dpi << " " << c.slot;
        const ProviderRowLayout l = providerRowLayout(c.slot, Scale{c.dpi});
        for (const Rect& part : {l.off, l.priority}) {
            const Rect in = modelRowInArea(a, part);
            EXPECT_GE(in.y, 0) << c.dpi << " " << c.slot;
            EXPECT_LE(in.y + in.height, a.frame.height) << c.dpi << " " << c.slot;
        }
    }
    // A slot far beyond the list ends at the last offset, not past it.
    ModelRowsArea a = area(30);
    modelRowsShowSlot(a, static_cast<std::size_t>(-1), Scale{96});
    EXPECT_EQ(a.scroll.offset, scrollMax(a.scroll));
}

TEST(ModelPanelIds, RowControlIdsAreDistinct) {
    std::set<int> ids{kModelRefreshButton, kModelSaveButton, kModelStatusLine, kModelHeaderLabel,
                      kModelRowsArea};
    std::size_t expected = ids.size();
    for (std::size_t r = 0; r < 5; ++r) {
        ids.insert({modelFunctionLabelId(r), modelPrimaryBoxId(r), modelFallbackBoxId(r),
                    modelAssignmentBoxId(r)});
        expected += 4;
    }
    for (std::size_t slot = 0; slot < 50; ++slot)
        for (int p = 0; p < kModelRowPartCount; ++p) {
            ids.insert(modelRowControlId(slot, static_cast<ModelRowPart>(p)));
            ++expected;
        }
    EXPECT_EQ(ids.size(), expected);
}

} // namespace
