#include "ui/main/event_route.h"

#include "core/json.h"
#include "core/text.h"
#include "ui/chat/chat_message.h"

namespace zel {

EventText splitEventText(std::string_view text) {
    std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) return {text, {}};
    // Only the first line feed separates, so later ones stay in the data: "a\nb\nc" gives the name
    // "a" and the data "b\nc".
    return {text.substr(0, lf), text.substr(lf + 1)};
}

std::string messageConversation(std::string_view data, std::string_view me) {
    std::string sender = messageSender(data);
    std::string other = sender == me ? jsonString(data, "to") : sender;
    // An own message without a recipient falls back to the sender, so the result is empty only
    // when the sender is empty as well.
    if (other.empty()) other = sender;
    return other;
}

int32_t reminderMinutes(std::string_view text) {
    std::size_t p = 0;
    while (p < text.size() &&
           (text[p] == ' ' || text[p] == '\t' || text[p] == '\r' || text[p] == '\n'))
        ++p;
    return parseInt32Prefix(text.substr(p));
}

ClassReminder classReminder(std::string_view data) {
    int32_t minutes = reminderMinutes(jsonString(data, "minutes"));
    // Zero still counts as a number of minutes: "15" gives "还有 15 分钟上课" and "0" gives "还有 0 分钟上课",
    // while a negative value selects the plain heading.
    std::string head =
        minutes < 0 ? std::string("课前提醒") : "还有 " + std::to_string(minutes) + " 分钟上课";

    std::string place = jsonString(data, "place");
    const std::string parts[] = {jsonString(data, "start"), jsonString(data, "title"),
                                 place.empty() ? std::string() : "地点 " + place,
                                 jsonString(data, "teacher")};
    std::string body;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        // The separator goes in only once the body has text, so skipped parts leave no stray dots:
        // start "08:00", title "Math", no place and teacher "Li" give "08:00 · Math · Li".
        if (!body.empty()) body += " · ";
        body += part;
    }
    return {toWide("课前提醒 · " + head), toWide(body)};
}

namespace {

EventDecision act(EventAction action) {
    EventDecision d;
    d.action = action;
    return d;
}

EventDecision loadSection(const char* section) {
    EventDecision d = act(EventAction::LoadSection);
    d.section = section;
    return d;
}

EventDecision chatMessage(std::string_view data, const EventView& view) {
    if (jsonString(data, "kind") == "group") {
        // Visibility alone is not enough, because the same panel also shows private chats and
        // rooms. A group message that arrives while something else is open is dropped.
        if (view.chatVisible && view.currentId == "group") return act(EventAction::AppendChat);
        return act(EventAction::Ignore);
    }
    std::string sender = messageSender(data);
    std::string other = messageConversation(data, view.me);
    // A message that names no conversation never lands in the open one: with
    // the group chat or a room open the panel's peer is empty too.
    if (view.chatVisible && !other.empty() && view.chatPeer == other) {
        EventDecision d = act(EventAction::AppendChat);
        // The user's own messages come back as events too; they are appended but never marked as
        // read.
        if (sender != view.me) d.markReadPeer = sender;
        return d;
    }
    return loadSection("contacts");
}

} // namespace

EventDecision routeEvent(std::string_view name, std::string_view data, const EventView& view) {
    if (name == "message") return chatMessage(data, view);
    if (name == "online") return loadSection("contacts");
    if (name == "matched") {
        std::string peer = jsonString(jsonObjectText(data, "peer"), "name");
        // Without a peer there is no conversation to open, so the event ends here.
        if (peer.empty()) return act(EventAction::Ignore);
        EventDecision d = act(EventAction::Matched);
        d.peer = std::move(peer);
        return d;
    }
    if (name == "waiting") return act(EventAction::MatchWaiting);
    if (name == "read") {
        std::string peer = jsonString(data, "peer");
        if (!view.chatVisible || view.chatPeer != peer) return act(EventAction::Ignore);
        EventDecision d = act(EventAction::RepaintPeer);
        d.peer = std::move(peer);
        return d;
    }
    if (name == "block-update") {
        if (view.chatVisible && view.chatPeer == jsonString(data, "peer"))
            return act(EventAction::RefreshBlock);
        return act(EventAction::Ignore);
    }
    // This test must stay ahead of the general "room" case below. With the chat visible, a room
    // event is appended or ignored; only with the chat hidden does it fall through and reload the
    // room list.
    if (name == "room" && view.chatVisible) {
        // As with private messages, a room event without a room id is not
        // taken for the open conversation (whose room id is empty outside rooms).
        std::string roomId = jsonString(data, "roomId");
        if (!roomId.empty() && view.chatRoomId == roomId) return act(EventAction::AppendChat);
        return act(EventAction::Ignore);
    }
    if (name == "room-created" || name == "room-members" || name == "room")
        return loadSection("rooms");
    if (name == "room-kicked") {
        EventDecision d = act(EventAction::RoomKicked);
        d.text = toWide(jsonString(data, "roomName"));
        return d;
    }
    if (name == "ext-message") return loadSection("ext");
    if (name == "class-remind") {
        ClassReminder r = classReminder(data);
        EventDecision d = act(EventAction::ClassRemind);
        d.title = std::move(r.title);
        d.text = std::move(r.text);
        return d;
    }
    if (name == "banned") {
        std::string reason = jsonString(data, "reason");
        EventDecision d = act(EventAction::Banned);
        d.text = toWide(reason.empty() ? std::string("账号已被管理员封禁") : reason);
        return d;
    }
    // The panel check wraps all three names, so without a panel they reach the final Ignore and
    // their picture data is never extracted.
    if (view.rdpPanel) {
        if (name == "rdp-frame") {
            EventDecision d = act(EventAction::RdpFrame);
            d.rdpData = jsonString(data, "data");
            d.rdpWidth = jsonInt(data, "w");
            d.rdpHeight = jsonInt(data, "h");
            return d;
        }
        if (name == "rdp-status") {
            EventDecision d = act(EventAction::RdpStatus);
            // Either field is enough to count as online.
            d.rdpOnline = jsonBool(data, "online") || jsonBool(data, "agentOnline");
            d.rdpAuthed = jsonBool(data, "authed");
            return d;
        }
        if (name == "rdp-auth-result") {
            EventDecision d = act(EventAction::RdpAuthResult);
            d.rdpOk = jsonBool(data, "ok");
            d.rdpReason = jsonString(data, "reason");
            return d;
        }
    }
    return act(EventAction::Ignore);
}

} // namespace zel
