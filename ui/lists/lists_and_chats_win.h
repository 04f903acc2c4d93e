// Lists and chats of the main window: loading the list sections, taking
// their rows, opening private and room conversations, read marks, and the
// reload or warning after a record action.
#pragma once

#include <windows.h>

#include <string>

#include "ui/frame/frame_state_win.h"

namespace zel {

// Starts the background load of a user section; the rows arrive as MsgListLoaded.
void loadUserSection(HWND frame, const std::string& sectionId);
// Reloads a list section through the user or the administrator loader.
void loadSection(HWND frame, bool adminList, const std::string& sectionId);
void onListLoaded(FrameState& f, ListLoadResult result);

void openPrivateChat(HWND frame, const std::string& peer);
void openRoomChat(FrameState& f, const std::string& roomId, const std::wstring& title);
void markRead(HWND frame, const std::string& peer);

// MsgRosterDone, MsgTimetableDone, MsgRoomDone, MsgLiveDone, MsgOnlineDone.
void onActionResult(FrameState& f, unsigned message, bool failed, const ActionResult& result);

} // namespace zel
