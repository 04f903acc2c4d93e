#include "ui/window_win.h"

#include "ui/access_rules.h"
#include "ui/keyboard_win.h"
#include "ui/post_win.h"

#include <algorithm>

namespace zel {

UniqueBrush solidBrush(Rgb c) {
    return UniqueBrush(CreateSolidBrush(colorOf(c)));
}

void fillRect(HDC dc, const RECT& r, Rgb c) {
    UniqueBrush brush = solidBrush(c);
    FillRect(dc, &r, brush.get());
}

void fillRect(HDC dc, const Rect& r, Rgb c) {
    RECT rc{r.x, r.y, r.x + r.width, r.y + r.height};
    fillRect(dc, rc, c);
}

void drawTextAt(HDC dc, int x, int y, const std::wstring& text, HFONT font, Rgb color) {
    HGDIOBJ old = SelectObject(dc, font);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = SetTextColor(dc, colorOf(color));
    TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, old);
}

void paintOwnerButton(const DRAWITEMSTRUCT& item, Rgb fill) {
    // The button's own font (the body font unless it was given another).
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
    if (!font) font = bodyFont(item.hwndItem);
    HDC dc = item.hDC;
    RECT rc = item.rcItem;
    fillRect(dc, rc, fill);
    wchar_t text[64] = {};
    GetWindowTextW(item.hwndItem, text, 64);
    const bool cues = keyboardCuesShown(item.hwndItem);
    HGDIOBJ old = SelectObject(dc, font);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = SetTextColor(dc, colorOf(kColorText));
    const wchar_t key = cues ? accessKeyOf(text) : 0;
    if (key) {
        // The label as it is, then its access key with the letter underlined.
        const std::wstring shown = labelWithAccessKey(text);
        DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &rc,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    } else {
        DrawTextW(dc, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, old);
    if (cues && (item.itemState & ODS_FOCUS))
        drawFocusMark(dc, rc, fill, windowScale(item.hwndItem));
}

void drawFocusMark(HDC dc, const RECT& r, Rgb under, const Scale& s) {
    const bool onAccent =
        under.r == kColorAccent.r && under.g == kColorAccent.g && under.b == kColorAccent.b;
    const Rgb colour = onAccent ? kColorText : kColorAccent;
    const int t = std::max(1, s(2));
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    fillRect(dc, RECT{r.left, r.top, r.right, r.top + t}, colour);
    fillRect(dc, RECT{r.left, r.bottom - t, r.right, r.bottom}, colour);
    fillRect(dc, RECT{r.left, r.top, r.left + t, r.bottom}, colour);
    fillRect(dc, RECT{r.right - t, r.top, r.right, r.bottom}, colour);
}

void drawFocusMark(HDC dc, const Rect& r, Rgb under, const Scale& s) {
    drawFocusMark(dc, RECT{r.x, r.y, r.x + r.width, r.y + r.height}, under, s);
}

void placeWindow(HWND window, const Rect& r) {
    if (window) MoveWindow(window, r.x, r.y, r.width, r.height, TRUE);
}

bool runModalLoop(HWND owner, HWND dialog, const bool& done, bool enterPressesButtons) {
    if (owner) EnableWindow(owner, FALSE);
    bool ended = true;
    MSG msg;
    while (!done) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            ended = false;
            break;
        }
        if (IsWindow(dialog) && isWithin(dialog, msg.hwnd)) {
            // Keys that move about show the focus marks and access letters
            // from now on; Alt with a letter presses its button.
            if (isKeyboardNavigation(msg)) showKeyboardCues(dialog);
            if (pressAccessKey(dialog, msg)) continue;
            if (enterPressesButtons && pressFocusedButton(dialog, msg)) continue;
        }
        if (IsWindow(dialog) && IsDialogMessageW(dialog, &msg)) continue;
        dispatchOrRelease(msg);
    }
    if (owner) EnableWindow(owner, TRUE);
    if (IsWindow(dialog)) forgetKeyboardState(dialog);
    if (IsWindow(dialog)) {
        // Results still queued for the dialog will never be handled now.
        releaseQueued(dialog);
        DestroyWindow(dialog);
    }
    return ended;
}

std::wstring windowText(HWND window) {
    int n = GetWindowTextLengthW(window);
    // One extra unit for the NUL. The reported length may exceed the real one, so the text is cut
    // to what was copied; an empty or failed read gives an empty string.
    std::wstring text(static_cast<std::size_t>(n > 0 ? n : 0) + 1, L'\0');
    int got = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

bool registerWindowClass(const wchar_t* name, WNDPROC proc, HBRUSH background, HCURSOR cursor) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(instance, name, &existing)) return true; // registered before
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = cursor ? cursor : LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0;
}

void useClassicLook(HWND control) {
    // The theme library is looked up at run time so that the program does
    // not depend on it where themes are absent.
    using SetThemeFn = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
    // Looked up once. The library is never unloaded, because the stored pointer leads into it; if
    // either lookup fails the pointer is null and controls keep their look.
    static const SetThemeFn setTheme = [] {
        HMODULE lib = LoadLibraryW(L"uxtheme.dll");
        return lib ? reinterpret_cast<SetThemeFn>(
                         reinterpret_cast<void*>(GetProcAddress(lib, "SetWindowTheme")))
                   : nullptr;
    }();
    if (setTheme) setTheme(control, L"", L"");
}

} // namespace zel
