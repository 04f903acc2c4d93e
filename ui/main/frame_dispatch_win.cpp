/*
 * Carries out what the main window does after row presses, server events and finished background
 * work. Requests go through runBackground with their own copies of the values they need, never
 * with FrameState, and come back as posted messages carrying a heap record that the matching
 * handler takes over with takeResult. Server events pass through routeEvent first, and results
 * such as a ban or a match are posted to the frame again instead of being handled inside the
 * event. FrameState holds the panels, the current section id and the row lists that decide what a
 * later press acts on.
 */
#include "ui/main/frame_dispatch_win.h"

#include "core/json.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "net/api.h"
#include "ui/background_win.h"
#include "ui/chat/attachment_rules.h"
#include "ui/chat/chat_panel_win.h"
#include "ui/main/event_route.h"
#include "ui/main/list_panel_win.h"
#include "ui/main/main_window_win.h"
#include "ui/main/messages.h"
#include "ui/main/posted_records.h"
#include "ui/main/replay_win.h"
#include "ui/main/room_dialog_win.h"
#include "ui/main/room_rules.h"
#include "ui/main/row_actions.h"
#include "ui/main/section_rows.h"
#include "ui/main/tray_win.h"
#include "ui/schedule/course_dialog_win.h"
#include "ui/schedule/course_rules.h"
#include "ui/schedule/screen_capture_win.h"

#include <commdlg.h>

#include <memory>

namespace zel {

namespace {

// First parameter of MSG_MATCH_STATE when "/match" got no answer.
constexpr WPARAM kMatchStateFailed = 2;

void showBalloon(const NOTIFYICONDATAW& icon, const std::wstring& title, const std::wstring& text) {
    // Working on a copy keeps the stored icon data free of the balloon's flag and texts.
    // NIM_MODIFY needs an icon that is already in the tray, so callers check trayIconAdded first.
    NOTIFYICONDATAW n = icon;
    n.uFlags = NIF_INFO;
    lstrcpynW(n.szInfoTitle, title.c_str(), 64); // 63 characters and the terminator
    lstrcpynW(n.szInfo, text.c_str(), 256);      // 255 characters and the terminator
    n.dwInfoFlags = NIIF_INFO;
    Shell_NotifyIconW(NIM_MODIFY, &n);
}

void setLabelText(HWND label, const std::wstring& text) {
    SetWindowTextW(label, text.c_str());
}

void messageBox(HWND owner, const std::wstring& text, const wchar_t* caption, UINT icon) {
    MessageBoxW(owner, text.c_str(), caption, MB_OK | icon);
}

// ---- timetable -------------------------------------------------------------

// Every timetable action: one POST, then MSG_TIMETABLE_DONE with "error".
void runTimetableRequest(HWND frame, TimetableRequest request) {
    runBackground(frame, std::move(request), [](HWND w, const TimetableRequest& r) {
        auto result = std::make_unique<ActionResult>();
        result->error = jsonString(apiPost(r.path, r.body), "error");
        // The flag is computed before the record is moved. Inside the postResult call the order in
        // which arguments are evaluated is not fixed, so the error could already be gone.
        WPARAM failed = result->error.empty() ? 0 : 1;
        postResult(w, MSG_TIMETABLE_DONE, failed, std::move(result));
    });
}

// The id of the initial course, not the dialog's result, chooses between adding and updating:
// NewCourse passes an empty Course and so ends in an add request. Leaving the dialog unconfirmed
// sends nothing.
void editCourse(FrameState& f, const Course& initial) {
    CourseDialogResult r = runCourseDialog(f.frame, initial);
    if (!r.confirmed) return;
    runTimetableRequest(f.frame, initial.courseId.empty() ? addCourseRequest(r.course)
                                                          : updateCourseRequest(r.course));
}

// True only for the OK button; Cancel, Escape and closing the box all count as a refusal.
bool confirm(HWND owner, const CourseConfirm& c) {
    UINT icon = c.warning ? MB_ICONWARNING : MB_ICONINFORMATION;
    return MessageBoxW(owner, toWide(c.text).c_str(), toWide(c.caption).c_str(),
                       MB_OKCANCEL | icon) == IDOK;
}

void uploadTimetablePictures(FrameState& f) {
    // The dialog structure only points at the filter and the buffer, so both must live until
    // GetOpenFileNameW has returned.
    std::wstring filter = fileDialogFilterText(timetablePictureFilters());
    // The buffer starts zeroed because the dialog reads its first character as a preset file name.
    // With several files chosen it holds the folder, then each name, separated by null characters,
    // for example "C:\pics", "a.png", "b.png"; a single choice is one full path.
    std::wstring buffer(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = f.frame;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = buffer.data();
    // The size is counted in characters, not bytes: 32768 here.
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT;
    if (!GetOpenFileNameW(&ofn)) return;
    std::vector<std::wstring> paths = chosenPicturePaths(buffer);
    // Reading and encoding happen on the worker.
    runBackground(f.frame, std::move(paths), [](HWND w, const std::vector<std::wstring>& files) {
        std::vector<std::string> urls;
        for (const std::wstring& p : files) {
            std::string bytes;
            // Files that cannot be read or are empty are left out and the rest still go: three
            // chosen files with one unreadable give a single request with two pictures.
            if (!readWholeFile(toUtf8(p), bytes) || bytes.empty()) continue;
            urls.push_back(makeDataUrl(imageMimeType(toUtf8(p)), bytes));
        }
        if (urls.empty()) return;
        TimetableRequest r = timetableUploadRequest(urls);
        auto result = std::make_unique<ActionResult>();
        result->error = jsonString(apiPost(r.path, r.body), "error");
        WPARAM failed = result->error.empty() ? 0 : 1;
        postResult(w, MSG_TIMETABLE_DONE, failed, std::move(result));
    });
}

void captureAndRecognise(FrameState& f) {
    runBackground(f.frame, 0, [](HWND w, int) {
        // The delay runs on the worker, so the window keeps handling messages while it lasts.
        Sleep(static_cast<DWORD>(kScreenshotDelayMs));
        auto result = std::make_unique<ActionResult>();
        std::string url = captureScreenJpeg();
        // A failed capture sends no request but reports through the same message as a failed
        // upload, so the receiver needs just one path for both.
        if (url.empty()) {
            result->error = std::string(kScreenshotFailedText);
            postResult(w, MSG_TIMETABLE_DONE, 1, std::move(result));
            return;
        }
        TimetableRequest r = timetableUploadRequest({url});
        result->error = jsonString(userPostResult(r.path, r.body).body, "error");
        WPARAM failed = result->error.empty() ? 0 : 1;
        postResult(w, MSG_TIMETABLE_DONE, failed, std::move(result));
    });
}

void clearTimetable(FrameState& f) {
    runBackground(f.frame, 0, [](HWND w, int) {
        // The body is just the token field.
        auto result = std::make_unique<ActionResult>();
        result->error = jsonString(userPostResult(clearTimetableRequest().path, "").body, "error");
        WPARAM failed = result->error.empty() ? 0 : 1;
        postResult(w, MSG_TIMETABLE_DONE, failed, std::move(result));
    });
}

// ---- rooms -----------------------------------------------------------------

void fetchCandidates(FrameState& f, const std::string& roomId) {
    // The name is read before the work is handed over, so the roster is parsed for the login that
    // asked, even if the session changes meanwhile.
    std::string me = sessionSnapshot().name;
    struct Capture {
        std::string roomId;
        std::string me;
    };
    runBackground(f.frame, Capture{roomId, me}, [](HWND w, const Capture& c) {
        auto list = std::make_unique<CandidateList>();
        list->roomId = c.roomId;
        list->candidates = parseRoomCandidates(apiGet(kRosterPath), c.me);
        // The room id decides which message answers: without one the list is for a new room, with
        // one it is for an invitation. The id travels with the list because the later invite
        // request needs it.
        UINT msg = c.roomId.empty() ? MSG_ROOM_CANDIDATES : MSG_INVITE_CANDIDATES;
        postResult(w, msg, 0, std::move(list));
    });
}

// Path and body are taken by value and moved into the capture, so callers may pass temporaries
// that are gone before the worker runs.
void postRoomRequest(HWND frame, std::string path, std::string body) {
    struct Capture {
        std::string path, body;
    };
    runBackground(frame, Capture{std::move(path), std::move(body)}, [](HWND w, const Capture& c) {
        auto result = std::make_unique<ActionResult>();
        result->error = jsonString(apiPost(c.path, c.body), "error");
        WPARAM failed = result->error.empty() ? 0 : 1;
        postResult(w, MSG_ROOM_DONE, failed, std::move(result));
    });
}

// ---- row commands ----------------------------------------------------------

void runRowCommand(FrameState& f, const RowAction& a, RowCommand command) {
    switch (command) {
    case RowCommand::OpenPrivateChat:
        openPrivateChat(f.frame, a.row.key);
        break;
    case RowCommand::OpenRoomChat:
        openRoomChat(f, a.row.key, a.row.line1);
        break;
    case RowCommand::NewRoom:
        fetchCandidates(f, "");
        break;
    case RowCommand::InviteMembers:
        fetchCandidates(f, a.row.key);
        break;
    case RowCommand::NewCourse:
        editCourse(f, Course{});
        break;
    case RowCommand::EditCourse:
        editCourse(f, courseFromRow(a.row));
        break;
    case RowCommand::MuteCourse:
    case RowCommand::UnmuteCourse:
        // One request serves both commands; its second argument is true for UnmuteCourse and false
        // for MuteCourse.
        runTimetableRequest(f.frame, toggleMuteRequest(courseFromRow(a.row).courseId,
                                                       command == RowCommand::UnmuteCourse));
        break;
    case RowCommand::DeleteCourse:
        // The request is built and sent only after the user agrees. Capturing and clearing below
        // follow the same order.
        if (confirm(f.frame, deleteCourseConfirm(a.row)))
            runTimetableRequest(f.frame, deleteCourseRequest(courseFromRow(a.row).courseId));
        break;
    case RowCommand::UploadTimetablePicture:
        uploadTimetablePictures(f);
        break;
    case RowCommand::CaptureTimetable:
        if (confirm(f.frame, captureScreenConfirm())) captureAndRecognise(f);
        break;
    case RowCommand::ClearTimetable:
        if (confirm(f.frame, clearTimetableConfirm())) clearTimetable(f);
        break;
    case RowCommand::PlayReplay:
        playReplay(f.frame, a.row, f.administrator);
        break;
    case RowCommand::DeleteReplay:
        deleteReplay(f.frame, a.row, f.administrator);
        break;
    case RowCommand::ComingLater:
        MessageBoxW(f.frame, L"该功能将在后续版本接入", L"泽澜墙", MB_OK);
        break;
    // A dismissed menu ends here as well, since RowCommand::None has no case of its own.
    default:
        // Administration commands arrive with the administration views.
        break;
    }
}

// Shows the menu at the mouse pointer and waits for a choice. Separators get no id, and the chosen
// id is translated back to a command through the same item list that filled the menu.
RowCommand chooseFromMenu(FrameState& f, const std::vector<RowMenuItem>& items) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return RowCommand::None;
    for (const RowMenuItem& item : items) {
        if (item.separator())
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(item.id), item.text.c_str());
    }
    POINT pt;
    GetCursorPos(&pt);
    // A popup menu whose owner is not in the foreground may stay open when the user clicks
    // elsewhere.
    SetForegroundWindow(f.frame);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND. A dismissed
    // menu returns 0, so an item with id 0 could not be told apart from no choice.
    int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, pt.x, pt.y, 0,
                                f.frame, nullptr);
    DestroyMenu(menu);
    return menuCommand(items, chosen);
}

} // namespace

// Creates the panel on first use and lays out the window so that it gets its place. Later calls
// return the stored handle without a new layout; if creation failed, the handle is still null and
// the next call tries again.
HWND ensureChatPanel(FrameState& f) {
    if (!f.chatPanel) {
        f.chatPanel = createChatPanel(f.frame);
        layoutMainWindow(f.frame);
    }
    return f.chatPanel;
}

HWND ensureListPanel(FrameState& f) {
    if (!f.listPanel) {
        f.listPanel = createListPanel(f.frame);
        layoutMainWindow(f.frame);
    }
    return f.listPanel;
}

// Leaves at most one of the content windows visible. Panels not created yet are null and skipped,
// and a null content hides them all. A new kind of panel must be added to this list, or it would
// stay on screen beside the next one.
void showContent(FrameState& f, HWND content) {
    for (HWND w : {f.noticeLabel, f.chatPanel, f.listPanel, f.localPanel, f.modelPanel, f.rdpPanel,
                   f.deviceRdpPanel})
        if (w && w != content) ShowWindow(w, SW_HIDE);
    if (content) ShowWindow(content, SW_SHOW);
}

// IsWindowVisible also looks at the parent windows, so this is false while the frame itself is
// hidden, even with a conversation open. A private message arriving then reloads the contacts
// instead of being appended and marked as read.
bool chatPanelVisible(const FrameState& f) {
    return f.chatPanel && IsWindowVisible(f.chatPanel);
}

// Returns at once; the rows arrive later with MSG_LIST_LOADED. The section id travels in the
// result so that onListLoaded can tell whether the list is still wanted.
void loadUserSection(HWND frame, const std::string& sectionId) {
    struct Capture {
        std::string id, me;
    };
    runBackground(frame, Capture{sectionId, sessionSnapshot().name}, [](HWND w, const Capture& c) {
        auto result = std::make_unique<ListLoadResult>(
            userSectionResult(c.id, apiGet(userSectionPath(c.id)), c.me));
        postResult(w, MSG_LIST_LOADED, 0, std::move(result));
    });
}

void openRoomChat(FrameState& f, const std::string& roomId, const std::wstring& title) {
    HWND panel = ensureChatPanel(f);
    showContent(f, panel);
    openRoom(panel, roomId);
    // From here on the id is "room", not "rooms", so a room list that arrives late no longer
    // matches and is dropped by onListLoaded instead of replacing the stored rows.
    f.currentId = "room";
    setLabelText(f.titleLabel, title);
    setLabelText(f.subtitleLabel, L"多人聊天");
}

void onListLoaded(FrameState& f, LPARAM lParam) {
    std::unique_ptr<ListLoadResult> r = takeResult<ListLoadResult>(lParam);
    if (!r) return;
    // This is a view into the record, so it stays valid only while r lives.
    const std::string_view id = r->sectionId;
    if (id.substr(0, 6) == "admin:") {
        f.adminRows = r->rows;
        f.currentId = std::string(id.substr(6));
    } else if (id == "contacts") {
        // Contacts are stored even when another section is on show; only the update of the visible
        // list is skipped.
        f.contactRows = r->rows;
        if (f.currentId != "contacts") return;
    } else {
        // A late list of another section (a room event while the timetable is
        // shown, say) must not take the place of the rows on show: presses
        // would then act on rows of the wrong kind.
        if (id != f.currentId) return;
        f.userRows = r->rows;
    }
    // The rows were copied into FrameState above, so they can be moved away now. Moving them
    // earlier would leave the stored list empty and presses without a row to act on.
    if (f.listPanel) setListRows(f.listPanel, std::move(r->rows));
}

// A press value of 1 is a right click and any other value a left click. If the answer is ShowMenu,
// the menu is run first and the command chosen there replaces it, so runRowCommand never receives
// ShowMenu from here.
void onRowAction(FrameState& f, int row, int press) {
    RowLists lists{f.contactRows, f.userRows, f.adminRows};
    RowAction a = rowAction(f.currentId, f.administrator, row,
                            press == 1 ? RowPress::Right : RowPress::Left, lists);
    RowCommand command = a.command;
    if (command == RowCommand::ShowMenu) command = chooseFromMenu(f, a.menu);
    runRowCommand(f, a, command);
}

void onServerEvent(FrameState& f, LPARAM lParam) {
    std::unique_ptr<std::string> text = takeResult<std::string>(lParam);
    if (!text) return;
    EventText e = splitEventText(*text);
    const std::string me = sessionSnapshot().name;
    const bool chatShown = chatPanelVisible(f);
    // Peer, room and name are kept in local strings because EventView only refers to them;
    // temporaries would be gone before routeEvent reads them. The event text has to stay alive as
    // well, since AppendChat uses e.data after routing.
    const std::string peer = f.chatPanel ? currentPeer(f.chatPanel) : std::string();
    const std::string room = f.chatPanel ? currentRoomId(f.chatPanel) : std::string();
    EventView view;
    view.chatVisible = chatShown;
    view.currentId = f.currentId;
    view.chatPeer = peer;
    view.chatRoomId = room;
    view.rdpPanel = f.rdpPanel != nullptr;
    view.me = me;
    EventDecision d = routeEvent(e.name, e.data, view);

    switch (d.action) {
    case EventAction::AppendChat:
        appendMessage(f.chatPanel, e.data);
        if (!d.markReadPeer.empty()) markRead(f.frame, d.markReadPeer);
        break;
    case EventAction::LoadSection:
        loadUserSection(f.frame, d.section);
        break;
    case EventAction::RepaintPeer:
        repaintIfPeer(f.chatPanel, d.peer);
        break;
    case EventAction::RefreshBlock:
        refreshBlockStatus(f.chatPanel);
        break;
    case EventAction::Matched:
        postResult(f.frame, MSG_MATCHED, 0, std::make_unique<std::string>(d.peer));
        break;
    case EventAction::MatchWaiting:
        // The byte in the record sets the matching flag, while the 1 beside it only has to differ
        // from kMatchStateFailed so that no warning appears.
        postResult(f.frame, MSG_MATCH_STATE, 1, std::make_unique<unsigned char>(1));
        break;
    case EventAction::RoomKicked:
        postResult(f.frame, MSG_ROOM_KICKED, 0, std::make_unique<std::wstring>(d.text));
        break;
    case EventAction::ClassRemind:
        postResult(f.frame, MSG_CLASS_REMIND, 0, std::make_unique<TextPair>(d.title, d.text));
        break;
    case EventAction::Banned:
        postResult(f.frame, MSG_BANNED, 0, std::make_unique<std::wstring>(d.text));
        break;
    case EventAction::RdpFrame:
    case EventAction::RdpStatus:
    case EventAction::RdpAuthResult:
        // The own remote desktop panel is not part of the frame yet: dropped.
    case EventAction::Ignore:
        break;
    }
}

// The pair holds the title first and the text second. Without a tray icon there is nothing to
// attach a balloon to, so the reminder becomes a modal box.
void onClassRemind(FrameState& f, LPARAM lParam) {
    std::unique_ptr<TextPair> p = takeResult<TextPair>(lParam);
    if (!p) return;
    if (f.trayIconAdded)
        showBalloon(f.trayIcon, p->first, p->second);
    else
        MessageBoxW(f.frame, p->second.c_str(), p->first.c_str(), MB_OK | MB_ICONINFORMATION);
}

void onRoomKicked(FrameState& f, LPARAM lParam) {
    std::unique_ptr<std::wstring> name = takeResult<std::wstring>(lParam);
    // A missing record does not stop the handler: the notice appears with an empty room name and
    // the section is still reset.
    std::wstring text = L"你已被移出房间「" + (name ? *name : std::wstring()) + L"」";
    messageBox(f.frame, text, L"泽澜墙", MB_ICONINFORMATION);
    showSection(f.frame, 0);
    loadUserSection(f.frame, "rooms");
}

void onBanned(FrameState& f, LPARAM lParam) {
    // The record is taken before the check so that a repeated ban message frees its reason as
    // well.
    std::unique_ptr<std::wstring> reason = takeResult<std::wstring>(lParam);
    if (f.loginEnding) return;
    // Set before the box opens, because the box keeps dispatching messages: a second ban arriving
    // meanwhile would otherwise open another box.
    f.loginEnding = true;
    messageBox(f.frame, reason && !reason->empty() ? *reason : L"账号已被管理员封禁", L"泽澜墙",
               MB_ICONWARNING);
    forgetCurrentAccount();
    DestroyWindow(f.frame);
}

void toggleMatch(FrameState& f) {
    // The worker gets the flag as it was at the press. f.matching itself changes only in
    // onMatchState, once the answer has come back to the window.
    runBackground(f.frame, f.matching, [](HWND w, bool wasMatching) {
        if (wasMatching) {
            apiPost(kCancelMatchPath, kMatchBody);
            postResult(w, MSG_MATCH_STATE, 0, std::make_unique<unsigned char>(0));
            return;
        }
        // This path starts with matching false, so an immediate match needs no state message and
        // goes straight to MSG_MATCHED. Waiting and failure both report through MSG_MATCH_STATE.
        MatchReply r = interpretMatchReply(userPostResult(kMatchPath, kMatchBody));
        if (r.kind == MatchReplyKind::Matched)
            postResult(w, MSG_MATCHED, 0, std::make_unique<std::string>(r.peer));
        else if (r.kind == MatchReplyKind::Waiting)
            postResult(w, MSG_MATCH_STATE, 1, std::make_unique<unsigned char>(1));
        else
            postResult(w, MSG_MATCH_STATE, kMatchStateFailed, std::make_unique<unsigned char>(0));
    });
}

void onMatchState(FrameState& f, WPARAM wParam, LPARAM lParam) {
    std::unique_ptr<unsigned char> state = takeResult<unsigned char>(lParam);
    // The record alone decides the flag, and a missing one counts as not matching. A waiting reply
    // brings 1 with byte 1 and turns it on; a failed one brings 2 with byte 0, turns it off and
    // shows the warning below.
    f.matching = state && *state != 0;
    SetWindowTextW(f.matchButton, toWide(matchButtonText(f.matching)).c_str());
    InvalidateRect(f.matchButton, nullptr, TRUE);
    // A "/match" that got no answer leaves the user out of the queue: say so.
    if (wParam == kMatchStateFailed)
        messageBox(f.frame, toWide(kMatchFailedText), toWide(kMatchCaption).c_str(),
                   MB_ICONWARNING);
}

void onMatched(FrameState& f, LPARAM lParam) {
    std::unique_ptr<std::string> peer = takeResult<std::string>(lParam);
    // The check matters for replies from toggleMatch, which posts the peer as it came; routeEvent
    // already drops matches without a name.
    if (peer && !peer->empty()) openPrivateChat(f.frame, *peer);
}

// Second half of fetchCandidates: the dialog opens only now that the roster is there. The
// invitation flag must agree with the list, because the room id is filled only for an invitation
// and is used only in that branch.
void onRoomCandidates(FrameState& f, LPARAM lParam, bool invitation) {
    std::unique_ptr<CandidateList> list = takeResult<CandidateList>(lParam);
    if (!list) return;
    RoomDialogResult r = runRoomDialog(f.frame, list->candidates, invitation);
    if (!r.confirmed) return;
    if (invitation)
        postRoomRequest(f.frame, std::string(kRoomInvitePath),
                        roomInviteBody(list->roomId, r.members));
    else
        postRoomRequest(f.frame, std::string(kRoomCreatePath), roomCreateBody(r.name, r.members));
}

} // namespace zel
