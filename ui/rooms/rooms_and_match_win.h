// Rooms and random match in the main window: the match button and its
// results, fetching classmates for a new room or an invitation, the room
// dialog and its requests, and a removal from a room.
#pragma once

#include <windows.h>

#include <string>

#include "ui/frame/frame_state_win.h"
#include "ui/posted_records.h"

namespace zel {

void toggleMatch(FrameState& f);
// wParam 2: "/match" got no answer.
void onMatchState(FrameState& f, WPARAM wParam, bool matching);
void onMatched(FrameState& f, const std::string& peer);

// Starts the roster fetch for a new room, or for an invitation to `roomId`
// (whatever that id is: an invitation never turns into a new room).
void fetchCandidates(FrameState& f, bool invitation, const std::string& roomId);
void onRoomCandidates(FrameState& f, const CandidateList& list, bool invitation);
void onRoomKicked(FrameState& f, const std::wstring& roomName);

} // namespace zel
