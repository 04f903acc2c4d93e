#include "ui/dialog_win.h"

#include "ui/keyboard_win.h"
#include "ui/post_win.h"

namespace zel {

// The controls made by addControl, at the dialog's scale.
void placeDialogControls(DialogWindow& d);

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
    // The text's own background has to match the brush returned below, or the letters would stand
    // in a box of another colour.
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
        attachWindowScale(window, &d->design);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (!d) {
        releaseUndelivered(message, lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    if (d->onMessage(message, wParam, lParam, result)) return result;
    if (message == scaleChangedMessage()) {
        placeDialogControls(*d);
        d->onScaleChanged();
        return 0;
    }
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
        paintOwnerButton(item, d->buttonFill(static_cast<int>(item.CtlID)));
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
    // The flag is set before the post, so the loop finds it true when it wakes.
    done = true;
    if (window) PostMessageW(window, WM_NULL, 0, 0);
}

void DialogWindow::onCommand(int id, int code) {
    // Esc arrives from the standard dialog keyboard handling with a high word of 0, which equals
    // BN_CLICKED, so it takes the same path as a click on a cancel button.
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

void placeDialogControls(DialogWindow& d) {
    const Scale s = d.scale();
    for (const auto& [control, place] : d.placed_)
        if (IsWindow(control)) placeWindow(control, place(s));
}

HWND DialogWindow::addControl(DWORD exStyle, const wchar_t* cls, const std::wstring& text,
                              DWORD style, int id, const Rect& units, FontRole font, void* param) {
    return addControl(
        exStyle, cls, text, style, id, [units](const Scale& s) { return scaledRect(s, units); },
        font, param);
}

HWND DialogWindow::addControl(DWORD exStyle, const wchar_t* cls, const std::wstring& text,
                              DWORD style, int id, Placement place, FontRole font, void* param) {
    HWND control = makeDialogControl(window, exStyle, cls, text, style, id, place(scale()),
                                     windowFont(window, font), param);
    if (control) placed_.emplace_back(control, std::move(place));
    return control;
}

HWND makeDialogControl(HWND parent, DWORD exStyle, const wchar_t* cls, const std::wstring& text,
                       DWORD style, int id, const Rect& r, HFONT font, void* param) {
    HWND control = CreateWindowExW(
        exStyle, cls, text.c_str(), WS_CHILD | style, r.x, r.y, r.width, r.height, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), param);
    // WM_SETFONT does not pass ownership, so the font must outlive the control.
    if (control && font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

bool runDialog(HWND owner, DialogWindow& dialog, const DialogFrame& frame) {
    registerWindowClass(frame.className, dialogProc);
    dialog.design =
        ScaleDesign{frame.width, frame.height, frame.clientSize, frame.style, frame.exStyle};
    // Made at the middle of what it is centred over, so that it starts on that
    // monitor and takes its scale; sized and placed once the scale is known.
    Rect over = workAreaOf(owner);
    RECT ownerRect;
    if (owner && GetWindowRect(owner, &ownerRect))
        over = Rect{ownerRect.left, ownerRect.top, ownerRect.right - ownerRect.left,
                    ownerRect.bottom - ownerRect.top};
    dialog.done = false;
    HWND window = CreateWindowExW(frame.exStyle, frame.className, frame.title.c_str(), frame.style,
                                  over.x + over.width / 2, over.y + over.height / 2, 0, 0, owner,
                                  nullptr, GetModuleHandleW(nullptr), &dialog);
    if (!window) return false;
    const Rect outer = designFrameOf(window, dialog.design);
    const Rect at = centredWithin(outer.width, outer.height, over, workAreaOf(window));
    SetWindowPos(window, nullptr, at.x, at.y, at.width, at.height, SWP_NOZORDER | SWP_NOACTIVATE);
    // A dialog opened from the keyboard shows its focus marks and access letters at once.
    initKeyboardCues(window, owner && keyboardCuesShown(owner));
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    if (!owner) SetForegroundWindow(window);
    dialog.onShown();
    return runModalLoop(owner, window, dialog.done, frame.enterPressesButtons);
}

} // namespace zel
