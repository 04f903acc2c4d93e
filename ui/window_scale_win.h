// The scale of the console's windows: every top-level window (the login
// window, the main window, each dialog) keeps the DPI it is drawn at and the
// three fonts at that DPI, and every child reads both from its top-level
// window. So a window gets the right scale by being built on it, and nothing
// reads a DPI of its own.
//
// The scale starts at the DPI of the window's monitor (GetDpiForWindow), or
// lower when the window's design would not fit the monitor's work area there
// (ui/window_placement.h). On WM_DPICHANGED the window makes its fonts again
// for the new DPI (the controls that used the old ones get the new ones, and
// the old ones are released), every window inside it and the window itself
// get scaleChangedMessage() to measure and lay out again, it takes the
// rectangle Windows suggests (a window of a fixed design: its design's size
// at the new scale; one drawn at a capped scale: its size grown by the change
// of that scale), wholly on the work area, and it is repainted.
//
// A top-level window that does not attach a scale itself (a window of a test
// that hosts a view) gets one on first use from its own thread.
#pragma once

#include <windows.h>

#include "ui/metrics.h"
#include "ui/window_placement.h"

namespace zel {

// A top-level window's design in 96-DPI units, for its scale and first size.
struct ScaleDesign {
    int width = 0, height = 0;
    bool clientSize = false; // the design is the client area; the frame comes on top
    DWORD style = 0, exStyle = 0;
};

// Attaches the scale to a top-level window being created (from its
// WM_NCCREATE or WM_CREATE, before any child is made). With a design, the
// scale is capped so that the design fits the work area of the window's
// monitor. The title bar is asked to be dark where Windows offers it.
void attachWindowScale(HWND root, const ScaleDesign* design = nullptr);

// The scale of the top-level window `window` belongs to.
Scale windowScale(HWND window);
inline int windowDpi(HWND window) {
    return windowScale(window).dpi;
}
// The font of a role at that scale; owned by the top-level window.
HFONT windowFont(HWND window, FontRole role);
inline HFONT bodyFont(HWND window) {
    return windowFont(window, FontRole::Body);
}
inline HFONT smallFont(HWND window) {
    return windowFont(window, FontRole::Small);
}
inline HFONT titleFont(HWND window) {
    return windowFont(window, FontRole::Title);
}

// The DPI of the window's monitor (the frame drawn by the system follows it).
int monitorDpi(HWND window);
// The work area of the monitor the window is on (or the primary one).
Rect workAreaOf(HWND window);

// The design's outer size at the window's scale, with its frame at the
// monitor's DPI.
Rect designFrameOf(HWND root, const ScaleDesign& design);

// Sent (not posted) to every window inside a top-level window, parents
// before their children, and then to the top-level window itself, after its
// scale changed: measure and lay out again. No parameters.
UINT scaleChangedMessage();

// Fonts made for window scales and not yet released (for the tests of leaks).
int liveScaleFonts();

} // namespace zel
