#include "ui/main/tray_win.h"

#include "ui/main/shell_win.h"
#include "ui/post_win.h"

#include <cwchar>
#include <mutex>

namespace zel {

bool addTrayIcon(HWND frame, NOTIFYICONDATAW& icon) {
    icon = NOTIFYICONDATAW{};
    icon.cbSize = sizeof(icon);
    icon.hWnd = frame;
    icon.uID = 1;
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    icon.uCallbackMessage = MsgTray::id;
    icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    // Copies at most one character less than the array holds; the zeroed structure supplies the
    // terminator.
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
    // An empty message makes the frame's thread switch tasks, so that the menu closes properly and
    // can be opened again.
    PostMessageW(frame, WM_NULL, 0, 0);
    DestroyMenu(menu);
}

namespace {

std::mutex g_balloonLock;
TrayBalloonRecord g_balloons;

} // namespace

void showTrayBalloon(const NOTIFYICONDATAW& icon, const std::wstring& title,
                     const std::wstring& text) {
    // Works on a copy, so the caller's flags stay as they were; NIF_INFO alone leaves the icon and
    // tooltip unchanged.
    NOTIFYICONDATAW n = icon;
    n.uFlags = NIF_INFO;
    lstrcpynW(n.szInfoTitle, title.c_str(), 64); // 63 characters and the terminator
    lstrcpynW(n.szInfo, text.c_str(), 256);      // 255 characters and the terminator
    n.dwInfoFlags = NIIF_INFO;
    Shell_NotifyIconW(NIM_MODIFY, &n);
    std::lock_guard<std::mutex> lock(g_balloonLock);
    ++g_balloons.count;
    // Records the text as cut to fit, whether or not the shell accepted the balloon.
    g_balloons.title = n.szInfoTitle;
    g_balloons.text = n.szInfo;
}

void setTrayTooltip(NOTIFYICONDATAW& icon, const std::wstring& tip) {
    const std::size_t room = sizeof(icon.szTip) / sizeof(icon.szTip[0]);
    lstrcpynW(icon.szTip, tip.c_str(), static_cast<int>(room));
    NOTIFYICONDATAW n = icon;
    n.uFlags = NIF_TIP;
    Shell_NotifyIconW(NIM_MODIFY, &n);
    std::lock_guard<std::mutex> lock(g_balloonLock);
    g_balloons.tooltip = icon.szTip;
}

TrayBalloonRecord trayBalloonRecord() {
    // The copy is made under the lock, so count, title and text belong together.
    std::lock_guard<std::mutex> lock(g_balloonLock);
    return g_balloons;
}

void bringToFront(HWND frame) {
    ShowWindow(frame, SW_RESTORE);
    SetForegroundWindow(frame);
}

} // namespace zel
