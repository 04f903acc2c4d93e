// The scrolling area of the model panel's provider rows. It runs from just
// below the provider header to the panel's bottom, so that while it is not
// scrolled every row keeps its place in the panel; once the slots run past
// the bottom, the rows scroll beneath the fixed part. Device pixels.
#pragma once

#include <cstddef>

#include "ui/metrics.h"
#include "ui/scroll_model.h"

namespace zel {

// Top of the area in 96-DPI units: between the header (278 + 24) and the first row (314).
inline constexpr int kModelRowsTop = 306;

struct ModelRowsArea {
    Rect frame; // the area in the panel
    // Content from the area's top to the end of the last slot; the page is
    // the area's height, a line one slot's pitch.
    ScrollModel scroll;
};

// The area of a panel of width × height holding `slotCount` slots; the
// offset is kept within range.
void modelRowsSetView(ModelRowsArea& a, int panelWidth, int panelHeight, std::size_t slotCount,
                      const Scale& s);

// Brings slot `slot` whole into view with the smallest move: a row whose
// control takes the keyboard (Tab) is never typed into out of sight. True
// when the offset changed.
bool modelRowsShowSlot(ModelRowsArea& a, std::size_t slot, const Scale& s);

// A row control's rectangle in the panel (providerRowLayout) as placed in the
// area at its scroll position.
Rect modelRowInArea(const ModelRowsArea& a, const Rect& inPanel);

} // namespace zel
