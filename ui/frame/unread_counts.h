// Unread messages, counted by the console for the login (the server keeps
// no counter): a message that arrives for a conversation that is not on show
// counts for it until the user opens it. The counts are drawn on the rows of
// "私聊" and "房间", summed on the navigation's entries and in the tray
// icon's tooltip, and read out with the rows' and entries' names.
//
// Conversations are named as the chat panel names them (chatConversationKey,
// ui/chat/chat_drafts.h): "group", "p2p:" + peer, "room:" + room id.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ui/chat/chat_message.h"
#include "ui/list_row.h"

namespace zel {

class UnreadCounts {
  public:
    void arrive(const std::string& key); // one more message
    bool clear(const std::string& key);  // true when it had any
    int count(const std::string& key) const;
    // "group": the group's; "contacts": every private chat's; "rooms": every
    // room's; 0 for any other section.
    int sectionTotal(std::string_view sectionId) const;
    int total() const;

  private:
    std::map<std::string, int> counts_;
};

// The window's state when an event arrives, as the dispatch sees it.
struct UnreadView {
    bool chatVisible = false;    // the chat panel is on show
    std::string_view currentId;  // what the content area shows ("group", "p2p", "room", ...)
    std::string_view chatPeer;   // its open private peer, "" when none
    std::string_view chatRoomId; // its open room, "" when none
    std::string_view me;         // the signed-in user's name
};

// What an event does to the counts: a message ("message" of any kind, or
// "room") that is someone else's and whose conversation is not on show
// counts for that conversation; "room-kicked" drops its room's count.
struct UnreadChange {
    enum class Kind { None, Arrive, Drop };
    Kind kind = Kind::None;
    std::string key;
    bool operator==(const UnreadChange&) const = default;
};
UnreadChange unreadChangeFor(std::string_view eventName, std::string_view data,
                             const UnreadView& view);

// The conversation a list row stands for: a contact of "contacts" or a room
// of "rooms"; "" for the rows of any other section.
std::string unreadKeyOfRow(std::string_view sectionId, const ListRow& row);

// "" for none, "1" … "99", "99+" above 99.
std::wstring unreadBadgeText(int count);
// What a screen reader hears after the name: "3 条未读"; "" for none.
std::wstring unreadSpokenText(int count);
// The tray icon's tooltip: "泽澜墙", or "泽澜墙 · N 条未读".
std::wstring trayTooltipText(int total);

} // namespace zel
