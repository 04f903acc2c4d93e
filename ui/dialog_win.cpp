#include "ui/dialog_win.h"

#include "ui/keyboard_win.h"
#include "ui/post_win.h"

namespace zel {

namespace {

DialogWindow* dialogOf(HWND window) {
    return reinterpret_cast<DialogWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT staticColours(DialogWindow& d, HDC dc, HWND control) {
    const StaticLook look = d.staticLook(control);
    const bool field = look == StaticLook::Field;
    const Rgb text = look == StaticLook::Muted   ? kColorTextMuted
                     : look == StaticLook::Alert ? kColorAlert
                                                 : kColorText;
    SetTextColor(dc, colorOf(text));
    SetBkColor(dc, colorOf(field ? kColorField : kColorBackground));
    return reinterpret_cast<LRESULT>(field ? d.fieldBrush.get() : d.backgroundBrush.get());
}

LRESULT CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogWindow* d = dialogOf(window);
    if (message == WM_NCCREATE) {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
        d = static_cast<DialogWindow*>(created->lpCreateParams);
        d->window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(d));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (!d) {
        releaseUndelivered(message, lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    if (d->onMessage(message, wParam, lParam, result)) return result;
    switch (message) {
    case WM_CREATE:
        d->onCreate();
        return 0;
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(window, &rc);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, d->backgroundBrush.get());
        return 1;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, colorOf(kColorText));
        SetBkColor(dc, colorOf(kColorField));
        return reinterpret_cast<LRESULT>(d->fieldBrush.get());
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return staticColours(*d, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        paintOwnerButton(item, d->buttonFill(static_cast<int>(item.CtlID)), bodyFont());
        return TRUE;
    }
    case WM_COMMAND:
        d->onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CLOSE:
        d->onClose();
        return 0;
    case WM_DESTROY:
        d->done = true;
        // Wake the loop: the window may end inside a message sent from another thread.
        PostMessageW(nullptr, WM_NULL, 0, 0);
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        d->window = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

void DialogWindow::finish() {
    done = true;
    if (window) PostMessageW(window, WM_NULL, 0, 0);
}

void DialogWindow::onCommand(int id, int code) {
    if (id == IDCANCEL && code == BN_CLICKED) onClose();
}

Rgb DialogWindow::buttonFill(int) const {
    return kColorField;
}

StaticLook DialogWindow::staticLook(HWND) const {
    return StaticLook::Muted;
}

bool DialogWindow::onMessage(UINT, WPARAM, LPARAM, LRESULT&) {
    return false;
}

HWND makeDialogControl(HWND parent, DWORD exStyle, const wchar_t* cls, const std::wstring& text,
                       DWORD style, int id, const Rect& r, HFONT font, void* param) {
    HWND control = CreateWindowExW(
        exStyle, cls, text.c_str(), WS_CHILD | style, r.x, r.y, r.width, r.height, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), param);
    if (control && font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

bool runDialog(HWND owner, DialogWindow& dialog, const DialogFrame& frame) {
    registerWindowClass(frame.className, dialogProc);
    int width = px(frame.width);
    int height = px(frame.height);
    if (frame.clientSize) {
        RECT outer{0, 0, width, height};
        AdjustWindowRectExForDpi(&outer, frame.style, FALSE, frame.exStyle,
                                 static_cast<UINT>(systemDpi()));
        width = outer.right - outer.left;
        height = outer.bottom - outer.top;
    }
    const POINT at = centredOver(owner, width, height);
    dialog.done = false;
    HWND window =
        CreateWindowExW(frame.exStyle, frame.className, frame.title.c_str(), frame.style, at.x,
                        at.y, width, height, owner, nullptr, GetModuleHandleW(nullptr), &dialog);
    if (!window) return false;
    // A dialog opened from the keyboard shows its focus marks and access letters at once.
    initKeyboardCues(window, owner && keyboardCuesShown(owner));
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    if (!owner) SetForegroundWindow(window);
    dialog.onShown();
    return runModalLoop(owner, window, dialog.done, frame.enterPressesButtons);
}

} // namespace zel
