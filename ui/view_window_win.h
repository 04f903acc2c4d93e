// The window-procedure plumbing every view the console draws itself shares
// (the navigation, the list panel, the chat panel, the model panel, the
// local services panel, the remote desktop views): its state record attached
// when the window is made and freed with it, a screen reader's object
// (WM_GETOBJECT) and its end, the focus coming and going, and the scale: a
// view measures and lays out again when the scale of its top-level window
// changes (ui/window_scale_win.h).
//
// A view's state record derives from ViewWindow and overrides what it needs;
// createViewWindow makes the window for it and hands the record over to it.
#pragma once

#include <windows.h>

#include <memory>

#include "ui/accessible_win.h"
#include "ui/window_win.h"

namespace zel {

class ViewWindow {
  public:
    virtual ~ViewWindow() = default;

    HWND window = nullptr;
    Scale scale() const { return windowScale(window); }
    HFONT font(FontRole role) const { return windowFont(window, role); }

    // ---- what a view overrides ----
    // WM_CREATE: the window exists (its size is the one it was made with).
    virtual void onCreate() {}
    // The scale changed: fonts of its controls are the new ones already.
    virtual void onScaleChanged() {}
    // The screen reader's view of the window, or nullptr for none.
    virtual AccessibleView* accessible() { return nullptr; }
    // WM_SETFOCUS (true) and WM_KILLFOCUS (false).
    virtual void onFocus(bool gained) { (void)gained; }
    // WM_DESTROY: the children still exist.
    virtual void onDestroy() {}
    // Any other message; return true when handled (with its result in `result`).
    virtual bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        (void)message, (void)wParam, (void)lParam, (void)result;
        return false;
    }
};

struct ViewClass {
    const wchar_t* name = nullptr; // registered on first use
    HCURSOR cursor = nullptr;      // nullptr: the arrow
    HBRUSH background = nullptr;   // nullptr: the view paints everything
};

// Makes the view's window as a child of `parent` at `r` (device pixels) and
// hands `view` over to it: it is deleted when the window is. Returns the
// window, or nullptr (and `view` is gone) when it could not be made.
HWND createViewWindow(std::unique_ptr<ViewWindow> view, const ViewClass& cls, HWND parent,
                      DWORD style, const Rect& r, DWORD exStyle = 0, int id = 0);

// The record of a view window, or nullptr for any other window (or one of
// another kind of view).
ViewWindow* viewRecordOf(HWND window);
template <class T> T* viewOf(HWND window) {
    return dynamic_cast<T*>(viewRecordOf(window));
}

} // namespace zel
