// Balloons of the tray icon for messages that arrive where the user does not
// see them: a private or room message while the main window is not in the
// foreground or its conversation is not open. Group messages never raise one.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zel {

struct BalloonView {
    bool trayIcon = false;       // without a tray icon nothing is shown
    bool foreground = false;     // the main window is the foreground window
    bool chatVisible = false;    // the chat panel is on show
    std::string_view chatPeer;   // its open private peer, "" when none
    std::string_view chatRoomId; // its open room, "" when none
    std::string_view me;         // the signed-in user's name
};

struct MessageBalloon {
    bool room = false;        // a room's message, else a private one
    std::string conversation; // the peer's name or the room id: what a click opens
    std::wstring roomName;    // a room's name when the event names it
    std::wstring title;       // the sender's name
    std::wstring text;        // the first 60 characters of the message's text
};

// The balloon an event calls for ("message" of kind p2p, or "room"), or none.
std::optional<MessageBalloon> messageBalloon(std::string_view eventName, std::string_view data,
                                             const BalloonView& view);

// Whether an event takes away the conversation a balloon's click would open:
// "room-kicked" for its room (by "roomId", or by "roomName" when the event
// names no id). A private conversation never goes away.
bool balloonConversationGone(const MessageBalloon& balloon, std::string_view eventName,
                             std::string_view data);

// The first `count` characters of a text (a character outside the basic
// plane counts as one and is never cut in half).
std::wstring firstCharacters(std::wstring_view text, std::size_t count);

// At most one balloon per conversation every 10 seconds.
class BalloonPace {
  public:
    static constexpr std::uint64_t kIntervalMs = 10000;
    // True (and remembered) when a balloon for `conversation` may show at `nowMs`.
    bool due(const std::string& conversation, std::uint64_t nowMs);

  private:
    std::map<std::string, std::uint64_t> shown_;
};

} // namespace zel
