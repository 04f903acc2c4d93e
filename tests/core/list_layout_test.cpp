#include "ui/lists/list_layout.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

ListLayout layout(int width, int height, int dpi, std::size_t rows) {
    ListLayout l;
    listSetView(l, width, height, dpi);
    listSetRowCount(l, rows);
    return l;
}

TEST(ListLayoutTest, CardsAndTextLines) {
    ListLayout l = layout(768, 628, 96, 3);
    ListCardGeometry g0 = listCardGeometry(l, 0);
    EXPECT_EQ(g0.card, (Rect{10, 48, 748, 56}));
    EXPECT_EQ(g0.line1, (Rect{24, 58, 720, 20}));
    EXPECT_EQ(g0.line2, (Rect{24, 80, 720, 18}));
    EXPECT_EQ(listCardGeometry(l, 2).card, (Rect{10, 176, 748, 56}));

    // At 144 DPI everything grows, the card rhythm too: a card keeps room for its lines.
    ListLayout big = layout(1152, 942, 144, 3);
    ListCardGeometry g1 = listCardGeometry(big, 1);
    EXPECT_EQ(g1.card, (Rect{15, 72 + 96, 1122, 84}));
    EXPECT_EQ(g1.line1, (Rect{36, 168 + 15, 1080, 30}));
    EXPECT_EQ(g1.line2, (Rect{36, 168 + 48, 1080, 27}));
    for (int dpi : {96, 120, 144, 168, 192}) {
        ListLayout l = layout(1000, 800, dpi, 3);
        const ListCardGeometry a = listCardGeometry(l, 0), b = listCardGeometry(l, 1);
        EXPECT_LE(a.line1.y + a.line1.height, a.line2.y) << dpi;
        EXPECT_LE(a.line2.y + a.line2.height, a.card.y + a.card.height) << dpi;
        EXPECT_LT(a.card.y + a.card.height, b.card.y) << dpi;
        const Rect button = listHeaderButton(dpi);
        EXPECT_LE(button.y + button.height, a.card.y) << dpi;
    }

    EXPECT_EQ(listHeaderButton(96), (Rect{12, 7, 96, 34}));
    EXPECT_EQ(listHeaderButton(144), (Rect{18, 11, 144, 51}));
}

TEST(ListLayoutTest, TheHeaderStripHoldsTheButtonsAndTheSearchBox) {
    struct Case {
        int width, dpi;
        bool header, exported;
        Rect exportButton, searchBox;
    };
    const Case cases[] = {
        // The roster: both buttons, the search box at the right edge.
        {768, 96, true, true, {116, 7, 96, 34}, {516, 10, 240, 28}},
        // The servers: the export button in the header button's place.
        {768, 96, false, true, {12, 7, 96, 34}, {516, 10, 240, 28}},
        // A student's contacts: the search box alone.
        {768, 96, false, false, {12, 7, 96, 34}, {516, 10, 240, 28}},
        // Narrow: the box takes what is left beside the buttons, down to nothing.
        {400, 96, true, true, {116, 7, 96, 34}, {220, 10, 168, 28}},
        {200, 96, true, true, {116, 7, 96, 34}, {188, 10, 0, 28}},
        // 150 %: every measure grows.
        {1152, 144, true, true, {174, 11, 144, 51}, {774, 15, 360, 42}},
    };
    for (const Case& c : cases) {
        const ListStrip strip = listStrip(layout(c.width, 600, c.dpi, 0), c.header, c.exported);
        EXPECT_EQ(strip.headerButton, listHeaderButton(c.dpi)) << c.width;
        EXPECT_EQ(strip.exportButton, c.exportButton) << c.width;
        EXPECT_EQ(strip.searchBox, c.searchBox) << c.width;
    }
}

TEST(ListLayoutTest, WhatAPressHits) {
    ListLayout l = layout(768, 628, 96, 3);
    struct Case {
        int x, y;
        bool shown, right;
        ListHit hit;
    };
    const ListHit none{};
    const ListHit header{ListHitKind::Header, -1};
    auto rowHit = [](int r) { return ListHit{ListHitKind::Row, r}; };
    const Case cases[] = {
        {50, 20, true, false, header},  // on the button
        {500, 20, true, false, header}, // the strip beside it
        {500, 47, true, false, header},
        {50, 20, false, false, none}, // no button: the strip selects nothing
        {50, 20, true, true, none},   // right press above the cards
        {50, 48, false, false, rowHit(0)},
        {50, 48, true, true, rowHit(0)},
        {50, 103, false, false, rowHit(0)},
        {50, 111, false, false, rowHit(0)}, // the gap under a card belongs to it
        {50, 112, false, false, rowHit(1)},
        {2, 200, false, true, rowHit(2)},
        {50, 240, false, false, none}, // past the last row
        {50, 627, false, false, none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listHitTest(l, c.x, c.y, c.shown, c.right), c.hit) << c.x << "," << c.y;

    // At 144 DPI the strip is 72 high and the cards 96 apart.
    ListLayout big = layout(1152, 942, 144, 3);
    EXPECT_EQ(listHitTest(big, 30, 55, true, false), header);
    EXPECT_EQ(listHitTest(big, 30, 55, false, false), none);
    EXPECT_EQ(listHitTest(big, 400, 71, true, false), header);
    EXPECT_EQ(listHitTest(big, 400, 72, true, false), rowHit(0));
    EXPECT_EQ(listHitTest(big, 400, 72 + 96, false, true), rowHit(1));
}

TEST(ListLayoutTest, EveryRowOfALongListIsReachable) {
    ListLayout l = layout(768, 600, 96, 20);
    EXPECT_EQ(listContentHeight(l), 20 * 64);
    EXPECT_EQ(scrollMax(l.scroll), 20 * 64 - (600 - 48));
    // Unscrolled, the last rows are below the edge.
    EXPECT_LT(listVisibleRange(l).last, 20u);
    EXPECT_EQ(listHitTest(l, 50, 599, false, false).row, 8);

    for (int r = 0; r < 20; ++r) {
        // Scroll until the row's card is wholly inside the panel, then press its middle.
        ListLayout s = l;
        while (listCardGeometry(s, static_cast<std::size_t>(r)).card.y +
                   listCardGeometry(s, static_cast<std::size_t>(r)).card.height >
               s.height)
            ASSERT_TRUE(scrollLines(s.scroll, 1)) << r;
        Rect card = listCardGeometry(s, static_cast<std::size_t>(r)).card;
        EXPECT_GE(card.y, kListFirstCardTop) << r;
        EXPECT_EQ(listHitTest(s, 50, card.y + card.height / 2, false, false),
                  (ListHit{ListHitKind::Row, r}))
            << r;
    }
    scrollTo(l.scroll, scrollMax(l.scroll));
    Rect last = listCardGeometry(l, 19).card;
    EXPECT_EQ(last.y + last.height, 600 - 8);
    EXPECT_EQ(listVisibleRange(l).last, 20u);
    // Cards scrolled under the strip are not hit through it.
    EXPECT_EQ(listHitTest(l, 50, 30, false, false), ListHit{});
}

TEST(ListLayoutTest, VisibleRangeMatchesAFullWalk) {
    ListLayout l = layout(600, 500, 96, 37);
    for (int offset = 0; offset <= scrollMax(l.scroll); offset += 5) {
        scrollTo(l.scroll, offset);
        std::size_t first = 37, last = 0;
        for (std::size_t i = 0; i < 37; ++i) {
            Rect c = listCardGeometry(l, i).card;
            if (c.y + c.height > kListFirstCardTop && c.y < l.height) {
                first = std::min(first, i);
                last = i + 1;
            }
        }
        ListVisibleRange r = listVisibleRange(l);
        EXPECT_EQ(r.first, first) << offset;
        EXPECT_EQ(r.last, last) << offset;
    }
}

TEST(ListLayoutTest, ShortListsDoNotScroll) {
    ListLayout l = layout(768, 628, 96, 5);
    EXPECT_EQ(scrollMax(l.scroll), 0);
    EXPECT_FALSE(scrollLines(l.scroll, 3));
    EXPECT_FALSE(scrollWheel(l.scroll, -120, 3));
    EXPECT_EQ(listVisibleRange(l), (ListVisibleRange{0, 5}));
    ListLayout empty = layout(768, 628, 96, 0);
    EXPECT_EQ(listVisibleRange(empty), (ListVisibleRange{0, 0}));
    EXPECT_EQ(listHitTest(empty, 50, 60, false, false), ListHit{});
    EXPECT_EQ(scrollBarValues(empty.scroll).max, 0);
}

TEST(ListLayoutTest, ScrollingAndItsLimits) {
    ListLayout l = layout(768, 600, 96, 50);
    const int max = scrollMax(l.scroll);
    EXPECT_TRUE(scrollWheel(l.scroll, -120, 3)); // three cards per notch
    EXPECT_EQ(l.scroll.offset, 3 * 64);
    EXPECT_TRUE(scrollWheel(l.scroll, 60, 3));
    EXPECT_EQ(l.scroll.offset, 3 * 64 - 96);
    EXPECT_TRUE(scrollPages(l.scroll, 1));
    EXPECT_EQ(l.scroll.offset, 96 + (552 - 64));
    EXPECT_TRUE(scrollWheel(l.scroll, -120, -1)); // a page per notch
    EXPECT_EQ(l.scroll.offset, 96 + 2 * 488);
    EXPECT_TRUE(scrollPages(l.scroll, 100));
    EXPECT_EQ(l.scroll.offset, max);
    EXPECT_FALSE(scrollLines(l.scroll, 1));
    EXPECT_TRUE(scrollTo(l.scroll, -10));
    EXPECT_EQ(l.scroll.offset, 0);

    ScrollBarValues bar = scrollBarValues(l.scroll);
    EXPECT_EQ(bar.max, 50 * 64 - 1);
    EXPECT_EQ(bar.page, 552);
    EXPECT_EQ(bar.max - bar.page + 1, max);

    // Fewer rows or a taller panel pull the offset back into range.
    scrollTo(l.scroll, max);
    listSetRowCount(l, 12);
    EXPECT_EQ(l.scroll.offset, scrollMax(l.scroll));
    listSetView(l, 768, 2000, 96);
    EXPECT_EQ(l.scroll.offset, 0);
    listSetRowCount(l, 0);
    EXPECT_EQ(l.scroll.offset, 0);
}

// The keyboard's selection is kept in view card by card.
TEST(ListLayoutTest, SelectedRowsComeIntoView) {
    ListLayout l = layout(768, 600, 96, 30); // 552 pixels of cards: 8 whole ones
    EXPECT_EQ(listRowsPerPage(l), 8);
    EXPECT_FALSE(listScrollToRow(l, 7)); // already whole in view
    EXPECT_TRUE(listScrollToRow(l, 8));  // its bottom comes to the panel's bottom
    Rect card = listCardGeometry(l, 8).card;
    EXPECT_EQ(card.y + card.height, 600);
    EXPECT_TRUE(listScrollToRow(l, 29));
    card = listCardGeometry(l, 29).card;
    EXPECT_EQ(card.y + card.height, 600);
    EXPECT_TRUE(listScrollToRow(l, 2)); // above: its top comes under the header strip
    EXPECT_EQ(listCardGeometry(l, 2).card.y, kListFirstCardTop);
    EXPECT_TRUE(listScrollToRow(l, 1000)); // past the rows: as far as they go
    EXPECT_EQ(l.scroll.offset, scrollMax(l.scroll));
    // A panel lower than a card still pages by one row.
    ListLayout tiny = layout(768, 60, 96, 30);
    EXPECT_EQ(listRowsPerPage(tiny), 1);
}

} // namespace
