// The scrolling area of the model panel's provider rows. It runs from just
// below the provider header to the panel's bottom, so that while it is not
// scrolled every row keeps its place in the panel; once the slots run past
// the bottom, the rows scroll beneath the fixed part. Device pixels.
#pragma once

#include <cstddef>

#include "ui/metrics.h"

namespace zel {

// Top of the area in 96-DPI units: between the header (278 + 24) and the first row (314).
inline constexpr int kModelRowsTop = 306;

struct ModelRowsArea {
    Rect frame;            // the area in the panel
    int contentHeight = 0; // from the area's top to the end of the last slot
    int offset = 0;        // scroll position
    int line = 1;          // one slot's pitch
};

// The area of a panel of width × height holding `slotCount` slots; the
// offset is kept within range.
void modelRowsSetView(ModelRowsArea& a, int panelWidth, int panelHeight, std::size_t slotCount,
                      const Scale& s);
int modelRowsMaxOffset(const ModelRowsArea& a);

// A row control's rectangle in the panel (providerRowLayout) as placed in the
// area at its scroll position.
Rect modelRowInArea(const ModelRowsArea& a, const Rect& inPanel);

// Scrolling; each returns true when the offset changed. A line is one slot,
// a page the area's height less one slot (at least one slot).
bool modelRowsScrollTo(ModelRowsArea& a, int offset);
bool modelRowsScrollLines(ModelRowsArea& a, int lines);
bool modelRowsScrollPages(ModelRowsArea& a, int pages);
// `delta` 120 per notch, positive away from the user (scrolls up); a
// negative lines-per-notch scrolls a page per notch.
bool modelRowsScrollWheel(ModelRowsArea& a, int delta, int linesPerNotch);

// Scroll bar values: range 0 … max, page, position. The bar is needed
// exactly when the content is taller than the page.
struct ModelRowsScrollBar {
    int max = 0;
    int page = 0;
    int pos = 0;
    bool needed = false;
};
ModelRowsScrollBar modelRowsScrollBar(const ModelRowsArea& a);

} // namespace zel
