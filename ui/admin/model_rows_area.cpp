#include "ui/admin/model_rows_area.h"

#include <algorithm>

namespace zel {

void modelRowsSetView(ModelRowsArea& a, int panelWidth, int panelHeight, std::size_t slotCount,
                      const Scale& s) {
    const int top = s(kModelRowsTop);
    a.frame = Rect{0, top, std::max(0, panelWidth), std::max(0, panelHeight - top)};
    // The end of slot n - 1 is where slot n would start: 314 + 34 n (the
    // count is capped far beyond anything a server lists).
    const int slots = static_cast<int>(std::min<std::size_t>(slotCount, 1000000));
    const int content = slots ? std::max(0, s(314 + 34 * slots) - top) : 0;
    scrollSetExtent(a.scroll, content, a.frame.height, s(34));
}

bool modelRowsShowSlot(ModelRowsArea& a, std::size_t slot, const Scale& s) {
    // Slot n is its pitch from 306 + 34 n (the gap above its controls) to
    // where the next one starts, in the area's content from its top at 306.
    const int n = static_cast<int>(std::min<std::size_t>(slot, 1000000));
    const int top = s(kModelRowsTop + 34 * n) - s(kModelRowsTop);
    const int bottom = s(kModelRowsTop + 34 * (n + 1)) - s(kModelRowsTop);
    return scrollToShow(a.scroll, top, bottom - top);
}

Rect modelRowInArea(const ModelRowsArea& a, const Rect& inPanel) {
    return Rect{inPanel.x - a.frame.x, inPanel.y - a.frame.y - a.scroll.offset, inPanel.width,
                inPanel.height};
}

} // namespace zel
