// The main window's icon in the notification area and its menu.
#pragma once

#include <windows.h>
#include <shellapi.h>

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

} // namespace zel
