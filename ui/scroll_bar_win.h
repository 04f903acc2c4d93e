// The window side of ScrollModel (ui/scroll_model.h): a scroll bar that shows
// the model, and scroll bar, wheel and key messages applied to it. Every
// view that scrolls uses these, so a bar, a wheel notch and a key move every
// view alike.
#pragma once

#include <windows.h>

#include "ui/scroll_model.h"

namespace zel {

// The scroll bar a view shows: the window's own vertical bar (SB_VERT) or a
// scroll bar control (SB_CTL, `window` is the control).
struct ScrollBarHost {
    HWND window = nullptr;
    int bar = SB_VERT;
    // While the content fits: the bar stays, disabled (true), or hides (false).
    bool keepWhenIdle = false;
};

// Shows the model's range, page and position.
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
