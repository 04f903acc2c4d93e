#include "ui/lists/lists_and_chats_win.h"

#include "core/json_writer.h"
#include "core/text.h"
#include "net/api.h"
#include "ui/admin/admin_lists_win.h"
#include "ui/background_win.h"
#include "ui/chat/chat_panel_win.h"
#include "ui/lists/action_results.h"
#include "ui/lists/list_panel_win.h"
#include "ui/lists/section_rows.h"
#include "ui/post_win.h"

namespace zel {

void loadUserSection(HWND frame, const std::string& sectionId) {
    struct Capture {
        std::string id, me;
    };
    runBackground(frame, Capture{sectionId, sessionSnapshot().name}, [](HWND w, const Capture& c) {
        post<MsgListLoaded>(w, 0, userSectionResult(c.id, apiGet(userSectionPath(c.id)), c.me));
    });
}

void loadSection(HWND frame, bool adminList, const std::string& sectionId) {
    if (adminList)
        loadAdminSection(frame, sectionId);
    else
        loadUserSection(frame, sectionId);
}

namespace {

// The list panel is the view on show (its own visibility, whatever the frame's).
bool listOnShow(const FrameState& f) {
    HWND list = listPanelOf(f);
    return list && (GetWindowLongPtrW(list, GWL_STYLE) & WS_VISIBLE) != 0;
}

} // namespace

void onListLoaded(FrameState& f, ListLoadResult r) {
    const std::string_view id = r.sectionId;
    if (id.substr(0, 6) == "admin:") {
        // Only the rows of the section on show, while the list shows it: a
        // late answer for a section left meanwhile would put its rows under
        // another section's title (a press then acting on a row of the wrong
        // kind), or relabel a section shown by another view.
        if (id.substr(6) != f.currentId || !listOnShow(f)) return;
        f.adminRows = r.rows;
    } else if (id == "contacts") {
        f.contactRows = r.rows;
        if (f.currentId != "contacts") return;
    } else {
        // A late list of another section (a room event while the timetable is
        // shown, say) must not take the place of the rows on show: presses
        // would then act on rows of the wrong kind.
        if (id != f.currentId) return;
        f.userRows = r.rows;
    }
    if (HWND list = listPanelOf(f)) setListRows(list, std::move(r.rows));
}

void openPrivateChat(HWND frame, const std::string& peer) {
    FrameState* f = frameStateOf(frame);
    if (!f || peer.empty()) return;
    ContentView* chat = ensureView(*f, SectionView::GroupChat);
    if (!chat) return;
    showContent(*f, chat->window());
    openPrivate(chat->window(), peer);
    f->currentId = "p2p";
    setHeader(*f, toWide(peer), L"私聊");
    conversationShown(*f, {"p2p", peer, ""});
    markRead(frame, peer);
}

void openRoomChat(FrameState& f, const std::string& roomId, const std::wstring& title) {
    ContentView* chat = ensureView(f, SectionView::GroupChat);
    if (!chat) return;
    showContent(f, chat->window());
    openRoom(chat->window(), roomId, title);
    f.currentId = "room";
    setHeader(f, title, L"多人聊天");
    conversationShown(f, {"room", "", roomId});
}

void markRead(HWND frame, const std::string& peer) {
    if (peer.empty()) return;
    runBackground(frame, JsonObject().str("from", peer).text(),
                  [](HWND, const std::string& body) { apiPost("/read", body); });
}

void onActionResult(FrameState& f, unsigned message, bool failed, const ActionResult& result) {
    std::optional<ActionHandling> how = actionHandlingFor(message, f.administrator);
    if (!how) return;
    if (failed) {
        FrameState* alive = &f;
        frameMessageBox(alive, toWide(result.error), toWide(how->caption), MB_OK | MB_ICONWARNING);
        return;
    }
    loadSection(f.frame, how->adminList, std::string(how->sectionId));
}

} // namespace zel
