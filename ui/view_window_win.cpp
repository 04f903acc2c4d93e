#include "ui/view_window_win.h"

#include "ui/post_win.h"

namespace zel {

namespace {

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* v = reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        const auto* created = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        v = static_cast<ViewWindow*>(created->lpCreateParams);
        v->window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(v));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (!v) {
        // A record posted to a window whose view has gone is freed unhandled.
        releaseUndelivered(message, lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == scaleChangedMessage()) {
        v->onScaleChanged();
        return 0;
    }
    switch (message) {
    case WM_CREATE:
        v->onCreate();
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        v->onFocus(message == WM_SETFOCUS);
        return 0;
    case WM_GETOBJECT:
        if (AccessibleView* access = v->accessible()) {
            LRESULT result = 0;
            if (answerGetObject(window, *access, wParam, lParam, result)) return result;
        }
        break;
    case WM_DESTROY:
        v->onDestroy();
        break;
    case WM_NCDESTROY:
        // Objects a screen reader still holds answer "not connected" from now on.
        forgetAccessibleView(window);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete v;
        return DefWindowProcW(window, message, wParam, lParam);
    default: {
        LRESULT result = 0;
        if (v->onMessage(message, wParam, lParam, result)) return result;
        break;
    }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

HWND createViewWindow(std::unique_ptr<ViewWindow> view, const ViewClass& cls, HWND parent,
                      DWORD style, const Rect& r, DWORD exStyle, int id) {
    if (!registerWindowClass(cls.name, viewProc, cls.background, cls.cursor)) return nullptr;
    ViewWindow* record = view.release(); // the window's from WM_NCCREATE on
    HWND window = CreateWindowExW(exStyle, cls.name, L"", style, r.x, r.y, r.width, r.height,
                                  parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                  GetModuleHandleW(nullptr), record);
    if (!window && !record->window) delete record; // never reached the window
    return window;
}

ViewWindow* viewRecordOf(HWND window) {
    if (!window || !IsWindow(window)) return nullptr;
    // The class's procedure, which a subclass of the window does not hide.
    if (reinterpret_cast<WNDPROC>(GetClassLongPtrW(window, GCLP_WNDPROC)) != viewProc)
        return nullptr;
    return reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

} // namespace zel
