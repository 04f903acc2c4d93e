#include "ui/main/event_dispatch_win.h"

#include "core/settings_store.h"
#include "ui/chat/chat_panel_win.h"
#include "ui/lists/lists_and_chats_win.h"
#include "ui/main/event_route.h"
#include "ui/main/shell_win.h"
#include "ui/main/tray_win.h"
#include "ui/post_win.h"
#include "ui/rdp/rdp_panel_win.h"

#include <utility>

namespace zel {

namespace {

// A private or room message the user does not see arrive raises a balloon.
void balloonForMessage(FrameState& f, const EventText& e, const EventView& view) {
    // A click on the last balloon opens nothing once its conversation is gone.
    if (f.balloonTarget && balloonConversationGone(*f.balloonTarget, e.name, e.data))
        f.balloonTarget.reset();
    BalloonView b;
    b.trayIcon = f.trayIconAdded;
    b.foreground = GetForegroundWindow() == f.frame;
    b.chatVisible = view.chatVisible;
    b.chatPeer = view.chatPeer;
    b.chatRoomId = view.chatRoomId;
    b.me = view.me;
    std::optional<MessageBalloon> balloon = messageBalloon(e.name, e.data, b);
    if (!balloon) return;
    const std::string pace = (balloon->room ? "room:" : "p2p:") + balloon->conversation;
    if (!f.balloonPace.due(pace, GetTickCount64())) return;
    showTrayBalloon(f.trayIcon, balloon->title, balloon->text);
    f.balloonTarget = std::move(balloon);
}

// A message for a conversation not on show counts as unread for it; a
// removal from a room drops that room's count.
void countUnread(FrameState& f, const EventText& e, const EventView& view) {
    UnreadView u;
    u.chatVisible = view.chatVisible;
    u.currentId = view.currentId;
    u.chatPeer = view.chatPeer;
    u.chatRoomId = view.chatRoomId;
    u.me = view.me;
    const UnreadChange change = unreadChangeFor(e.name, e.data, u);
    bool changed = false;
    if (change.kind == UnreadChange::Kind::Arrive) {
        f.unread.arrive(change.key);
        changed = true;
    } else if (change.kind == UnreadChange::Kind::Drop) {
        changed = f.unread.clear(change.key);
    }
    if (changed && f.unreadChanged) f.unreadChanged(f);
}

} // namespace

void onServerEvent(FrameState& f, const std::string& text) {
    const EventText e = splitEventText(text);
    const std::string me = sessionSnapshot().name;
    HWND chat = chatPanelOf(f);
    const std::string peer = chat ? currentPeer(chat) : std::string();
    const std::string room = chat ? currentRoomId(chat) : std::string();
    EventView view;
    view.chatVisible = chatPanelVisible(f);
    view.currentId = f.currentId;
    view.chatPeer = peer;
    view.chatRoomId = room;
    view.rdpPanel = viewWindow(f, SectionView::OwnRemoteDesktop) != nullptr;
    view.me = me;
    EventDecision d = routeEvent(e.name, e.data, view);
    balloonForMessage(f, e, view);
    countUnread(f, e, view);

    switch (d.action) {
    case EventAction::AppendChat:
        appendMessage(chat, e.data);
        if (!d.markReadPeer.empty()) markRead(f.frame, d.markReadPeer);
        break;
    case EventAction::LoadSection:
        loadUserSection(f.frame, d.section);
        break;
    case EventAction::RepaintPeer:
        repaintIfPeer(chat, d.peer);
        break;
    case EventAction::RefreshBlock:
        refreshBlockStatus(chat);
        break;
    // These are handled after this handler has returned, as their own messages.
    case EventAction::Matched:
        post<MsgMatched>(f.frame, 0, d.peer);
        break;
    case EventAction::MatchWaiting:
        post<MsgMatchState>(f.frame, 1, true);
        break;
    case EventAction::RoomKicked:
        post<MsgRoomKicked>(f.frame, 0, d.text);
        break;
    case EventAction::ClassRemind:
        post<MsgClassRemind>(f.frame, 0, TextPair{d.title, d.text});
        break;
    case EventAction::Banned:
        post<MsgBanned>(f.frame, 0, d.text);
        break;
    // The own remote desktop panel exists (the route checked it).
    case EventAction::RdpFrame:
        applyRdpFrame(viewWindow(f, SectionView::OwnRemoteDesktop), std::move(d.rdpData),
                      d.rdpWidth, d.rdpHeight);
        break;
    case EventAction::RdpStatus:
        applyRdpStatus(viewWindow(f, SectionView::OwnRemoteDesktop), d.rdpOnline, d.rdpAuthed);
        break;
    case EventAction::RdpAuthResult:
        applyRdpAuthResult(viewWindow(f, SectionView::OwnRemoteDesktop), d.rdpOk, d.rdpReason);
        break;
    case EventAction::Ignore:
        break;
    }
}

void onClassRemind(FrameState& f, const TextPair& reminder) {
    if (f.trayIconAdded) {
        f.balloonTarget.reset(); // a click on a reminder opens no conversation
        showTrayBalloon(f.trayIcon, reminder.title, reminder.text);
        return;
    }
    FrameState* live = &f;
    frameMessageBox(live, reminder.text, reminder.title, MB_OK | MB_ICONINFORMATION);
}

void onBanned(FrameState& f, const std::wstring& reason) {
    if (f.loginEnding) return;
    f.loginEnding = true;
    FrameWatch watch(f);
    FrameState* live = &f;
    frameMessageBox(live, reason.empty() ? L"账号已被管理员封禁" : reason, L"泽澜墙",
                    MB_OK | MB_ICONWARNING);
    // The banned login is forgotten even when the frame was closed while the
    // box was open, but never a second saved login.
    forgetLogin(watch.life());
    if (live) DestroyWindow(live->frame);
}

} // namespace zel
