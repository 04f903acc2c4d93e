// The main window's shell operations, used by its window procedure and by
// the features that act on it (lists and chats, rooms and match, timetable,
// replays, administration). Everything runs on the UI thread.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "ui/main/frame_state_win.h"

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

void showSection(HWND frame, int index);
void layoutMainWindow(HWND frame);
void refreshCurrent(HWND frame);

// The view of `kind`, made on first use (nullptr when there is none).
ContentView* ensureView(FrameState& f, SectionView kind);
// Shows one content window and hides the others (and the notice).
void showContent(FrameState& f, HWND content);
void setHeader(FrameState& f, const std::wstring& title, const std::wstring& subtitle);
// The content area's notice for what has no view of its own.
void showNotice(FrameState& f, std::string_view title, std::string_view id);
bool chatPanelVisible(const FrameState& f);

} // namespace zel
