// Chat messages as the panel shows them, and the requests of a conversation.
//
// All pure functions: the panel's workers build their paths and bodies here
// (the token is added by the API calls), and parse replies and events here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// One displayed message.
struct ChatMessage {
    std::wstring senderName;   // the sender's user name
    std::wstring senderDetail; // the sender's major, or class name, or empty
    std::wstring displayText;  // what the bubble shows
    std::wstring timeText;     // "hh:mm" in local time, or empty
    bool mine = false;         // sent under the signed-in user's name
    bool ai = false;           // the sender is a robot
};

// One message object (history element or event data) → its display record.
// `me` is the signed-in user's name; the overload without it reads the session.
ChatMessage parseChatMessage(std::string_view json, std::string_view me);
ChatMessage parseChatMessage(std::string_view json);

// The user name of a message object's sender: "from"."name", else
// "fromName"; "" when it names none.
std::string messageSender(std::string_view json);

// The "list" of a history reply, parsed in order; empty for an empty or failed reply.
std::vector<ChatMessage> parseChatHistory(std::string_view reply, std::string_view me);

// Size part of a file placeholder: "512 B", "1.5 KB", "1.50 MB".
std::wstring chatSizeText(int64_t bytes);

// The grey line above someone else's bubble: name, " · 机器人" for a robot,
// " · " and the detail when there is one. Own messages have none ("").
std::wstring chatHeaderLine(const ChatMessage& m);

// The conversation a request is made for, copied when the action starts.
struct ChatTarget {
    std::string kind = "group"; // "group", "p2p" or "room"
    std::string peer;           // private chats
    std::string roomId;         // rooms
};

struct ChatRequest {
    std::string path;
    std::string body; // JSON object without the token field
};

// "/history?kind=group", "/history?kind=p2p&peer=<encoded>", "/history?kind=room&roomId=<encoded>".
std::string chatHistoryPath(const ChatTarget& target);

// Text send: group and room bodies by kind, the private body for any other kind.
ChatRequest chatSendRequest(const ChatTarget& target, std::string_view text);

// Text of the input box as sent: at most its first 1023 UTF-16 code units
// (a surrogate pair is never cut in half), in UTF-8.
std::string chatInputText(std::wstring_view boxText);
inline constexpr std::size_t kChatInputLimit = 1023;

std::string blockStatusPath(std::string_view peer);
// "/unblock" when the peer is blocked now, else "/block"; body {"peer":P}.
ChatRequest blockToggleRequest(bool blockedByMe, std::string_view peer);
// Telling the server that the messages from `peer` were seen.
ChatRequest readRequest(std::string_view peer);

struct BlockStatus {
    bool blockedByMe = false;
    bool blockedByPeer = false;
};
BlockStatus parseBlockStatus(std::string_view reply);

} // namespace zel
