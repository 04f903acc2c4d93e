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

TEST(ScrollModel, SmallWheelTurnsAddUpToWholeNotches) {
    // A fine wheel or a touchpad reports a notch in parts; each series of
    // parts moves as far as the whole notch does (three lines of 20).
    struct Case {
        const char* what;
        int delta, times, lines;
        int to;
    };
    const Case cases[] = {
        {"one notch", -120, 1, 3, 260},
        {"a notch in tenths", -12, 10, 3, 260},
        {"a notch in units", -1, 120, 3, 260},
        {"seven turns of 17: 119 of a notch", -17, 7, 3, 259},
        {"three notches in quarters", -30, 12, 3, 380},
        {"parts upwards", 8, 15, 3, 140},
        {"one line per notch in parts", -5, 24, 1, 220},
        {"a page per notch in parts", -20, 6, -1, 480},
    };
    for (const Case& c : cases) {
        ScrollModel m = model(200);
        for (int i = 0; i < c.times; ++i)
            scrollWheel(m, c.delta, c.lines);
        EXPECT_EQ(m.offset, c.to) << c.what;
    }
    // A part too small for a pixel moves nothing yet, and is not lost.
    ScrollModel m = model(200);
    EXPECT_FALSE(scrollWheel(m, -1, 3));
    EXPECT_EQ(m.offset, 200);
    EXPECT_TRUE(scrollWheel(m, -1, 3)); // 2 × 60 / 120: the first pixel
    EXPECT_EQ(m.offset, 201);
    // Turned back, the parts cancel.
    scrollWheel(m, 1, 3);
    scrollWheel(m, 1, 3);
    EXPECT_EQ(m.offset, 200);
    // At an end what is left over goes: the first turn back moves at once.
    ScrollModel end = model(699);
    scrollWheel(end, -7, 3); // 3.5 pixels asked, 1 possible
    EXPECT_EQ(end.offset, 700);
    EXPECT_EQ(end.wheelRest, 0);
    EXPECT_TRUE(scrollWheel(end, 2, 3));
    EXPECT_EQ(end.offset, 699);
}

TEST(ScrollModel, TheThumbOfTheConsolesBar) {
    // 1000 of content in a view of 300 on a track of 150: a thumb of 45
    // travelling 105 as the offset goes 0 … 700.
    struct Case {
        int offset;
        ScrollThumb thumb;
        int back; // the offset of a thumb dragged to where it is
    };
    for (const Case& c : {Case{0, {0, 45}, 0}, Case{350, {53, 45}, 353}, Case{351, {53, 45}, 353},
                          Case{700, {105, 45}, 700}}) {
        const ScrollModel m = model(c.offset);
        EXPECT_EQ(scrollThumb(m, 150, 20), c.thumb) << c.offset;
        EXPECT_EQ(scrollOffsetForThumb(m, 150, 20, c.thumb.top), c.back) << c.offset;
        // That offset shows the thumb where it was put.
        EXPECT_EQ(scrollThumb(model(c.back), 150, 20), c.thumb) << c.offset;
    }
    // Dragging past either end stops at the end.
    EXPECT_EQ(scrollOffsetForThumb(model(), 150, 20, -40), 0);
    EXPECT_EQ(scrollOffsetForThumb(model(), 150, 20, 500), 700);
    // A long content keeps the thumb at its least length; a short track at the track's.
    ScrollModel tall;
    scrollSetExtent(tall, 100000, 300, 20);
    EXPECT_EQ(scrollThumb(tall, 150, 20).length, 20);
    EXPECT_EQ(scrollThumb(model(), 10, 20), (ScrollThumb{0, 10}));
    EXPECT_EQ(scrollOffsetForThumb(model(), 10, 20, 5), 0);
    // Nothing to show while the content fits.
    ScrollModel fits;
    scrollSetExtent(fits, 120, 300, 20);
    EXPECT_EQ(scrollThumb(fits, 150, 20), ScrollThumb{});
    EXPECT_EQ(scrollBarPartAt(fits, 150, 20, 50), ScrollBarPart::None);

    // A press above the thumb pages up, on it drags, below it pages down.
    const ScrollModel m = model(346); // thumb 52 … 96
    struct Hit {
        int y;
        ScrollBarPart part;
    };
    for (const Hit& h : {Hit{0, ScrollBarPart::PageUp}, Hit{51, ScrollBarPart::PageUp},
                         Hit{52, ScrollBarPart::Thumb}, Hit{96, ScrollBarPart::Thumb},
                         Hit{97, ScrollBarPart::PageDown}, Hit{149, ScrollBarPart::PageDown},
                         Hit{150, ScrollBarPart::None}, Hit{-1, ScrollBarPart::None}})
        EXPECT_EQ(scrollBarPartAt(m, 150, 20, h.y), h.part) << h.y;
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
