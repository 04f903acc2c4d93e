// The one scroll position every scrolling view shares.
#include "ui/scroll_model.h"

#include <gtest/gtest.h>

#include <climits>

using namespace zel;

namespace {

// 1000 pixels of content in a 300 pixel view, lines of 20: the offset runs 0 … 700.
ScrollModel model(int offset = 0) {
    ScrollModel m;
    scrollSetExtent(m, 1000, 300, 20);
    scrollTo(m, offset);
    return m;
}

TEST(ScrollModel, ExtentsKeepTheOffsetInRange) {
    ScrollModel m = model(650);
    EXPECT_EQ(scrollMax(m), 700);
    EXPECT_TRUE(scrollNeeded(m));
    EXPECT_FALSE(scrollAtEnd(m));
    scrollSetExtent(m, 800, 300, 20); // less content: pulled back to the new end
    EXPECT_EQ(m.offset, 500);
    scrollSetExtent(m, 800, 900, 20); // a taller view than the content
    EXPECT_EQ(m.offset, 0);
    EXPECT_FALSE(scrollNeeded(m));
    EXPECT_TRUE(scrollAtEnd(m));
    // Nonsense extents are read as nothing, a line as at least one pixel.
    scrollSetExtent(m, -5, -7, 0);
    EXPECT_EQ(m.content, 0);
    EXPECT_EQ(m.page, 0);
    EXPECT_EQ(m.line, 1);
    EXPECT_EQ(scrollMax(m), 0);
}

TEST(ScrollModel, FollowingTheEnd) {
    ScrollModel m = model(700);
    ASSERT_TRUE(scrollAtEnd(m));
    scrollSetExtent(m, 1100, 300, 20, true); // content grew at the end: the view follows
    EXPECT_EQ(m.offset, 800);
    scrollLines(m, -1); // reading further up: the view stays put
    scrollSetExtent(m, 1300, 300, 20, true);
    EXPECT_EQ(m.offset, 780);
    EXPECT_TRUE(scrollToEnd(m)); // back at the end it follows again
    scrollSetExtent(m, 1400, 300, 20, true);
    EXPECT_EQ(m.offset, 1100);
    // Without following, a view at the end stays where it was.
    scrollSetExtent(m, 1500, 300, 20);
    EXPECT_EQ(m.offset, 1100);
}

TEST(ScrollModel, RequestsOfAScrollBar) {
    struct Case {
        int from;
        ScrollRequest request;
        int thumb;
        int to;
    };
    const Case cases[] = {
        {100, ScrollRequest::LineUp, 0, 80},   {100, ScrollRequest::LineDown, 0, 120},
        {10, ScrollRequest::LineUp, 0, 0},     {690, ScrollRequest::LineDown, 0, 700},
        {400, ScrollRequest::PageUp, 0, 120},  {100, ScrollRequest::PageDown, 0, 380},
        {400, ScrollRequest::Top, 0, 0},       {100, ScrollRequest::Bottom, 0, 700},
        {100, ScrollRequest::Thumb, 333, 333}, {100, ScrollRequest::Thumb, 999, 700},
        {100, ScrollRequest::Thumb, -4, 0},    {0, ScrollRequest::PageUp, 0, 0},
    };
    for (const Case& c : cases) {
        ScrollModel m = model(c.from);
        EXPECT_EQ(scrollApply(m, c.request, c.thumb), c.to != c.from) << c.from;
        EXPECT_EQ(m.offset, c.to) << c.from << " request " << static_cast<int>(c.request);
    }
}

TEST(ScrollModel, PagesKeepOneLineInSight) {
    ScrollModel m = model();
    EXPECT_EQ(scrollPageStep(m), 280);
    // A view hardly taller than a line still moves by a whole line.
    scrollSetExtent(m, 1000, 25, 20);
    EXPECT_EQ(scrollPageStep(m), 20);
    scrollSetExtent(m, 1000, 0, 20);
    EXPECT_EQ(scrollPageStep(m), 20);
}

TEST(ScrollModel, WheelTurns) {
    ScrollModel m = model(200);
    EXPECT_TRUE(scrollWheel(m, -120, 3)); // a notch towards the user: down three lines
    EXPECT_EQ(m.offset, 260);
    EXPECT_TRUE(scrollWheel(m, 40, 3)); // a third of a notch up: one line
    EXPECT_EQ(m.offset, 240);
    EXPECT_TRUE(scrollWheel(m, -240, -1)); // two notches of a page each
    EXPECT_EQ(m.offset, 700);
    EXPECT_FALSE(scrollWheel(m, 120, 0)); // the wheel switched off
    // Huge turns and line counts end at the limits, never past them.
    EXPECT_TRUE(scrollWheel(m, INT_MAX, INT_MAX));
    EXPECT_EQ(m.offset, 0);
    EXPECT_TRUE(scrollWheel(m, INT_MIN, INT_MAX));
    EXPECT_EQ(m.offset, 700);
    EXPECT_FALSE(scrollLines(m, INT_MAX));
    EXPECT_TRUE(scrollPages(m, INT_MIN));
    EXPECT_EQ(m.offset, 0);
}

TEST(ScrollModel, KeepInViewMovesAsLittleAsNeeded) {
    struct Case {
        int from, top, height, to;
    };
    const Case cases[] = {
        {100, 150, 50, 100},  // already inside: no move
        {100, 100, 300, 100}, // exactly the view
        {100, 380, 56, 136},  // below: its bottom comes to the view's bottom
        {100, 40, 56, 40},    // above: its top comes to the view's top
        {100, 500, 400, 500}, // taller than the view: its top shows
        {100, 980, 56, 700},  // past the end: as far as the content goes
        {100, -30, 10, 0},    // before the start
    };
    for (const Case& c : cases) {
        ScrollModel m = model(c.from);
        EXPECT_EQ(scrollToShow(m, c.top, c.height), c.to != c.from) << c.top;
        EXPECT_EQ(m.offset, c.to) << c.top;
    }
}

TEST(ScrollModel, BarValues) {
    const ScrollModel m = model(250);
    EXPECT_EQ(scrollBarValues(m), (ScrollBarValues{999, 300, 250, true}));
    // The bar's last position is the last offset.
    const ScrollBarValues v = scrollBarValues(m);
    EXPECT_EQ(v.max - v.page + 1, scrollMax(m));
    ScrollModel fits;
    scrollSetExtent(fits, 120, 300, 20);
    EXPECT_EQ(scrollBarValues(fits), (ScrollBarValues{119, 300, 0, false}));
    EXPECT_EQ(scrollBarValues(ScrollModel{}), (ScrollBarValues{0, 0, 0, false}));
}

} // namespace
