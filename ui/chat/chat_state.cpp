#include "ui/chat/chat_state.h"

#include "core/text.h"

namespace zel {

namespace {

void openIn(ChatConversation& c, const char* kind, std::string_view peer, std::string_view roomId) {
    c.kind = kind;
    c.peer = std::string(peer);
    c.roomId = std::string(roomId);
    c.roomTitle.clear();
    c.blockedByMe = false;
    c.blockedByPeer = false;
    c.messages.clear();
}

} // namespace

void openGroupIn(ChatConversation& c) {
    openIn(c, "group", {}, {});
}
void openPrivateIn(ChatConversation& c, std::string_view peer) {
    openIn(c, "p2p", peer, {});
}
void openRoomIn(ChatConversation& c, std::string_view roomId, std::wstring_view title) {
    openIn(c, "room", {}, roomId);
    c.roomTitle = std::wstring(title);
}

ChatTarget chatTarget(const ChatConversation& c) {
    return {c.kind, c.peer, c.roomId};
}

bool blockActionsEnabled(const ChatConversation& c) {
    return c.kind == "p2p" && !c.peer.empty();
}

BlockButtonView blockButtonView(const ChatConversation& c) {
    return {c.kind == "p2p", c.blockedByMe ? L"解除拉黑" : L"拉黑", c.blockedByMe};
}

bool applyBlockStatus(ChatConversation& c, std::string_view askedPeer, BlockStatus status) {
    // Groups and rooms have an empty peer, so a reply for a named peer is refused there too.
    if (askedPeer != c.peer) return false;
    c.blockedByMe = status.blockedByMe;
    c.blockedByPeer = status.blockedByPeer;
    return true;
}

BlockToggleOutcome applyBlockToggle(ChatConversation& c, std::string_view askedPeer, bool newState,
                                    std::string_view error) {
    // Tested before the identity, so a failure is reported even after the user has moved on.
    if (!error.empty()) return {L"操作失败：" + toWide(error), false, false};
    if (c.kind != "p2p" || askedPeer != c.peer) return {};
    c.blockedByMe = newState;
    return {{}, true, true};
}

bool sameConversation(const ChatConversation& c, const ChatTarget& asked) {
    // A load for {"p2p", "ann", ""} is refused once room "7" is open, but accepted if ann's chat
    // was left and reopened meanwhile.
    return c.kind == asked.kind && c.peer == asked.peer && c.roomId == asked.roomId;
}

bool applyHistory(ChatConversation& c, const ChatTarget& asked, std::vector<ChatMessage> messages) {
    if (!sameConversation(c, asked)) return false;
    c.messages = std::move(messages);
    return true;
}

std::optional<ChatRequest> sendTextRequest(const ChatConversation& c, std::wstring_view boxText) {
    std::string text = chatInputText(boxText);
    if (text.empty()) return std::nullopt;
    return chatSendRequest(chatTarget(c), text);
}

} // namespace zel
