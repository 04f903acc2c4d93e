// Geometry of the list panel: the header button, one two-line card per row,
// what a press hits, and the vertical scroll position once the cards run past
// the panel's bottom.
//
// Cards are 56 units high every 64 units from y = 48; these, the margins,
// the text offsets and the header button are 96-DPI measures scaled by the
// DPI, so that a card holds its two lines at every scale. The strip above
// the first card with the header button stays in place and the cards scroll
// beneath it.
#pragma once

#include <cstddef>

#include "ui/metrics.h"
#include "ui/scroll_model.h"

namespace zel {

inline constexpr int kListFirstCardTop = 48; // 96-DPI units
inline constexpr int kListCardPitch = 64;
inline constexpr int kListCardHeight = 56;
// The same in device pixels at a DPI.
int listFirstCardTop(int dpi);
int listCardPitch(int dpi);
int listCardHeight(int dpi);

struct ListLayout {
    int width = 0;  // client width (without the scroll bar)
    int height = 0; // client height
    int dpi = 96;
    std::size_t rowCount = 0;
    // Scroll position of the cards, in pixels; a line is one card.
    ScrollModel scroll;
};

// New client size or DPI; the offset is kept within range.
void listSetView(ListLayout& l, int width, int height, int dpi);
// New rows: the place is kept within range, so a reload of the same section
// does not jump; showing another section starts it at the top (listScrollTo 0).
void listSetRowCount(ListLayout& l, std::size_t rows);

Rect listHeaderButton(int dpi);

// The strip's controls: the header button at the left, the export button
// beside it (or in its place while it is hidden), and the search box at the
// right edge, 240 wide or what is left beside the buttons. A hidden
// button's rectangle is where it would be.
struct ListStrip {
    Rect headerButton;
    Rect exportButton;
    Rect searchBox;
};
ListStrip listStrip(const ListLayout& l, bool headerShown, bool exportShown);

// Card of row i and its two text lines, in client coordinates at the offset.
struct ListCardGeometry {
    Rect card;
    Rect line1;
    Rect line2;
};
ListCardGeometry listCardGeometry(const ListLayout& l, std::size_t i);

// Rows [first, last) whose cards show below the header strip.
struct ListVisibleRange {
    std::size_t first = 0;
    std::size_t last = 0;
    bool operator==(const ListVisibleRange&) const = default;
};
ListVisibleRange listVisibleRange(const ListLayout& l);

// What a press at (x, y) means. The header button and the strip beside it
// count only while the button is shown, and only for a left press; a press
// below the strip hits the row under it (gaps between cards belong to the
// card above), or nothing past the last row.
enum class ListHitKind { None, Header, Row };
struct ListHit {
    ListHitKind kind = ListHitKind::None;
    int row = -1; // the row for Row, -1 otherwise
    bool operator==(const ListHit&) const = default;
};
ListHit listHitTest(const ListLayout& l, int x, int y, bool buttonShown, bool rightPress);

// Every card with the gap below it, so the last one ends clear of the edge.
int listContentHeight(const ListLayout& l);

// The keyboard's selection: the cards wholly in view at once (at least one),
// and scrolling so that row i's card shows whole (true when it moved).
int listRowsPerPage(const ListLayout& l);
bool listScrollToRow(ListLayout& l, std::size_t i);

} // namespace zel
