// Pictures of dialogs for the documentation: a window's area of the screen
// saved as PNG through GDI+. Used by the screenshot cases, which run only
// when ZEL_SCREENSHOT_DIR names a folder (tools/screenshots_dialogs.sh).
#pragma once

#include <windows.h>
#include <objidl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>

#include "core/text.h"
#include "ui/gdiplus_win.h"
#include "ui/schedule/screen_capture_win.h"

namespace zeltest {

// Folder the screenshot cases write to, "" when they are not wanted.
inline std::string screenshotFolder() {
    const char* dir = std::getenv("ZEL_SCREENSHOT_DIR");
    return dir ? std::string(dir) : std::string();
}

// Lets the window paint, then copies its rectangle of the screen into a PNG
// file. Returns the saved picture's size, or {0, 0} on failure.
inline SIZE saveWindowPng(HWND window, const std::string& file) {
    SIZE none{0, 0};
    if (!zel::ensureGdiplus()) return none;
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(300); // the window's own thread paints; give it the time
    RECT rc;
    GetWindowRect(window, &rc);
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
        UINT count = 0, bytes = 0;
        Gdiplus::GetImageEncodersSize(&count, &bytes);
        std::vector<unsigned char> buffer(bytes);
        auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
        if (bytes && Gdiplus::GetImageEncoders(count, bytes, codecs) == Gdiplus::Ok) {
            for (UINT i = 0; i < count; ++i) {
                if (wcscmp(codecs[i].MimeType, L"image/png") != 0) continue;
                const std::wstring path = zel::toWide(file);
                if (picture.Save(path.c_str(), &codecs[i].Clsid, nullptr) == Gdiplus::Ok)
                    saved = {w, h};
                break;
            }
        }
    }
    DeleteObject(bitmap);
    return saved;
}

} // namespace zeltest
