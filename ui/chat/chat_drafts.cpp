#include "ui/chat/chat_drafts.h"

#include "core/text.h"

namespace zel {

std::string chatConversationKey(const ChatTarget& target) {
    if (target.kind == "group") return "group";
    if (target.kind == "room") return "room:" + target.roomId;
    return "p2p:" + target.peer;
}

void ChatDrafts::keep(const std::string& key, ChatDraft draft) {
    if (draft.text.empty()) {
        drafts_.erase(key);
        return;
    }
    // A selection past the text (it cannot come from the box) is kept inside it.
    if (draft.selectionStart > draft.text.size()) draft.selectionStart = draft.text.size();
    if (draft.selectionEnd > draft.text.size()) draft.selectionEnd = draft.text.size();
    drafts_[key] = std::move(draft);
}

ChatDraft ChatDrafts::draftOf(const std::string& key) const {
    auto it = drafts_.find(key);
    return it == drafts_.end() ? ChatDraft{} : it->second;
}

ChatDraft draftWithFailedText(const ChatDraft& draft, std::wstring_view failedText) {
    if (failedText.empty()) return draft;
    if (draft.text.empty()) return {std::wstring(failedText), failedText.size(), failedText.size()};
    std::wstring text(failedText);
    text += L"\r\n";
    const std::size_t shift = text.size();
    text += draft.text;
    return {std::move(text), draft.selectionStart + shift, draft.selectionEnd + shift};
}

std::wstring failedSendNotice(std::wstring_view notice, bool conversationOpen,
                              std::wstring_view conversationTitle) {
    std::wstring text(notice);
    if (conversationOpen) return text;
    text += L"\r\n\r\n未发出的文字已放回「";
    text += conversationTitle;
    text += L"」的草稿。";
    return text;
}

std::wstring chatConversationTitle(const ChatTarget& target, std::wstring_view roomTitle) {
    if (target.kind == "group") return L"全局群聊";
    if (target.kind == "room")
        return roomTitle.empty() ? toWide(target.roomId) : std::wstring(roomTitle);
    return toWide(target.peer);
}

} // namespace zel
