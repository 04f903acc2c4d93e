// What the main window does with server events, loaded lists, presses in the
// list panel and the follow-up messages of its features. The frame's window
// procedure hands these messages here; everything runs on the UI thread.
#pragma once

#include <windows.h>

#include <string>

#include "ui/main/frame_state_win.h"
#include "ui/list_row.h"

namespace zel {

// Content panels, created on first use and laid out by the frame.
HWND ensureChatPanel(FrameState& f);
HWND ensureListPanel(FrameState& f);
// Shows one content window and hides the others (and the notice).
void showContent(FrameState& f, HWND content);
bool chatPanelVisible(const FrameState& f);

// Starts the background load of a user section; the rows arrive as MSG_LIST_LOADED.
void loadUserSection(HWND frame, const std::string& sectionId);
// Opens the chat panel on a room conversation titled `title`.
void openRoomChat(FrameState& f, const std::string& roomId, const std::wstring& title);

// Message handlers. Each takes ownership of the record its message carries.
void onListLoaded(FrameState& f, LPARAM lParam);
void onRowAction(FrameState& f, int row, int press);
void onServerEvent(FrameState& f, LPARAM lParam);
void onClassRemind(FrameState& f, LPARAM lParam);
void onRoomKicked(FrameState& f, LPARAM lParam);
void onBanned(FrameState& f, LPARAM lParam);
void onMatchState(FrameState& f, WPARAM wParam, LPARAM lParam);
void onMatched(FrameState& f, LPARAM lParam);
void onRoomCandidates(FrameState& f, LPARAM lParam, bool invitation);

// The match button.
void toggleMatch(FrameState& f);

} // namespace zel
