// Pictures of windows for the documentation: a window's area of the screen
// saved as PNG through GDI+. Used by the screenshot cases, which run only
// when ZEL_SCREENSHOT_DIR names a folder (tools/screenshots_dialogs.sh).
#pragma once

#include <windows.h>
#include <objidl.h>

#include <cstdlib>
#include <string>

#include "core/text.h"
#include "ui/gdiplus_win.h"
#include "ui/schedule/screen_capture_win.h"

namespace zeltest {

// Folder the screenshot cases write to, "" when they are not wanted.
inline std::string screenshotFolder() {
    const char* dir = std::getenv("ZEL_SCREENSHOT_DIR");
    return dir ? std::string(dir) : std::string();
}

// Lets the window paint, then copies the given rectangle of the screen into
// a PNG file. Returns the saved picture's size, or {0, 0} on failure.
inline SIZE saveScreenAreaPng(HWND window, RECT rc, const std::string& file) {
    SIZE none{0, 0};
    if (!zel::ensureGdiplus()) return none;
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // The window's own thread paints; give it the time. A window of this
    // thread reaches the screen only while the thread waits for messages
    // (Wine puts what was painted on the display then), so wait that way.
    const ULONGLONG until = GetTickCount64() + 300;
    for (ULONGLONG now = GetTickCount64(); now < until; now = GetTickCount64()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(until - now), QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    const int w = rc.right - rc.left;
    const int h = rc.bottom - rc.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    SIZE saved = none;
    {
        Gdiplus::Bitmap picture(bitmap, nullptr);
        CLSID png;
        const std::wstring path = zel::toWide(file);
        if (zel::gdiplusEncoder(L"image/png", png) &&
            picture.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok)
            saved = {w, h};
    }
    DeleteObject(bitmap);
    return saved;
}

// A window's client area: the frame is left to the system, which draws
// nothing there on a display without a window manager.
inline SIZE saveClientPng(HWND window, const std::string& file) {
    // A top-level window moves clear of the screen's top-left corner, where
    // Wine shows its own small window of tray icons when there is no tray.
    if (!(GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD)) {
        RECT outer;
        GetWindowRect(window, &outer);
        const int x = 200, y = 60;
        if (x + (outer.right - outer.left) <= GetSystemMetrics(SM_CXSCREEN) &&
            y + (outer.bottom - outer.top) <= GetSystemMetrics(SM_CYSCREEN))
            SetWindowPos(window, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    }
    RECT rc;
    GetClientRect(window, &rc);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    return saveScreenAreaPng(window, rc, file);
}

} // namespace zeltest
