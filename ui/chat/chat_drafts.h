// What the user has typed and not sent, kept per conversation: the chat
// panel has one input box for every conversation, so the box's text and caret
// are put aside when another conversation opens and shown again when the user
// comes back. Drafts live as long as the panel, that is for the login; they
// are never written anywhere.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "ui/chat/chat_message.h"

namespace zel {

// The input box's text and selection (the caret when both ends are equal),
// in UTF-16 code units as the box counts them.
struct ChatDraft {
    std::wstring text;
    std::size_t selectionStart = 0;
    std::size_t selectionEnd = 0;
    bool operator==(const ChatDraft&) const = default;
};

// The conversation a draft belongs to: "group", "p2p:" + peer, "room:" + room
// id; any other kind is a private chat, as for sending.
std::string chatConversationKey(const ChatTarget& target);

class ChatDrafts {
  public:
    // Puts a draft aside; an empty text forgets the conversation's draft.
    void keep(const std::string& key, ChatDraft draft);
    // The conversation's draft (empty when there is none).
    ChatDraft draftOf(const std::string& key) const;
    std::size_t size() const { return drafts_.size(); }

  private:
    std::map<std::string, ChatDraft> drafts_;
};

// A send that failed gives its text back to its conversation's draft. When
// that draft is empty the text becomes it, with the caret at its end; when the
// user has typed something new meanwhile the failed text goes before it, on a
// line of its own, and the selection stays on what the user was typing:
// neither text is lost.
ChatDraft draftWithFailedText(const ChatDraft& draft, std::wstring_view failedText);

// The notice of a failed send. When the user has moved to another
// conversation it also says where the text went: the notice, a blank line,
// "未发出的文字已放回「" + title + "」的草稿。".
std::wstring failedSendNotice(std::wstring_view notice, bool conversationOpen,
                              std::wstring_view conversationTitle);

// How a notice names a conversation: "全局群聊", the peer's name, or the
// room's title (its id when the title is not known).
std::wstring chatConversationTitle(const ChatTarget& target, std::wstring_view roomTitle);

} // namespace zel
