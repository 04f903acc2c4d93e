/*
 * Turns server replies into small records, chosen members into JSON bodies, and a candidate count
 * into dialog positions. The order of the parsed roster carries through: a candidate's index gives
 * its box id and its box's place, and selects its entry in the checked flags. The layout functions
 * share one pitch and one box height, so the content height, the box tops and the visible range
 * agree only while they all use those constants.
 */
#include "ui/rooms/room_rules.h"

#include "core/json.h"
#include "core/json_writer.h"

#include <algorithm>

namespace zel {

namespace {

// Leaves 4 units below the hint label, which ends at 18 + 22 = 40 for an invitation and at 76 + 22
// = 98 otherwise. Moving the hint means changing these values too.
int candidateTop(bool invitation) {
    return invitation ? 44 : 102;
}

// 480 - 52 = 428; the buttons are 36 high, which leaves 16 units below them.
constexpr int kButtonTop = kRoomDlgHeight - 52;
constexpr int kAreaGapAboveButtons = 10;
constexpr int kScrollBarAllowance = 20;

} // namespace

std::string matchButtonText(bool matching) {
    return matching ? "取消匹配" : "随机匹配";
}

MatchRgb matchButtonFill(bool matching, bool pressed) {
    // While matching, the pressed state makes no difference to the fill.
    if (matching) return {42, 42, 42};
    return pressed ? MatchRgb{29, 78, 181} : MatchRgb{37, 99, 235};
}

MatchReply interpretMatchReply(const HttpResult& r) {
    MatchReply out;
    if (r.status != 200 || !r.complete) return out; // Failed
    out.peer = jsonString(jsonObjectText(r.body, "matched"), "name");
    out.kind = out.peer.empty() ? MatchReplyKind::Waiting : MatchReplyKind::Matched;
    return out;
}

std::string matchedEventPeer(std::string_view data) {
    return jsonString(jsonObjectText(data, "peer"), "name");
}

std::vector<Candidate> parseRoomCandidates(std::string_view reply, std::string_view selfName) {
    std::vector<Candidate> out;
    // Kept in a named string because the item views refer to its text; a temporary inside the loop
    // header could be gone before the first item is read.
    std::string list = jsonArrayText(reply, "list");
    for (std::string_view item : jsonArrayItemViews(list)) {
        std::string name = jsonString(item, "name");
        if (name.empty() || name == selfName) continue;
        out.push_back({std::move(name), jsonString(item, "major")});
    }
    return out;
}

std::string roomCandidateLabel(const Candidate& c) {
    if (c.major.empty()) return c.name;
    // The two bytes are the UTF-8 form of the middle dot. The space after them also ends the hex
    // escape, which would otherwise take in a following hex digit.
    return c.name + "  \xC2\xB7  " + c.major;
}

std::string roomMembersArray(const std::vector<std::string>& members) {
    JsonArray out;
    for (const std::string& m : members)
        out.str(m);
    return out.text();
}

std::string roomCreateBody(std::string_view name, const std::vector<std::string>& members) {
    // The members are already JSON text, so they go in raw; str would turn the whole array into
    // one quoted string.
    return JsonObject().str("name", name).raw("members", roomMembersArray(members)).text();
}

std::string roomInviteBody(std::string_view roomId, const std::vector<std::string>& members) {
    return JsonObject().str("roomId", roomId).raw("members", roomMembersArray(members)).text();
}

std::vector<std::string> roomDialogMembers(const std::vector<Candidate>& candidates,
                                           const std::vector<bool>& checked, bool robotChecked) {
    std::vector<std::string> out;
    // Stops at the shorter list: two candidates with the single flag true give only the first
    // name.
    for (std::size_t i = 0; i < candidates.size() && i < checked.size(); ++i)
        if (checked[i]) out.push_back(candidates[i].name);
    if (robotChecked) out.emplace_back("AI");
    return out;
}

int roomCandidateBoxId(int index) {
    // Index 99 gives 299 and index 100 gives 1100. The jump also keeps long rosters clear of the
    // label ids from 500 on.
    return index < 100 ? 200 + index : 1000 + index;
}

std::string roomDialogTitle(bool invitation) {
    return invitation ? "邀请成员" : "新建房间";
}

std::string roomDialogHintText(bool invitation) {
    return invitation ? "勾选要加入房间的同学（可勾选 AI 开启机器人）"
                      : "勾选房间成员（可勾选 AI 开启机器人）";
}

std::string roomDialogError(bool invitation, std::string_view name) {
    return !invitation && name.empty() ? "请填写房间名称" : "";
}

std::vector<RoomDlgControl> roomDialogFixedControls(bool invitation) {
    const bool create = !invitation;
    // Hidden controls are still listed, with visible false, so the dialog creates the same set in
    // both modes.
    return {
        {kRoomNameLabelId, RoomDlgControlKind::Label, 20, 14, 300, 22, "房间名称", true, create},
        {kRoomNameEditId, RoomDlgControlKind::NameEdit, 20, 38, 300, 28, "", false, create},
        // 320 wide: the invitation's hint is longer than 300 in the small font.
        {kRoomHintLabelId, RoomDlgControlKind::Label, 20, invitation ? 18 : 76, 320, 22,
         roomDialogHintText(invitation), true, true},
        {kRoomOkButtonId, RoomDlgControlKind::OkButton, 20, kButtonTop, 150, 36, "确定", false,
         true},
        {kRoomCancelButtonId, RoomDlgControlKind::CancelButton, 190, kButtonTop, 150, 36, "取消",
         false, true},
    };
}

RoomCandidateArea roomCandidateArea(bool invitation, int candidateCount) {
    RoomCandidateArea a;
    a.x = 20;
    a.y = candidateTop(invitation);
    a.width = kRoomBoxWidth + kScrollBarAllowance;
    // 428 - 10 - 102 = 316 when creating, 428 - 10 - 44 = 374 for an invitation. Ten candidates
    // need 30 × 10 + 26 = 326, so they scroll by up to 10 in the first case and not at all in the
    // second.
    a.height = kButtonTop - kAreaGapAboveButtons - a.y;
    a.contentHeight = kRoomBoxPitch * std::max(candidateCount, 0) + kRoomBoxHeight;
    a.maxOffset = std::max(0, a.contentHeight - a.height);
    return a;
}

// Both terms must be in the same units. The dialog window passes offset 0 and subtracts its own
// device-pixel offset after scaling.
int roomBoxTop(int index, int offset) {
    return kRoomBoxPitch * index - offset;
}

RoomVisibleBoxes roomVisibleBoxes(const RoomCandidateArea& area, int offset, int candidateCount) {
    const int lastBox = std::max(candidateCount, 0); // the robot box
    if (area.height <= 0) return {1, 0};
    // Box 0 covers 0 to 25, so offset 25 still shows it and offset 26 starts at box 1, although 26
    // to 29 is only the gap. Below 26 the division would round towards zero and wrongly give 1,
    // hence the separate case.
    const int first = offset >= kRoomBoxHeight ? (offset - kRoomBoxHeight) / kRoomBoxPitch + 1 : 0;
    // Uses the last unit inside the view: with height 316 and offset 0, 315 / 30 = 10, the box
    // whose top is at 300. The result is capped at the robot box.
    const int last = std::min(lastBox, (offset + area.height - 1) / kRoomBoxPitch);
    return {first, last};
}

} // namespace zel
