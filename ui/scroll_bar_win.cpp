/*
 * Connects Windows scroll bars, the mouse wheel and the keyboard to a ScrollModel. Input goes one
 * way: a message is translated into a ScrollRequest or a wheel turn, and the model alone decides
 * the new offset. Output goes the other way through showScrollModel, which the input functions do
 * not call, so a caller must do so after a change or the bar keeps its old position.
 */
#include "ui/scroll_bar_win.h"

namespace zel {

void showScrollModel(const ScrollBarHost& host, const ScrollModel& m) {
    const ScrollBarValues v = scrollBarValues(m);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    if (host.keepWhenIdle) {
        si.fMask |= SIF_DISABLENOSCROLL;
        // Windows counts nMax as part of the range and stops the thumb at nMax - nPage + 1.
        // Content 1000 with page 300 gives 999 - 300 + 1 = 700, the same limit as scrollMax.
        si.nMax = v.max;
        si.nPage = static_cast<UINT>(v.page);
        si.nPos = v.pos;
    } else {
        // Without a need for it the range fits in one page and the bar hides.
        si.nMax = v.needed ? v.max : 0;
        si.nPage = v.needed ? static_cast<UINT>(v.page) : 1;
        si.nPos = v.needed ? v.pos : 0;
    }
    SetScrollInfo(host.window, host.bar, &si, TRUE);
}

bool applyScrollBarMessage(const ScrollBarHost& host, ScrollModel& m, WPARAM wParam) {
    switch (LOWORD(wParam)) {
    case SB_LINEUP:
        return scrollApply(m, ScrollRequest::LineUp);
    case SB_LINEDOWN:
        return scrollApply(m, ScrollRequest::LineDown);
    case SB_PAGEUP:
        return scrollApply(m, ScrollRequest::PageUp);
    case SB_PAGEDOWN:
        return scrollApply(m, ScrollRequest::PageDown);
    case SB_TOP:
        return scrollApply(m, ScrollRequest::Top);
    case SB_BOTTOM:
        return scrollApply(m, ScrollRequest::Bottom);
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The 32-bit track position, not the 16 bits the message carries.
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_TRACKPOS;
        GetScrollInfo(host.window, host.bar, &si);
        return scrollApply(m, ScrollRequest::Thumb, si.nTrackPos);
    }
    default:
        return false;
    }
}

bool applyWheelMessage(ScrollModel& m, WPARAM wParam) {
    // Stays at 3 if the system setting cannot be read.
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    // The page-per-notch setting is a special value, not a line count; scrollWheel takes any
    // negative number to mean a page.
    const int perNotch = lines == WHEEL_PAGESCROLL ? -1 : static_cast<int>(lines);
    return scrollWheel(m, GET_WHEEL_DELTA_WPARAM(wParam), perNotch);
}

bool applyScrollKey(ScrollModel& m, WPARAM key, bool& handled) {
    // Separate from the return value: Up at the very top is handled, yet returns false because
    // nothing moved.
    handled = true;
    switch (key) {
    case VK_UP:
        return scrollApply(m, ScrollRequest::LineUp);
    case VK_DOWN:
        return scrollApply(m, ScrollRequest::LineDown);
    case VK_PRIOR:
        return scrollApply(m, ScrollRequest::PageUp);
    case VK_NEXT:
        return scrollApply(m, ScrollRequest::PageDown);
    case VK_HOME:
        return scrollApply(m, ScrollRequest::Top);
    case VK_END:
        return scrollApply(m, ScrollRequest::Bottom);
    default:
        handled = false;
        return false;
    }
}

} // namespace zel
