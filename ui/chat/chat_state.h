// The conversation a chat panel shows, and the rules of its operations and
// results. The panel window keeps one record and its controls; everything that
// decides what changes lives here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/chat/chat_message.h"

namespace zel {

struct ChatConversation {
    std::string kind = "group"; // "group", "p2p" or "room"
    std::string peer;           // the other party in a private chat
    std::string roomId;         // the room in a room conversation
    std::wstring roomTitle;     // the room's name as the list shows it ("" when not known)
    bool blockedByMe = false;
    bool blockedByPeer = false; // kept from the status reply only
    std::vector<ChatMessage> messages;
};

// Each open resets the messages and both block flags; the caller then repaints
// and starts the history load (and, for a private chat, the block status read).
void openGroupIn(ChatConversation& c);
void openPrivateIn(ChatConversation& c, std::string_view peer);
void openRoomIn(ChatConversation& c, std::string_view roomId, std::wstring_view title = {});

// Copy of the identity for a request started now.
ChatTarget chatTarget(const ChatConversation& c);

// Block, unblock and the status read only act in a private chat with a peer.
bool blockActionsEnabled(const ChatConversation& c);

struct BlockButtonView {
    bool visible = false; // in every private chat, also one with an empty peer
    std::wstring label;   // "解除拉黑" while blocked, else "拉黑"
    bool alert = false;   // painted in the alert colour while blocked
};
BlockButtonView blockButtonView(const ChatConversation& c);

// A status read made for `askedPeer`: applied only while that peer is still
// open (byte for byte); returns whether it was.
bool applyBlockStatus(ChatConversation& c, std::string_view askedPeer, BlockStatus status);

// The reply of a block or unblock made for `askedPeer`. With an error the
// notice text is returned and nothing changes. Without one, while that peer is
// still open, the flag takes the new state and the status should be read again;
// a reply for a chat the user has left changes nothing here.
struct BlockToggleOutcome {
    std::wstring notice; // "操作失败：" + error, or empty
    bool applied = false;
    bool refreshStatus = false;
};
BlockToggleOutcome applyBlockToggle(ChatConversation& c, std::string_view askedPeer, bool newState,
                                    std::string_view error);

// A history loaded for `asked` replaces the messages only while that
// conversation is still open; returns whether it did.
bool sameConversation(const ChatConversation& c, const ChatTarget& asked);
bool applyHistory(ChatConversation& c, const ChatTarget& asked, std::vector<ChatMessage> messages);

// The send button: nothing to send for an empty box (which keeps its text).
std::optional<ChatRequest> sendTextRequest(const ChatConversation& c, std::wstring_view boxText);

// Texts of the panel's own boxes.
inline constexpr const wchar_t* kChatNoticeCaption = L"消息";
// A send whose worker could not start.
inline constexpr const char* kSendNotStartedText = "发送失败：网络错误";
inline constexpr const wchar_t* kMicrophoneNotice = L"语音收发将在后续版本支持";
inline constexpr const wchar_t* kMicrophoneCaption = L"泽澜墙";

} // namespace zel
