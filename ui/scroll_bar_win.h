// The window side of ScrollModel (ui/scroll_model.h): the console's own
// scroll bar, which shows the model, and scroll bar, wheel and key messages
// applied to it. Every view that scrolls uses these, so a bar, a wheel notch
// and a key move every view alike.
#pragma once

#include <windows.h>

#include "ui/metrics.h"
#include "ui/scroll_model.h"

namespace zel {

// The console's scroll bar, drawn in the palette: a thin thumb RGB(70,70,70)
// on the bar colour RGB(30,30,30), wider while the pointer is over the bar or
// drags the thumb. A press beside the thumb pages (again and again while
// held), the thumb can be dragged, the wheel over it goes to its parent. It
// is a child window that speaks the scroll bar control's protocol: it takes
// its range, page and position through SetScrollInfo(bar, SB_CTL, …),
// answers GetScrollInfo (the track position among them) and tells its parent
// WM_VSCROLL with itself as lParam.
HWND createScrollBar(HWND parent, int id);
// Its width at a scale.
int scrollBarWidth(const Scale& s);

// The scroll bar a view shows: the window's own vertical bar (SB_VERT) or a
// scroll bar control (SB_CTL, `window` is the control).
struct ScrollBarHost {
    HWND window = nullptr;
    int bar = SB_VERT;
    // While the content fits: the bar stays, disabled (true), or hides (false).
    bool keepWhenIdle = false;
};

// Shows the model's range, page and position; the console's bar of a host
// that does not keep it while the content fits is hidden then, and shown
// again once the content runs past the view.
void showScrollModel(const ScrollBarHost& host, const ScrollModel& m);

// WM_VSCROLL: the bar's request (line, page, top, bottom, the thumb dragged
// or dropped, read from the bar) applied to the model. True when the offset
// changed; the caller then moves its content and calls showScrollModel.
bool applyScrollBarMessage(const ScrollBarHost& host, ScrollModel& m, WPARAM wParam);

// WM_MOUSEWHEEL: the turn with the system's lines per notch.
bool applyWheelMessage(ScrollModel& m, WPARAM wParam);

// A key of a view that scrolls as a whole: Up and Down a line, Page Up and
// Page Down a page, Home and End the top and the bottom. `handled` says
// whether the key is one of these (false for any other key).
bool applyScrollKey(ScrollModel& m, WPARAM key, bool& handled);

} // namespace zel
