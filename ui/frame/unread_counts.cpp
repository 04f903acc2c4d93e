#include "ui/frame/unread_counts.h"

#include "core/json.h"
#include "ui/chat/chat_drafts.h"
#include "ui/chat/chat_message.h"

#include <climits>

namespace zel {

namespace {

UnreadChange arrive(std::string key) {
    return {UnreadChange::Kind::Arrive, std::move(key)};
}

// The counts of the conversations whose key starts with `prefix`, added up
// (no more than INT_MAX).
int sumOf(const std::map<std::string, int>& counts, std::string_view prefix) {
    long long sum = 0;
    for (const auto& [key, n] : counts)
        if (std::string_view(key).substr(0, prefix.size()) == prefix) sum += n;
    return sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
}

} // namespace

void UnreadCounts::arrive(const std::string& key) {
    int& n = counts_[key];
    if (n < INT_MAX) ++n;
}

bool UnreadCounts::clear(const std::string& key) {
    return counts_.erase(key) > 0;
}

int UnreadCounts::count(const std::string& key) const {
    auto it = counts_.find(key);
    return it == counts_.end() ? 0 : it->second;
}

int UnreadCounts::sectionTotal(std::string_view sectionId) const {
    if (sectionId == "group") return count("group");
    if (sectionId == "contacts") return sumOf(counts_, "p2p:");
    if (sectionId == "rooms") return sumOf(counts_, "room:");
    return 0;
}

int UnreadCounts::total() const {
    return sumOf(counts_, "");
}

UnreadChange unreadChangeFor(std::string_view eventName, std::string_view data,
                             const UnreadView& view) {
    if (eventName == "room-kicked") {
        const std::string roomId = jsonString(data, "roomId");
        if (roomId.empty()) return {};
        return {UnreadChange::Kind::Drop, chatConversationKey({"room", "", roomId})};
    }
    const bool message = eventName == "message";
    if (!message && eventName != "room") return {};
    const std::string sender = messageSender(data);
    // The user's own messages (echoed, or sent from another device) are read.
    if (sender == view.me) return {};
    if (eventName == "room") {
        const std::string roomId = jsonString(data, "roomId");
        if (roomId.empty()) return {};
        if (view.chatVisible && view.chatRoomId == roomId) return {};
        return arrive(chatConversationKey({"room", "", roomId}));
    }
    if (jsonString(data, "kind") == "group") {
        if (view.chatVisible && view.currentId == "group") return {};
        return arrive("group");
    }
    if (sender.empty()) return {}; // names no conversation
    if (view.chatVisible && view.chatPeer == sender) return {};
    return arrive(chatConversationKey({"p2p", sender, ""}));
}

std::string unreadKeyOfRow(std::string_view sectionId, const ListRow& row) {
    if (row.key.empty()) return {};
    if (sectionId == "contacts") return chatConversationKey({"p2p", row.key, ""});
    if (sectionId == "rooms") return chatConversationKey({"room", "", row.key});
    return {};
}

std::wstring unreadBadgeText(int count) {
    if (count <= 0) return {};
    if (count > 99) return L"99+";
    return std::to_wstring(count);
}

std::wstring unreadSpokenText(int count) {
    if (count <= 0) return {};
    return std::to_wstring(count) + L" 条未读";
}

std::wstring trayTooltipText(int total) {
    if (total <= 0) return L"泽澜墙";
    return L"泽澜墙 · " + std::to_wstring(total) + L" 条未读";
}

} // namespace zel
