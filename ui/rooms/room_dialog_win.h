// The room dialog (class ZelRoomDlg): a new room's name and members, or the
// members to invite into a room. The candidate boxes and the robot box sit in
// a scrolling area (scroll bar and mouse wheel), so every one can be reached
// however long the roster is. Modal: the owner is disabled while it is open.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ui/posted_records.h"

namespace zel {

// The scrolling area holding the check boxes (a child of the dialog); the
// boxes are its children, with the ids of room_rules. Its vertical scroll
// position is the offset in 96-DPI units.
inline constexpr int kRoomCandidateAreaId = 502;

struct RoomDialogResult {
    bool confirmed = false;
    std::string name;                 // UTF-8; "" for an invitation
    std::vector<std::string> members; // checked names in list order, then "AI"
};

// Shows the dialog over `owner` and returns when it is closed. A quit
// message ends it unconfirmed and is posted again for the caller's loop.
// With `filled`, it opens with that name and those members checked (what was
// typed before a request that failed); otherwise empty.
RoomDialogResult runRoomDialog(HWND owner, const std::vector<Candidate>& candidates,
                               bool invitation, const RoomDialogResult* filled = nullptr);

} // namespace zel
