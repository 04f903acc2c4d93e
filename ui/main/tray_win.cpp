#include "ui/main/tray_win.h"

#include "ui/main/main_window_win.h"
#include "ui/post_win.h"

#include <cwchar>

namespace zel {

bool addTrayIcon(HWND frame, NOTIFYICONDATAW& icon) {
    icon = NOTIFYICONDATAW{};
    icon.cbSize = sizeof(icon);
    icon.hWnd = frame;
    icon.uID = 1;
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    icon.uCallbackMessage = MsgTray::id;
    icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wcsncpy(icon.szTip, L"泽澜墙", sizeof(icon.szTip) / sizeof(icon.szTip[0]) - 1);
    return Shell_NotifyIconW(NIM_ADD, &icon) != FALSE;
}

void removeTrayIcon(NOTIFYICONDATAW& icon) {
    Shell_NotifyIconW(NIM_DELETE, &icon);
}

void showTrayMenu(HWND frame) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    AppendMenuW(menu, MF_STRING, kTrayShowWindow, L"显示主界面");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kTrayQuit, L"退出程序");
    POINT at{};
    GetCursorPos(&at);
    // The menu closes properly only when its owner is in the foreground.
    SetForegroundWindow(frame);
    TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, frame, nullptr);
    PostMessageW(frame, WM_NULL, 0, 0);
    DestroyMenu(menu);
}

void bringToFront(HWND frame) {
    ShowWindow(frame, SW_RESTORE);
    SetForegroundWindow(frame);
}

} // namespace zel
