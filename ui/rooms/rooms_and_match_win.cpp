#include "ui/rooms/rooms_and_match_win.h"

#include "core/json.h"
#include "core/text.h"
#include "net/api.h"
#include "ui/background_win.h"
#include "ui/command_answer.h"
#include "ui/lists/lists_and_chats_win.h"
#include "ui/post_win.h"
#include "ui/rooms/room_dialog_win.h"
#include "ui/rooms/room_rules.h"

#include <functional>

namespace zel {

namespace {

// First parameter of MsgMatchState when "/match" got no answer.
constexpr WPARAM kMatchStateFailed = 2;

// A room created or members invited; after a failure `again` brings the
// dialog back as it was filled in.
void postRoomRequest(HWND frame, std::string path, std::string body, std::function<void()> again) {
    struct Capture {
        std::string path, body;
        std::function<void()> again;
    };
    runBackground(frame, Capture{std::move(path), std::move(body), std::move(again)},
                  [](HWND w, const Capture& c) {
                      const CommandAnswer answer =
                          readCommandAnswer(userPostResult(c.path, c.body));
                      post<MsgRoomDone>(w, answer.done ? 0 : 1, actionResultOf(answer, c.again));
                  });
}

// The room dialog (filled as before when `filled` is given), then its request.
void runRoomCommand(FrameState& f, const CandidateList& list, bool invitation,
                    const RoomDialogResult* filled) {
    const HWND frame = f.frame;
    FrameWatch watch(f);
    RoomDialogResult r = runRoomDialog(frame, list.candidates, invitation, filled);
    if (!watch.frame() || !r.confirmed) return;
    auto again = [frame, list, invitation, r] {
        if (FrameState* live = frameStateOf(frame)) runRoomCommand(*live, list, invitation, &r);
    };
    if (invitation)
        postRoomRequest(frame, std::string(kRoomInvitePath), roomInviteBody(list.roomId, r.members),
                        std::move(again));
    else
        postRoomRequest(frame, std::string(kRoomCreatePath), roomCreateBody(r.name, r.members),
                        std::move(again));
}

} // namespace

void toggleMatch(FrameState& f) {
    // The worker gets the current flag by value and does not touch the frame's state; `matching`
    // changes later, in onMatchState.
    runBackground(f.frame, f.matching, [](HWND w, bool wasMatching) {
        if (wasMatching) {
            apiPost(kCancelMatchPath, kMatchBody);
            post<MsgMatchState>(w, 0, false);
            return;
        }
        // The full HttpResult is needed here, since interpretMatchReply tells a failure from
        // waiting by the status and completeness.
        MatchReply r = interpretMatchReply(userPostResult(kMatchPath, kMatchBody));
        if (r.kind == MatchReplyKind::Matched)
            post<MsgMatched>(w, 0, r.peer);
        else if (r.kind == MatchReplyKind::Waiting)
            post<MsgMatchState>(w, 1, true);
        else
            post<MsgMatchState>(w, kMatchStateFailed, false);
    });
}

void onMatchState(FrameState& f, WPARAM wParam, bool matching) {
    // State and button are updated before the warning below, as the frame may end while that box
    // is open; nothing uses `f` after it.
    f.matching = matching;
    SetWindowTextW(f.matchButton, toWide(matchButtonText(f.matching)).c_str());
    InvalidateRect(f.matchButton, nullptr, TRUE);
    // A "/match" that got no answer leaves the user out of the queue: say so,
    // unless the answer was a 401 or 403, whose end of the login says enough.
    FrameState* alive = &f;
    if (wParam == kMatchStateFailed && !authExpired.load() && !authBanned.load())
        frameMessageBox(alive, toWide(kMatchFailedText), toWide(kMatchCaption),
                        MB_OK | MB_ICONWARNING);
}

void onMatched(FrameState& f, const std::string& peer) {
    if (!peer.empty()) openPrivateChat(f.frame, peer);
}

void fetchCandidates(FrameState& f, bool invitation, const std::string& roomId) {
    struct Capture {
        bool invitation;
        std::string roomId;
        std::string me;
    };
    // The user's name is read now, before the worker starts, and travels with the request to leave
    // the user out of the list.
    runBackground(f.frame, Capture{invitation, roomId, sessionSnapshot().name},
                  [](HWND w, const Capture& c) {
                      CandidateList list;
                      // The room id travels with the list, so onRoomCandidates knows which room to
                      // invite into.
                      list.roomId = c.roomId;
                      list.candidates = parseRoomCandidates(apiGet(kRosterPath), c.me);
                      if (c.invitation)
                          post<MsgInviteCandidates>(w, 0, std::move(list));
                      else
                          post<MsgRoomCandidates>(w, 0, std::move(list));
                  });
}

void onRoomCandidates(FrameState& f, const CandidateList& list, bool invitation) {
    runRoomCommand(f, list, invitation, nullptr);
}

void onRoomKicked(FrameState& f, const std::wstring& roomName) {
    // frameMessageBox clears this pointer if the frame ends, so the code after the box goes
    // through `live` and not `f`.
    FrameState* live = &f;
    frameMessageBox(live, L"你已被移出房间「" + roomName + L"」", L"泽澜墙",
                    MB_OK | MB_ICONINFORMATION);
    if (!live) return; // the frame ended while the box was open
    // The shell shows the first section (the group chat), as for a click in the navigation.
    SendMessageW(live->frame, MsgShowSection::id, 0, 0);
    // SendMessageW returns only after the section switch has been handled, so the rooms are
    // reloaded after it.
    loadUserSection(live->frame, "rooms");
}

} // namespace zel
