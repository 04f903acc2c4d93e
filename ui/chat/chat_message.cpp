#include "ui/chat/chat_message.h"

#include "core/json.h"
#include "core/json_writer.h"
#include "core/settings.h"
#include "core/text.h"

#include <cstdio>
#include <ctime>

namespace zel {

namespace {

// The two platform calls take their arguments in opposite order and report success differently:
// zero from one, a non-null pointer from the other. Both fill the caller's tm, so no shared static
// buffer is involved.
bool localCalendar(std::time_t t, std::tm& out) {
#ifdef _WIN32
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

std::wstring widenAscii(const char* s) {
    std::wstring w;
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended; such bytes are
    // still not decoded, so this suits ASCII only.
    for (; *s; ++s)
        w += static_cast<wchar_t>(static_cast<unsigned char>(*s));
    return w;
}

// Takes milliseconds and drops the part below a second. 90061000 ms is one day, 1 h, 1 min and 1 s
// after the epoch, so "01:01" where local time is UTC. Zero, negative or unconvertible times give
// an empty text, which draws nothing.
std::wstring clockText(int64_t ms) {
    if (ms <= 0) return {};
    std::tm tm{};
    if (!localCalendar(static_cast<std::time_t>(ms / 1000), tm)) return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
    return widenAscii(buf);
}

// An attachment's name, size and duration are read with the sender object
// cut out, so the sender's "name" is never taken for the attachment's,
// whichever comes first. Everything else is read from the whole message.
std::string withoutObject(std::string_view json, std::string_view key, std::size_t objectSize) {
    std::size_t p = jsonFindKey(json, key);
    if (p == kNotFound) return std::string(json);
    while (p < json.size() && (json[p] == ' ' || json[p] == '\t'))
        ++p;
    if (json.size() - p < objectSize) return std::string(json);
    std::string rest(json.substr(0, p));
    // Cuts the object out by length, so objectSize has to be the object's exact length in json.
    // {"from": {"name":"A"},"name":"b"} loses 12 characters and becomes {"from": ,"name":"b"}: no
    // longer valid JSON, but enough for looking up a key.
    rest += json.substr(p + objectSize);
    return rest;
}

// `whole` is the message as received, `attachment` the same without its sender.
std::wstring displayTextOf(std::string_view whole, std::string_view attachment) {
    const std::string type = jsonString(whole, "msgType");
    const std::string name = jsonString(attachment, "name");
    if (type == "image") return L"[图片]";
    if (type == "voice" || type == "audio") {
        int32_t d = parseInt32Prefix(jsonString(attachment, "duration"));
        if (d < 1) return L"语音";
        return L"语音 " + std::to_wstring(d) + L"\u2033";
    }
    if (type == "video") return name.empty() ? L"[视频]" : L"[视频] " + toWide(name);
    if (type == "file") {
        std::wstring text = L"[文件]";
        if (!name.empty()) text += L" " + toWide(name);
        // A size that is zero or negative is left out. A file "a.pdf" of 1536 bytes reads "[文件]
        // a.pdf · 1.5 KB".
        int64_t size = parseInt64Prefix(jsonString(attachment, "size"));
        if (size > 0) text += L" · " + chatSizeText(size);
        return text;
    }
    return toWide(jsonString(whole, "text"));
}

} // namespace

std::wstring chatSizeText(int64_t bytes) {
    char buf[48];
    // The unit is chosen before rounding: 1023 stays "1023 B", 1024 becomes "1.0 KB", and 1048575
    // shows as "1024.0 KB" because it is still below the MB limit.
    if (bytes <= 1023)
        std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(bytes));
    else if (bytes < 1048576)
        std::snprintf(buf, sizeof buf, "%.1f KB", static_cast<double>(bytes) / 1024.0);
    else
        std::snprintf(buf, sizeof buf, "%.2f MB", static_cast<double>(bytes) / 1048576.0);
    return widenAscii(buf);
}

std::string messageSender(std::string_view json) {
    std::string sender = jsonString(jsonObjectText(json, "from"), "name");
    if (sender.empty()) sender = jsonString(json, "fromName");
    return sender;
}

ChatMessage parseChatMessage(std::string_view json, std::string_view me) {
    ChatMessage m;
    const std::string from = jsonObjectText(json, "from");
    std::string sender;
    std::string fields;
    if (!from.empty()) {
        sender = jsonString(from, "name");
        std::string detail = jsonString(from, "major");
        // The class name is only a substitute for a missing or empty major.
        if (detail.empty()) detail = jsonString(from, "className");
        m.senderDetail = toWide(detail);
        fields = withoutObject(json, "from", from.size());
    } else {
        sender = jsonString(json, "fromName");
        fields = std::string(json);
    }
    m.senderName = toWide(sender);
    m.displayText = displayTextOf(json, fields);
    m.timeText = clockText(parseInt64Prefix(jsonString(json, "ts")));
    m.ai = jsonBool(json, "ai");
    // An exact comparison of the UTF-8 names, made before widening; it decides the bubble's side
    // and whether a sender line is shown.
    m.mine = sender == me;
    return m;
}

ChatMessage parseChatMessage(std::string_view json) {
    return parseChatMessage(json, sessionSnapshot().name);
}

std::vector<ChatMessage> parseChatHistory(std::string_view reply, std::string_view me) {
    std::vector<ChatMessage> out;
    const std::string list = jsonArrayText(reply, "list");
    // The items are views into list, so list has to outlive the loop; the parsed records own their
    // strings.
    const std::vector<std::string_view> items = jsonArrayItemViews(list);
    out.reserve(items.size());
    for (std::string_view item : items)
        out.push_back(parseChatMessage(item, me));
    return out;
}

std::wstring chatHeaderLine(const ChatMessage& m) {
    if (m.mine) return {};
    std::wstring line = m.senderName;
    if (m.ai) line += L" · 机器人";
    if (!m.senderDetail.empty()) line += L" · " + m.senderDetail;
    return line;
}

std::string chatHistoryPath(const ChatTarget& t) {
    // kind goes in as it is and has to be one of the fixed words; the peer and the room id are
    // encoded.
    std::string path = "/history?kind=" + t.kind;
    if (t.kind == "p2p") path += "&peer=" + urlEncode(t.peer);
    // A room's history names its room; without it the server would answer
    // with the messages of every room the user is in.
    if (t.kind == "room") path += "&roomId=" + urlEncode(t.roomId);
    return path;
}

ChatRequest chatSendRequest(const ChatTarget& t, std::string_view text) {
    JsonObject body;
    body.str("text", text).str("msgType", "text");
    if (t.kind == "group") return {"/send", body.str("kind", "group").text()};
    // The room id comes from the server's room list: escaped like any other value.
    if (t.kind == "room") return {"/room/send", body.str("roomId", t.roomId).text()};
    return {"/send", body.str("kind", "p2p").str("to", t.peer).text()};
}

std::string chatInputText(std::wstring_view box) {
    std::size_t units = 0;
    std::size_t n = 0;
    while (n < box.size()) {
        const auto c = static_cast<uint32_t>(box[n]);
        std::size_t chars = 1; // wchar_t elements of this character
        std::size_t cost = 1;  // its UTF-16 code units
        if (c >= 0x10000) {
            cost = 2; // one wide character outside the basic plane (4-byte wchar_t)
        } else if (c >= 0xD800 && c <= 0xDBFF && n + 1 < box.size()) {
            const auto next = static_cast<uint32_t>(box[n + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) chars = cost = 2;
        }
        // Stops before a character that would not fit whole. After 1022 units a surrogate pair
        // would make 1024, so the text ends at 1022; a lone surrogate counts as one unit.
        if (units + cost > kChatInputLimit) break;
        units += cost;
        n += chars;
    }
    return toUtf8(box.substr(0, n));
}

std::string blockStatusPath(std::string_view peer) {
    return "/block/status?peer=" + urlEncode(peer);
}

ChatRequest blockToggleRequest(bool blockedByMe, std::string_view peer) {
    return {blockedByMe ? "/unblock" : "/block", JsonObject().str("peer", peer).text()};
}

ChatRequest readRequest(std::string_view peer) {
    return {"/read", JsonObject().str("from", peer).text()};
}

BlockStatus parseBlockStatus(std::string_view reply) {
    // The order follows the members of BlockStatus, which is filled by position.
    return {jsonBool(reply, "blockedByMe"), jsonBool(reply, "blockedByPeer")};
}

} // namespace zel
