// The main window's icon in the notification area and its menu.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace zel {

// Adds icon 1 with the default application icon and the tooltip "泽澜墙";
// its notifications reach `frame` as MSG_TRAY. False when it was not added.
bool addTrayIcon(HWND frame, NOTIFYICONDATAW& icon);
void removeTrayIcon(NOTIFYICONDATAW& icon);

// The menu at the cursor: 401 "显示主界面", a separator, 402 "退出程序".
// The chosen command reaches the frame as WM_COMMAND.
void showTrayMenu(HWND frame);

// Un-minimises the frame and brings it to the foreground.
void bringToFront(HWND frame);

// A balloon of the icon: the title (at most 63 characters) and the text (at
// most 255). A click on it reaches the frame as MsgTray with NIN_BALLOONUSERCLICK.
void showTrayBalloon(const NOTIFYICONDATAW& icon, const std::wstring& title,
                     const std::wstring& text);

// The icon's tooltip ("泽澜墙 · 3 条未读", say), at most 127 characters.
void setTrayTooltip(NOTIFYICONDATAW& icon, const std::wstring& tip);

// What the icon was last asked to show, and how many balloons so far (tests
// read it: the desktop's notification area is not theirs to look at).
struct TrayBalloonRecord {
    int count = 0;
    std::wstring title;
    std::wstring text;
    std::wstring tooltip; // the last tooltip set after the icon was added
};
TrayBalloonRecord trayBalloonRecord();

} // namespace zel
