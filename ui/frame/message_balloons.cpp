#include "ui/frame/message_balloons.h"

#include "core/json.h"
#include "core/text.h"
#include "ui/chat/chat_message.h"

namespace zel {

std::wstring firstCharacters(std::wstring_view text, std::size_t count) {
    std::size_t n = 0;
    std::size_t taken = 0;
    while (n < text.size() && taken < count) {
        const auto c = static_cast<std::uint32_t>(text[n]);
        std::size_t units = 1;
        // A wchar_t is a UTF-16 unit on Windows. A high surrogate followed by a low one counts as
        // one character and is never split, so a count of 1 can return two units; an unpaired
        // surrogate counts by itself.
        if (c >= 0xD800 && c <= 0xDBFF && n + 1 < text.size()) {
            const auto next = static_cast<std::uint32_t>(text[n + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) units = 2;
        }
        n += units;
        ++taken;
    }
    return std::wstring(text.substr(0, n));
}

std::optional<MessageBalloon> messageBalloon(std::string_view eventName, std::string_view data,
                                             const BalloonView& view) {
    if (!view.trayIcon) return std::nullopt;
    MessageBalloon b;
    const std::string sender = messageSender(data);
    if (sender.empty() || sender == view.me) return std::nullopt; // one's own words
    bool open = false;
    if (eventName == "message") {
        if (jsonString(data, "kind") == "group") return std::nullopt;
        b.conversation = sender;
        open = view.chatVisible && view.chatPeer == sender;
    } else if (eventName == "room") {
        b.room = true;
        b.conversation = jsonString(data, "roomId");
        if (b.conversation.empty()) return std::nullopt;
        b.roomName = toWide(jsonString(data, "roomName"));
        open = view.chatVisible && view.chatRoomId == b.conversation;
    } else {
        return std::nullopt;
    }
    if (open && view.foreground) return std::nullopt; // the user sees it arrive
    b.title = toWide(sender);
    b.text = firstCharacters(parseChatMessage(data, view.me).displayText, 60);
    return b;
}

bool balloonConversationGone(const MessageBalloon& balloon, std::string_view eventName,
                             std::string_view data) {
    if (!balloon.room || eventName != "room-kicked") return false;
    const std::string roomId = jsonString(data, "roomId");
    // When the event carries an id, it alone decides; the name is compared only without one.
    if (!roomId.empty()) return roomId == balloon.conversation;
    const std::string roomName = jsonString(data, "roomName");
    return !roomName.empty() && toWide(roomName) == balloon.roomName;
}

bool BalloonPace::due(const std::string& conversation, std::uint64_t nowMs) {
    auto it = shown_.find(conversation);
    // A refused call leaves the stored time alone, so a steady stream of messages still gets a
    // balloon once kIntervalMs has passed since the last one shown.
    if (it != shown_.end() && nowMs - it->second < kIntervalMs) return false;
    shown_[conversation] = nowMs;
    return true;
}

} // namespace zel
