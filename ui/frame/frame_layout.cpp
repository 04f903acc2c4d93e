#include "ui/frame/frame_layout.h"

#include <algorithm>

namespace zel {

namespace {

constexpr int kNavWidth = 232;
constexpr int kHeaderHeight = 52;
constexpr int kProfileHeight = 80;
constexpr int kEntryHeight = 54;

} // namespace

FrameLayout frameLayout(int w, int h, const Scale& s) {
    FrameLayout l;
    const int nav = s(kNavWidth);
    const int header = s(kHeaderHeight);
    l.navigation = {0, 0, nav, h};
    l.logout = {w - s(96), s(9), s(80), s(32)};
    l.refresh = {w - s(196), s(9), s(84), s(32)};
    l.match = {w - s(292), s(9), s(90), s(32)};
    l.account = {w - s(400), s(15), s(100), s(20)};
    // The title and the subtitle end short of the account label beside them.
    const int labelLeft = nav + s(16);
    const int labelWidth = std::max(0, l.account.x - s(8) - labelLeft);
    l.title = {labelLeft, s(8), labelWidth, s(22)};
    l.subtitle = {labelLeft, s(30), labelWidth, s(18)};
    l.content = {nav, header, w - nav, h - header};
    return l;
}

Rect headerBand(int width, const Scale& s) {
    const int nav = s(kNavWidth);
    return {nav, 0, width - nav, s(kHeaderHeight)};
}

int navigationProfileHeight(const Scale& s) {
    return s(kProfileHeight);
}

Rect navigationEntry(std::size_t index, int panelWidth, const Scale& s) {
    const int band = s(kEntryHeight);
    return {0, s(kProfileHeight) + band * static_cast<int>(index), panelWidth, band};
}

int navigationEntryAt(int y, std::size_t entries, const Scale& s) {
    const int top = s(kProfileHeight);
    const int band = s(kEntryHeight);
    // Points above the entries are rejected before the division, which rounds towards zero and
    // would turn -10 / 54 into entry 0. At scale 1, y = 140 gives (140 - 80) / 54 = 1.
    if (y < top || band <= 0) return -1;
    const int index = (y - top) / band;
    return static_cast<std::size_t>(index) < entries ? index : -1;
}

} // namespace zel
