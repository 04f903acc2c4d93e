// Window helpers shared by every window of the console: palette colours and
// brushes, the painting of owner-drawn buttons, and (ui/window_scale_win.h)
// each window's scale and fonts.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "ui/metrics.h"
#include "ui/palette.h"
#include "ui/window_scale_win.h"

namespace zel {

inline COLORREF colorOf(Rgb c) {
    return RGB(c.r, c.g, c.b);
}

struct GdiObjectDeleter {
    void operator()(HGDIOBJ h) const {
        if (h) DeleteObject(h);
    }
};
using UniqueBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, GdiObjectDeleter>;
UniqueBrush solidBrush(Rgb c);

void fillRect(HDC dc, const RECT& r, Rgb c);
void fillRect(HDC dc, const Rect& r, Rgb c);
// Text drawn transparently at (x, y), unclipped.
void drawTextAt(HDC dc, int x, int y, const std::wstring& text, HFONT font, Rgb color);

// An owner-drawn button: a filled rectangle with its current text (at most
// 63 characters) centred on one line in the button's font (its window's
// body font unless it was given another). While the keyboard is in use (ui/keyboard_win.h) the
// label is followed by its access key, "(R)" with the letter underlined, and a focused button shows
// the focus mark.
void paintOwnerButton(const DRAWITEMSTRUCT& item, Rgb fill);

// The focus mark of the console: a frame 2 units thick just inside `r`, in
// the accent colour, or in the text colour over something filled with the accent.
void drawFocusMark(HDC dc, const RECT& r, Rgb under, const Scale& s);
void drawFocusMark(HDC dc, const Rect& r, Rgb under, const Scale& s);

// Places a child window at a rectangle in device pixels.
void placeWindow(HWND window, const Rect& r);

std::wstring windowText(HWND window);

// The modal loop of a dialog window: disables `owner`, pumps messages until
// `done` is set, then re-enables the owner (first, so activation returns to
// it) and destroys the dialog. A quit message ends the loop early, is posted
// again for the outer loop, and makes the result false. Enter on a focused
// push button presses it unless `enterPressesButtons` is false.
bool runModalLoop(HWND owner, HWND dialog, const bool& done, bool enterPressesButtons = true);

// Registers a window class of this module with a cursor (the arrow by
// default), the default application icon and a background brush (none by
// default: windows paint their own). Registering a name again does nothing
// and succeeds.
bool registerWindowClass(const wchar_t* name, WNDPROC proc, HBRUSH background = nullptr,
                         HCURSOR cursor = nullptr);

// Stops the visual style of a control from overriding the colours its parent
// gives it (themed check boxes ignore the text colour otherwise).
void useClassicLook(HWND control);

} // namespace zel
