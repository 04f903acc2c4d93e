#include "ui/admin/model_rows_area.h"

#include <algorithm>
#include <cstdint>

namespace zel {

namespace {

int pageStep(const ModelRowsArea& a) {
    return std::max(a.line, a.frame.height - a.line);
}

// Offsets computed in 64 bits and brought back within the range.
bool scrollBy(ModelRowsArea& a, std::int64_t pixels) {
    const std::int64_t target = static_cast<std::int64_t>(a.offset) + pixels;
    const std::int64_t clamped = std::clamp<std::int64_t>(target, 0, modelRowsMaxOffset(a));
    return modelRowsScrollTo(a, static_cast<int>(clamped));
}

} // namespace

void modelRowsSetView(ModelRowsArea& a, int panelWidth, int panelHeight, std::size_t slotCount,
                      const Scale& s) {
    const int top = s(kModelRowsTop);
    a.frame = Rect{0, top, std::max(0, panelWidth), std::max(0, panelHeight - top)};
    a.line = std::max(1, s(34));
    // The end of slot n - 1 is where slot n would start: 314 + 34 n (the
    // count is capped far beyond anything a server lists).
    const int slots = static_cast<int>(std::min<std::size_t>(slotCount, 1000000));
    a.contentHeight = slots ? std::max(0, s(314 + 34 * slots) - top) : 0;
    a.offset = std::clamp(a.offset, 0, modelRowsMaxOffset(a));
}

int modelRowsMaxOffset(const ModelRowsArea& a) {
    return std::max(0, a.contentHeight - a.frame.height);
}

Rect modelRowInArea(const ModelRowsArea& a, const Rect& inPanel) {
    return Rect{inPanel.x - a.frame.x, inPanel.y - a.frame.y - a.offset, inPanel.width,
                inPanel.height};
}

bool modelRowsScrollTo(ModelRowsArea& a, int offset) {
    offset = std::clamp(offset, 0, modelRowsMaxOffset(a));
    if (offset == a.offset) return false;
    a.offset = offset;
    return true;
}

bool modelRowsScrollLines(ModelRowsArea& a, int lines) {
    return scrollBy(a, static_cast<std::int64_t>(lines) * a.line);
}

bool modelRowsScrollPages(ModelRowsArea& a, int pages) {
    return scrollBy(a, static_cast<std::int64_t>(pages) * pageStep(a));
}

bool modelRowsScrollWheel(ModelRowsArea& a, int delta, int linesPerNotch) {
    // A notch away from the user (positive) moves the view up.
    const std::int64_t perNotch =
        linesPerNotch < 0 ? pageStep(a) : static_cast<std::int64_t>(linesPerNotch) * a.line;
    return scrollBy(a, -static_cast<std::int64_t>(delta) * perNotch / 120);
}

ModelRowsScrollBar modelRowsScrollBar(const ModelRowsArea& a) {
    ModelRowsScrollBar b;
    b.max = std::max(0, a.contentHeight - 1);
    b.page = std::max(0, a.frame.height);
    b.pos = a.offset;
    b.needed = a.contentHeight > a.frame.height;
    return b;
}

} // namespace zel
