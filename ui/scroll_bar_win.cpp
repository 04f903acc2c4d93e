/*
 * Implements a custom scroll bar window and applies bar, wheel and key input to a ScrollModel. The
 * bar keeps its range and position in a state object attached to the window, and uses the shared
 * model functions for thumb geometry and hit testing. Input on the bar does not change its
 * position directly: it sends WM_VSCROLL to the parent, which updates its model and sends the new
 * position back through showScrollModel. During a drag a separate track position follows the
 * pointer.
 */
#include "ui/scroll_bar_win.h"

#include "ui/window_win.h"

#include <windowsx.h>

#include <algorithm>

namespace zel {

namespace {

constexpr wchar_t kBarClass[] = L"ZelScrollBar";
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstRepeatMs = 350; // a held press pages again after this,
constexpr UINT kRepeatMs = 60;       // then this often
constexpr int kBarWidth = 12;        // 96-DPI units
constexpr int kThinThumb = 6;
constexpr int kWideThumb = 10;
constexpr int kLeastThumb = 24;

// Allocated in WM_NCCREATE and deleted in WM_NCDESTROY. trackPos equals pos except during a drag,
// when it runs ahead of what the parent has set.
struct BarState {
    int min = 0, max = 0, page = 0, pos = 0;
    int trackPos = 0;
    bool dragging = false;
    int grab = 0;       // where on the thumb it was taken
    int paging = 0;     // -1 paging up, 1 paging down while held, 0 not
    int pressY = 0;     // where the paging press is (it pages until the thumb reaches it)
    bool hover = false; // the pointer is over the bar
};

// Null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared it, so barProc
// checks the result before using it.
BarState* barOf(HWND bar) {
    return reinterpret_cast<BarState*>(GetWindowLongPtrW(bar, GWLP_USERDATA));
}

// The bar's values as the shared model: content, page and offset.
ScrollModel modelOf(const BarState& b, bool atTrack) {
    ScrollModel m;
    // The range includes both ends: 0 to 999 is a content of 1000. The idle range 0 to 0 with page
    // 1 gives content 1 in page 1, so no thumb is drawn.
    m.content = std::max(0, b.max - b.min + 1);
    m.page = std::max(0, b.page);
    m.offset = atTrack ? b.trackPos : b.pos;
    m.offset = std::clamp(m.offset, 0, scrollMax(m));
    return m;
}

int trackLength(HWND bar) {
    RECT rc;
    GetClientRect(bar, &rc);
    return rc.bottom;
}

int leastThumb(HWND bar) {
    return windowScale(bar)(kLeastThumb);
}

void tellParent(HWND bar, WORD code, int pos = 0) {
    // The message has room for 16 bits of position; applyScrollBarMessage reads the full value
    // back from the bar instead.
    SendMessageW(GetParent(bar), WM_VSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                 reinterpret_cast<LPARAM>(bar));
}

void paintBar(HWND bar, const BarState& b, HDC dc) {
    RECT rc;
    GetClientRect(bar, &rc);
    fillRect(dc, rc, kColorBar);
    // While dragging, the thumb is drawn at the track position, so it follows the pointer even if
    // the parent has not moved pos.
    const ScrollThumb t = scrollThumb(modelOf(b, b.dragging), rc.bottom, leastThumb(bar));
    if (t.length > 0) {
        const Scale s = windowScale(bar);
        const int width =
            std::min<int>(rc.right, s(b.hover || b.dragging ? kWideThumb : kThinThumb));
        const int left = (rc.right - width) / 2;
        fillRect(dc, Rect{left, t.top, width, t.length}, kColorScrollThumb);
    }
}

// One page towards the press while the thumb has not reached it.
void pageTowardsPress(HWND bar, BarState& b) {
    // Tested against pos, which moves when the parent answers the page message. Once the thumb
    // covers or passes the press, the part no longer matches the direction and paging stops
    // instead of swinging back.
    const ScrollBarPart part =
        scrollBarPartAt(modelOf(b, false), trackLength(bar), leastThumb(bar), b.pressY);
    if ((b.paging < 0 && part == ScrollBarPart::PageUp) ||
        (b.paging > 0 && part == ScrollBarPart::PageDown))
        tellParent(bar, b.paging < 0 ? SB_PAGEUP : SB_PAGEDOWN);
}

void onPress(HWND bar, BarState& b, int y) {
    const ScrollModel m = modelOf(b, false);
    const int track = trackLength(bar);
    const ScrollBarPart part = scrollBarPartAt(m, track, leastThumb(bar), y);
    if (part == ScrollBarPart::None) return;
    // Capture keeps moves and the release coming to the bar when the pointer leaves it during a
    // press.
    SetCapture(bar);
    if (part == ScrollBarPart::Thumb) {
        b.dragging = true;
        // Taken at y 50 on a thumb whose top is 40, grab is 10; a move to y 75 then asks for a
        // thumb top of 65, so the thumb does not jump under the pointer.
        b.grab = y - scrollThumb(m, track, leastThumb(bar)).top;
        b.trackPos = b.pos;
        InvalidateRect(bar, nullptr, FALSE);
        return;
    }
    b.paging = part == ScrollBarPart::PageUp ? -1 : 1;
    b.pressY = y;
    // The first page goes out at once; the timer adds further ones if the button stays down.
    pageTowardsPress(bar, b);
    SetTimer(bar, kRepeatTimer, kFirstRepeatMs, nullptr);
}

void onDrag(HWND bar, BarState& b, int y) {
    const int offset =
        scrollOffsetForThumb(modelOf(b, false), trackLength(bar), leastThumb(bar), y - b.grab);
    if (offset == b.trackPos) return;
    // Stored before the parent is told, because the parent reads it back through GetScrollInfo
    // while handling that message.
    b.trackPos = offset;
    InvalidateRect(bar, nullptr, FALSE);
    tellParent(bar, SB_THUMBTRACK, offset);
}

void onRelease(HWND bar, BarState& b) {
    KillTimer(bar, kRepeatTimer);
    const bool dragged = b.dragging;
    // Both flags are cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight back to
    // barProc; with them still set, the release would run twice.
    b.dragging = false;
    b.paging = 0;
    if (GetCapture() == bar) ReleaseCapture();
    if (dragged) tellParent(bar, SB_THUMBPOSITION, b.trackPos);
    tellParent(bar, SB_ENDSCROLL);
    InvalidateRect(bar, nullptr, FALSE);
}

void setInfo(HWND bar, BarState& b, const SCROLLINFO& si, bool redraw) {
    if (si.fMask & SIF_RANGE) {
        b.min = si.nMin;
        b.max = std::max(si.nMin, si.nMax);
    }
    if (si.fMask & SIF_PAGE) b.page = static_cast<int>(si.nPage);
    if (si.fMask & SIF_POS) b.pos = si.nPos;
    // The highest position leaves a full last page: range 0 to 999 with page 200 stops at 800, the
    // same as scrollMax. A page longer than the range pins pos to min.
    b.pos = std::clamp(b.pos, b.min, std::max(b.min, b.max - std::max(0, b.page - 1)));
    // A parent answering in the middle of a drag must not pull the thumb away from the pointer.
    if (!b.dragging) b.trackPos = b.pos;
    if (redraw) InvalidateRect(bar, nullptr, FALSE);
}

void getInfo(const BarState& b, SCROLLINFO& si) {
    if (si.fMask & SIF_RANGE) {
        si.nMin = b.min;
        si.nMax = b.max;
    }
    if (si.fMask & SIF_PAGE) si.nPage = static_cast<UINT>(b.page);
    if (si.fMask & SIF_POS) si.nPos = b.pos;
    if (si.fMask & SIF_TRACKPOS) si.nTrackPos = b.dragging ? b.trackPos : b.pos;
}

LRESULT CALLBACK barProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
    BarState* b = barOf(bar);
    switch (message) {
    case WM_NCCREATE:
        SetWindowLongPtrW(bar, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new BarState()));
        // Goes on to DefWindowProcW, whose nonzero answer lets the creation continue.
        break;
    case WM_NCDESTROY:
        delete b;
        SetWindowLongPtrW(bar, GWLP_USERDATA, 0);
        break;
    case WM_ERASEBKGND:
        return 1; // painted whole in WM_PAINT
    case WM_PAINT:
        if (!b) break;
        {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(bar, &ps);
            paintBar(bar, *b, dc);
            EndPaint(bar, &ps);
        }
        return 0;
    case WM_PRINTCLIENT:
        if (b) paintBar(bar, *b, reinterpret_cast<HDC>(wParam));
        return 0;
    case SBM_SETSCROLLINFO:
        if (b && lParam) {
            setInfo(bar, *b, *reinterpret_cast<const SCROLLINFO*>(lParam), wParam != 0);
            // Returns the position after clamping, which may differ from the one asked for.
            return b->pos;
        }
        return 0;
    case SBM_GETSCROLLINFO:
        if (b && lParam) {
            getInfo(*b, *reinterpret_cast<SCROLLINFO*>(lParam));
            return TRUE;
        }
        return FALSE;
    case SBM_GETPOS:
        return b ? b->pos : 0;
    case WM_LBUTTONDOWN:
        if (b) onPress(bar, *b, GET_Y_LPARAM(lParam));
        return 0;
    case WM_MOUSEMOVE:
        if (!b) return 0;
        if (!b->hover) {
            b->hover = true;
            // Windows drops a leave request once it has fired, so it is made anew each time the
            // pointer enters.
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, bar, 0};
            TrackMouseEvent(&track);
            InvalidateRect(bar, nullptr, FALSE);
        }
        if (b->dragging) onDrag(bar, *b, GET_Y_LPARAM(lParam));
        // A held press follows the pointer, so the place where paging stops moves with it.
        if (b->paging) b->pressY = GET_Y_LPARAM(lParam);
        return 0;
    case WM_MOUSELEAVE:
        if (b) {
            b->hover = false;
            InvalidateRect(bar, nullptr, FALSE);
        }
        return 0;
    case WM_TIMER:
        if (b && wParam == kRepeatTimer && b->paging) {
            // Setting the same timer id replaces its interval, so the first 350 ms wait turns into
            // 60 ms repeats.
            SetTimer(bar, kRepeatTimer, kRepeatMs, nullptr);
            pageTowardsPress(bar, *b);
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        // Losing the capture to another window ends the press just like a release. The test also
        // ignores the change that onRelease itself causes.
        if (b && (b->dragging || b->paging)) onRelease(bar, *b);
        return 0;
    default:
        break;
    }
    // Unhandled messages include the wheel, which the default procedure passes on to the parent.
    return DefWindowProcW(bar, message, wParam, lParam);
}

} // namespace

HWND createScrollBar(HWND parent, int id) {
    // The static makes the class registration run once, on the first call.
    static const bool registered = registerWindowClass(kBarClass, barProc);
    (void)registered;
    // Created hidden and with no size; the caller has to position it, and showScrollModel can show
    // it when needed.
    return CreateWindowExW(0, kBarClass, L"", WS_CHILD, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

int scrollBarWidth(const Scale& s) {
    return s(kBarWidth);
}

void showScrollModel(const ScrollBarHost& host, const ScrollModel& m) {
    const ScrollBarValues v = scrollBarValues(m);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    if (host.keepWhenIdle) {
        // Makes Windows disable a bar that has nothing to scroll instead of removing it.
        si.fMask |= SIF_DISABLENOSCROLL;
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
    // The console's bar shows only while it is of use, unless it is kept.
    if (host.bar == SB_CTL && !host.keepWhenIdle && (IsWindowVisible(host.window) != 0) != v.needed)
        ShowWindow(host.window, v.needed ? SW_SHOWNA : SW_HIDE);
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
        // Reaches the custom bar as SBM_GETSCROLLINFO, which getInfo answers.
        GetScrollInfo(host.window, host.bar, &si);
        return scrollApply(m, ScrollRequest::Thumb, si.nTrackPos);
    }
    default:
        // Other codes, such as SB_ENDSCROLL, leave the model alone.
        return false;
    }
}

bool applyWheelMessage(ScrollModel& m, WPARAM wParam) {
    // Stays at three lines if the system setting cannot be read.
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    // The setting for one page per notch becomes -1, which scrollWheel takes as a page step.
    const int perNotch = lines == WHEEL_PAGESCROLL ? -1 : static_cast<int>(lines);
    return scrollWheel(m, GET_WHEEL_DELTA_WPARAM(wParam), perNotch);
}

bool applyScrollKey(ScrollModel& m, WPARAM key, bool& handled) {
    // Separate from the result: Up at the very top is handled yet moves nothing.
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
