// What the main window does with each server event of a student login.
//
// routeEvent is a pure decision: it reads the event's fields and the parts of
// the window's state it depends on, and names one action with its values. The
// window carries the action out (calls into the chat or remote desktop panel,
// starts a list load, posts itself a follow-up message).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

// "name\ndata" as the event thread posts it. Without a line feed the whole
// text is the name and the data is empty.
struct EventText {
    std::string_view name;
    std::string_view data;
};
EventText splitEventText(std::string_view text);

// The window's state at the moment the event is handled.
struct EventView {
    bool chatVisible = false;    // the chat panel exists and is visible
    std::string_view currentId;  // what the content area shows ("group", "p2p", "room", ...)
    std::string_view chatPeer;   // the chat panel's open private peer, "" when none
    std::string_view chatRoomId; // the chat panel's open room, "" when none
    bool rdpPanel = false;       // the own remote desktop panel exists
    std::string_view me;         // the signed-in user's name
};

enum class EventAction {
    Ignore,
    AppendChat,    // chat panel: appendMessage(data); then markRead(markReadPeer) when not empty
    LoadSection,   // loadUserSection(section)
    RepaintPeer,   // chat panel: repaintIfPeer(peer)
    RefreshBlock,  // chat panel: refreshBlockStatus()
    Matched,       // post MSG_MATCHED with peer
    MatchWaiting,  // post MSG_MATCH_STATE with true
    RoomKicked,    // post MSG_ROOM_KICKED with text (the room name)
    ClassRemind,   // post MSG_CLASS_REMIND with (title, text)
    Banned,        // post MSG_BANNED with text (the reason)
    RdpFrame,      // remote desktop panel: frame (rdpData, rdpWidth, rdpHeight)
    RdpStatus,     // remote desktop panel: status (rdpOnline, rdpAuthed)
    RdpAuthResult, // remote desktop panel: authorisation result (rdpOk, rdpReason)
};

struct EventDecision {
    EventAction action = EventAction::Ignore;
    std::string section;      // LoadSection
    std::string peer;         // RepaintPeer, Matched
    std::string markReadPeer; // AppendChat: the sender to mark as read afterwards
    std::wstring title;       // ClassRemind
    std::wstring text;        // ClassRemind body, RoomKicked room name, Banned reason
    std::string rdpData;      // RdpFrame picture data
    int32_t rdpWidth = 0;
    int32_t rdpHeight = 0;
    bool rdpOnline = false; // RdpStatus: "online" or "agentOnline"
    bool rdpAuthed = false;
    bool rdpOk = false; // RdpAuthResult
    std::string rdpReason;
};

EventDecision routeEvent(std::string_view name, std::string_view data, const EventView& view);

// The private conversation a chat message belongs to, seen from `me`: the
// recipient for the user's own messages, the sender for everyone else's
// (messageSender, ui/chat/chat_message.h).
std::string messageConversation(std::string_view data, std::string_view me);

// Balloon of a class reminder: title "课前提醒 · " + head, text the non-empty
// details joined with " · ".
struct ClassReminder {
    std::wstring title;
    std::wstring text;
};
ClassReminder classReminder(std::string_view data);

// "minutes" as sent: leading blanks, an optional sign, the leading digits; 0 without digits.
int32_t reminderMinutes(std::string_view text);

} // namespace zel
