// Window helpers shared by every window of the console: the system DPI and
// the metric rule, the three shared fonts, palette colours and brushes, and
// the painting of owner-drawn buttons.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "ui/metrics.h"
#include "ui/palette.h"

namespace zel {

// System DPI, read once per process.
int systemDpi();
// The metric rule with the system DPI.
Scale uiScale();
inline int px(int value) {
    return uiScale()(value);
}

// "Microsoft YaHei", ClearType: 16 px normal, 14 px normal, 19 px bold.
// Created once per process, sized by the metric rule, never destroyed.
HFONT bodyFont();
HFONT smallFont();
HFONT titleFont();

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
// 63 characters) centred on one line. While the keyboard is in use
// (ui/keyboard_win.h) the label is followed by its access key, "(R)" with the
// letter underlined, and a focused button shows the focus mark.
void paintOwnerButton(const DRAWITEMSTRUCT& item, Rgb fill, HFONT font);

// The focus mark of the console: a 2-pixel frame just inside `r`, in the
// accent colour, or in the text colour over something filled with the accent.
void drawFocusMark(HDC dc, const RECT& r, Rgb under);
void drawFocusMark(HDC dc, const Rect& r, Rgb under);

// Places a child window at a rectangle in device pixels.
void placeWindow(HWND window, const Rect& r);

std::wstring windowText(HWND window);

// Top-left corner that centres a width × height window over `owner`'s window
// rectangle (over the screen without one).
POINT centredOver(HWND owner, int width, int height);

// The modal loop of a dialog window: disables `owner`, pumps messages until
// `done` is set, then re-enables the owner (first, so activation returns to
// it) and destroys the dialog. A quit message ends the loop early, is posted
// again for the outer loop, and makes the result false. Enter on a focused
// push button presses it unless `enterPressesButtons` is false.
bool runModalLoop(HWND owner, HWND dialog, const bool& done, bool enterPressesButtons = true);

// Registers a window class of this module with an arrow cursor, the default
// application icon and a background brush (none by default: windows paint
// their own). Registering a name again does nothing and succeeds.
bool registerWindowClass(const wchar_t* name, WNDPROC proc, HBRUSH background = nullptr);

// Stops the visual style of a control from overriding the colours its parent
// gives it (themed check boxes ignore the text colour otherwise).
void useClassicLook(HWND control);

} // namespace zel
