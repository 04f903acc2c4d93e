// The chat panel (class ZelChatPanel): one conversation at a time - the group
// chat, a private chat or a room - with its message list, the input row and,
// in private chats, the block button. The main window creates it once and
// hands it the conversations to open and the messages of the event stream.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/chat/chat_message.h"

namespace zel {

// Control ids of the panel's children.
inline constexpr int kChatInputEdit = 301;
inline constexpr int kChatSendButton = 302;
inline constexpr int kChatBlockButton = 303;
inline constexpr int kChatPictureButton = 304;
inline constexpr int kChatMicrophoneButton = 305;
inline constexpr int kChatFileButton = 306;
inline constexpr int kChatVoiceClipButton = 307;
inline constexpr int kChatScrollBar = 308;

// A visible child of `parent`, as large as its client area, showing the group
// conversation with no messages (nothing is loaded until a conversation opens).
HWND createChatPanel(HWND parent);

// Opening a conversation empties the list, resets the block state and loads
// its history (a private chat also reads its block status). The input box's
// text and caret stay with the conversation left, and what was typed for the
// one opened comes back. A room's title names it in notices.
void openGroup(HWND panel);
void openPrivate(HWND panel, const std::string& peer);
void openRoom(HWND panel, const std::string& roomId, const std::wstring& title = {});
// Reloads the open conversation's history; the result replaces the list.
void loadHistory(HWND panel);

// One message of the event stream: copied and posted to the panel, which
// parses it, adds it at the end and repaints.
void appendMessage(HWND panel, std::string_view json);

std::string currentPeer(HWND panel);
std::string currentRoomId(HWND panel);
// Reads the block status of the open private chat again.
void refreshBlockStatus(HWND panel);
// Repaints when `name` is the open private chat's peer.
void repaintIfPeer(HWND panel, std::string_view name);

// The conversation open now, copied for an action that starts now.
ChatTarget chatPanelTarget(HWND panel);

// A message box owned by the panel: the text, caption "消息", warning icon.
void showNotice(HWND panel, const std::wstring& text);
// From any thread: posts the text for showNotice.
void postNotice(HWND panel, const std::string& utf8Text);

// An upload the panel reports in its header strip until it ends; returns its
// id for MSG_CHAT_UPLOAD_PROGRESS (0 when the panel is gone).
int beginUpload(HWND panel, const std::wstring& fileName);

// What the panel holds, for the main window and tests.
const std::vector<ChatMessage>* chatPanelMessages(HWND panel);
bool chatPanelBlockedByMe(HWND panel);
std::wstring chatPanelUploadLine(HWND panel);
// Whether a link of a message is under a client point (the pointer is a
// hand there), with the link's address.
bool chatPanelLinkAt(HWND panel, POINT client, std::wstring* url = nullptr);
// Where message `index` is drawn now; false when it has no place.
bool chatPanelBubble(HWND panel, std::size_t index, RECT& client);
// The message the keyboard is on in the history (-1: none).
int chatPanelCurrent(HWND panel);
struct ChatPanelScroll {
    int offset = 0;    // content y at the top of the list area
    int maxOffset = 0; // offset that shows the newest message at the bottom
    std::size_t firstVisible = 0;
    std::size_t lastVisible = 0; // one past the last message in view
};
ChatPanelScroll chatPanelScroll(HWND panel);

} // namespace zel
