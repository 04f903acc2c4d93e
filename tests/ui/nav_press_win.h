// A press on an entry of the main window's navigation, at the entry's middle
// for the navigation's scale (the window tests run at 100 %, the pictures
// are taken at 150 % too).
#pragma once

#include <windows.h>

#include "ui/frame/frame_layout.h"
#include "ui/window_scale_win.h"

namespace zeltest {

inline void pressNavigationEntry(HWND nav, int entry) {
    const zel::Scale s = zel::windowScale(nav);
    const zel::Rect band = zel::navigationEntry(static_cast<std::size_t>(entry), 0, s);
    const LPARAM at = MAKELPARAM(s(20), band.y + band.height / 2);
    SendMessageW(nav, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(nav, WM_LBUTTONUP, 0, at);
}

} // namespace zeltest
