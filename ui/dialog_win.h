// The plumbing every dialog of the console shares, and the login window too:
// the state record attached to its window, the dark colours of the window and
// its controls, owner-drawn buttons, the close box and Esc, class
// registration, the scale (ui/window_scale_win.h) with the controls placed
// again when it changes, frame sizing, centring on the work area and the
// modal loop.
//
// A dialog's state record derives from DialogWindow and overrides what it
// needs; runDialog creates the window for it and returns once it has closed.
// The record outlives the window, so a caller reads the outcome from it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/window_win.h"

namespace zel {

// How a static text (or a check box, which asks the same way) is coloured.
enum class StaticLook {
    Muted, // secondary text on the background (labels)
    Text,  // primary text on the background
    Alert, // alert text on the background (message lines)
    Field, // primary text on the field colour (the selection of a drop-down list)
};

class DialogWindow {
  public:
    virtual ~DialogWindow() = default;

    HWND window = nullptr;
    bool done = false; // the modal loop ends when this is set

    // Ends the modal loop. It may be waiting in GetMessage while this runs
    // inside a message sent from another thread, so a post wakes it.
    void finish();

    // ---- what a dialog overrides ----
    // After the window exists: create the controls.
    virtual void onCreate() {}
    // After the window is shown, before the loop runs (to set the focus, say).
    virtual void onShown() {}
    // WM_COMMAND from a control (id, notification code). Esc arrives as IDCANCEL.
    virtual void onCommand(int id, int code);
    // The close box and Esc: finish() unless the dialog decides otherwise.
    virtual void onClose() { finish(); }
    // Fill of an owner-drawn button.
    virtual Rgb buttonFill(int controlId) const;
    virtual StaticLook staticLook(HWND control) const;
    // Any other message; return true when handled (with its result in `result`).
    virtual bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // The scale changed: the controls made by addControl are in their new
    // places with their new fonts; anything else is the dialog's to place.
    virtual void onScaleChanged() {}

    // A control of the dialog's client area at `units` (96-DPI units) in the
    // font of `font`, placed again whenever the scale changes.
    HWND addControl(DWORD exStyle, const wchar_t* cls, const std::wstring& text, DWORD style,
                    int id, const Rect& units, FontRole font, void* param = nullptr);
    // The same with its place worked out for each scale (a position given as
    // a sum of 96-DPI values is the sum of the values scaled one by one).
    using Placement = std::function<Rect(const Scale&)>;
    HWND addControl(DWORD exStyle, const wchar_t* cls, const std::wstring& text, DWORD style,
                    int id, Placement place, FontRole font, void* param = nullptr);
    Scale scale() const { return windowScale(window); }

    UniqueBrush backgroundBrush = solidBrush(kColorBackground);
    UniqueBrush fieldBrush = solidBrush(kColorField);

    // Set by runDialog before the window is made (its scale is capped by it).
    ScaleDesign design;

  private:
    friend void placeDialogControls(DialogWindow& dialog);
    std::vector<std::pair<HWND, Placement>> placed_; // controls and where they go
};

struct DialogFrame {
    const wchar_t* className = nullptr; // registered on first use
    std::wstring title;
    int width = 0, height = 0; // 96-DPI units
    bool clientSize = false;   // width × height is the client area, the frame comes on top
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    DWORD exStyle = WS_EX_DLGMODALFRAME;
    // Enter on a focused push button presses it (the login window keeps
    // Enter from submitting: false).
    bool enterPressesButtons = true;
};

// Creates the window for `dialog` at its scale, centred over `owner` (over
// the work area without one) and wholly on the work area of its monitor,
// shows it and runs the modal loop: the owner is disabled
// exactly while the dialog lives. Returns false when the window
// could not be made or a quit message ended the loop (the quit is posted
// again for the caller's loop).
bool runDialog(HWND owner, DialogWindow& dialog, const DialogFrame& frame);

// A control of `parent` at a rectangle in device pixels, with a font (for
// controls a dialog places itself, such as those of a scrolling area).
HWND makeDialogControl(HWND parent, DWORD exStyle, const wchar_t* cls, const std::wstring& text,
                       DWORD style, int id, const Rect& pixels, HFONT font, void* param = nullptr);

} // namespace zel
