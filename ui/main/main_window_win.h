// The main window: navigation, header, content area, tray icon, watchdog.
#pragma once

#include <windows.h>

#include <string>

namespace zel {

// Control ids of the main window's children.
enum MainControl : int {
    kMainMatchButton = 106,
    kMainTitleLabel = 1011,
    kMainSubtitleLabel = 1012,
    kMainNoticeLabel = 1013,
    kMainAccountLabel = 1014,
    kMainLogoutButton = 1015,
    kMainRefreshButton = 1016,
};

// Tray menu commands.
enum TrayCommand : int {
    kTrayShowWindow = 401,
    kTrayQuit = 402,
};

// Creates the frame for the Session in use, pumps messages until the frame
// has been destroyed, and returns.
void runMainWindow();

// The frame's operations; each runs on the UI thread with the frame's handle.
void showSection(HWND frame, int index);
void layoutMainWindow(HWND frame);
void refreshCurrent(HWND frame);
void openPrivateChat(HWND frame, const std::string& peer);
void markRead(HWND frame, const std::string& peer);

} // namespace zel
