// Rules of the random match and of the room dialog: the match button's
// texts and colours, the reading of "/match" replies and match events, the
// roster's candidate list, the create and invite bodies, and the room
// dialog's layout with its scrolling candidate area. Pure functions; the
// dialog window and the requests belong to the caller.
//
// Request bodies here carry no token: apiPost / addTokenField append it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/http.h"
#include "ui/posted_records.h"

namespace zel {

// ---- Random match ---------------------------------------------------------

inline constexpr std::string_view kMatchPath = "/match";
inline constexpr std::string_view kCancelMatchPath = "/cancel-match";
inline constexpr std::string_view kMatchBody = "{}"; // both requests

// "取消匹配" while waiting in the queue, "随机匹配" otherwise.
std::string matchButtonText(bool matching);

struct MatchRgb {
    std::uint8_t r, g, b;
};
// Fill of the owner-drawn match button.
MatchRgb matchButtonFill(bool matching, bool pressed);

enum class MatchReplyKind {
    Matched, // paired at once: open the private chat with `peer`
    Waiting, // queued: matching becomes true
    Failed,  // no answer: matching stays false, `kMatchFailedText` is shown
};

struct MatchReply {
    MatchReplyKind kind = MatchReplyKind::Failed;
    std::string peer;
};

// Reading of the "/match" exchange: a "matched" object with a non-empty
// "name" pairs at once; any other answered reply means waiting. An exchange
// without an answer (no status 200, body cut short) is a failure, not a wait.
MatchReply interpretMatchReply(const HttpResult& r);
inline constexpr std::string_view kMatchFailedText = "随机匹配失败，请稍后再试";
inline constexpr std::string_view kMatchCaption = "随机匹配";

// Peer of a "matched" event: "name" inside its "peer" object ("" = ignore).
std::string matchedEventPeer(std::string_view data);

// ---- Candidates -------------------------------------------------------------

// Candidates travel in the posted records (Candidate, CandidateList) that
// MSG_ROOM_CANDIDATES and MSG_INVITE_CANDIDATES carry.

inline constexpr std::string_view kRosterPath = "/roster";

// Roster reply -> candidates in the roster's order, without entries whose
// name is empty or equals the signed-in user's own name.
std::vector<Candidate> parseRoomCandidates(std::string_view reply, std::string_view selfName);

// Check box text: the name, then "  ·  " and the major when there is one.
std::string roomCandidateLabel(const Candidate& c);

// ---- Requests ---------------------------------------------------------------

// ["a","b"] with each member escaped; "[]" when empty.
std::string roomMembersArray(const std::vector<std::string>& members);
// {"name":…,"members":[…]}
std::string roomCreateBody(std::string_view name, const std::vector<std::string>& members);
// {"roomId":…,"members":[…]}
std::string roomInviteBody(std::string_view roomId, const std::vector<std::string>& members);
inline constexpr std::string_view kRoomCreatePath = "/room/create";
inline constexpr std::string_view kRoomInvitePath = "/room/invite";

// Members chosen in the dialog: the checked candidates' names in list order,
// then "AI" when the robot box is checked. `checked` parallels `candidates`
// (missing entries count as unchecked).
std::vector<std::string> roomDialogMembers(const std::vector<Candidate>& candidates,
                                           const std::vector<bool>& checked, bool robotChecked);

// ---- Room dialog ------------------------------------------------------------

inline constexpr int kRoomDlgWidth = 360; // 96-DPI units
inline constexpr int kRoomDlgHeight = 480;

inline constexpr int kRoomNameLabelId = 500;
inline constexpr int kRoomNameEditId = 101;
inline constexpr int kRoomHintLabelId = 501;
inline constexpr int kRoomRobotBoxId = 300;
inline constexpr int kRoomOkButtonId = 102;
inline constexpr int kRoomCancelButtonId = 103;
inline constexpr int kRoomScrollBarId = 104; // the candidates' scroll bar, in their area

// Id of candidate box i: 200 + i for the first hundred; from the hundred and
// first on, 1000 + i, so that no candidate shares the robot box's 300.
int roomCandidateBoxId(int index);

std::string roomDialogTitle(bool invitation); // "邀请成员" / "新建房间"
std::string roomDialogHintText(bool invitation);

// OK pressed: "请填写房间名称" when creating with an empty name (no
// trimming), else "" (an invitation needs no name).
std::string roomDialogError(bool invitation, std::string_view name);
inline constexpr std::string_view kRoomDialogErrorCaption = "新建房间";
inline constexpr std::string_view kRoomCaption = "房间";

enum class RoomDlgControlKind { Label, NameEdit, OkButton, CancelButton };

struct RoomDlgControl {
    int id;
    RoomDlgControlKind kind;
    int x, y, width, height; // client area, 96-DPI units
    std::string text;
    bool smallFont; // smallFont, else bodyFont
    bool visible;
};

// The controls outside the candidate area: name label, name edit (both
// hidden in invitation mode), hint label, OK, Cancel.
std::vector<RoomDlgControl> roomDialogFixedControls(bool invitation);

// The scrolling area holding the candidate boxes and the robot box. Its top
// is where the first box sits (y0), its bottom stays clear of the buttons.
// Boxes are placed in area coordinates at (0, 30 × i − offset, 300, 26); the
// robot box is box n. Offsets are in 96-DPI units.
struct RoomCandidateArea {
    int x, y, width, height; // client area, 96-DPI units (includes the scroll bar)
    int contentHeight;       // 30 × n + 26 for n candidates and the robot box
    int maxOffset;           // largest scroll offset; 0 when everything fits
};

inline constexpr int kRoomBoxPitch = 30;
inline constexpr int kRoomBoxWidth = 300;
inline constexpr int kRoomBoxHeight = 26;

RoomCandidateArea roomCandidateArea(bool invitation, int candidateCount);

// Top of box i (the robot box is i = candidateCount) in area coordinates.
int roomBoxTop(int index, int offset);

// Boxes at least partly inside the view for an offset: [first, last], or
// first > last when none (only with an empty area).
struct RoomVisibleBoxes {
    int first;
    int last;
};
RoomVisibleBoxes roomVisibleBoxes(const RoomCandidateArea& area, int offset, int candidateCount);

} // namespace zel
