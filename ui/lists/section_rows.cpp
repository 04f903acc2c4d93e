/*
 * Turns a server reply about one section into rows for the list panel. userSectionPath picks the
 * request, and once the reply is in, userSectionResult branches on the same section id: the
 * timetable reply goes whole to timetableRows, while any other reply is cut into element texts,
 * each given to the row builder of its kind. Both functions treat an id they don't recognise as
 * contacts, so a new section needs a branch in each of them.
 */
#include "ui/lists/section_rows.h"

#include "core/format.h"
#include "core/json.h"
#include "core/text.h"
#include "ui/schedule/course_rules.h"

namespace zel {

std::string userSectionPath(std::string_view sectionId) {
    if (sectionId == "rooms") return "/room/list";
    if (sectionId == "tt") return "/tt/mine";
    if (sectionId == "ext") return "/ext/list";
    if (sectionId == "live") return "/live/list";
    return "/online";
}

// userSectionResult returns before this call for "tt", so that branch serves direct callers only.
std::vector<std::string> userSectionItems(std::string_view sectionId, std::string_view reply) {
    if (sectionId == "tt")
        return jsonArrayItems(jsonArrayText(jsonObjectText(reply, "timetable"), "courses"));
    return jsonArrayItems(jsonArrayText(reply, "list"));
}

std::optional<ListRow> contactRow(std::string_view item, std::string_view me) {
    std::string name = jsonString(item, "name");
    if (name.empty() || name == me) return std::nullopt;
    ListRow row;
    row.line1 = toWide(name);
    row.line2 = toWide(jsonString(item, "major"));
    row.key = std::move(name);
    return row;
}

// With three members and the host "Li" the second line reads "3 人 · 房主 Li"; without a host it
// stops after the count.
ListRow roomRow(std::string_view item) {
    std::string id = jsonString(item, "id");
    std::string name = jsonString(item, "name");
    std::string host = jsonString(item, "hostName");
    std::size_t count = jsonArrayItemViews(jsonArrayText(item, "members")).size();

    std::string second = std::to_string(count) + " 人";
    if (!host.empty()) second += " · 房主 " + host;

    ListRow row;
    // A nameless room shows its id, so this must read `id` before the move into the key empties
    // it.
    row.line1 = toWide(name.empty() ? id : name);
    row.line2 = toWide(second);
    row.key = std::move(id);
    return row;
}

std::wstring extChannelLabel(std::string_view channel) {
    if (channel == "dingtalk") return L"钉钉";
    if (channel == "chaoxing") return L"学习通";
    if (channel == "wechat") return L"微信";
    return L"外部消息";
}

// An empty sender or title is left out together with its separator: channel "wechat", sender "A"
// and no title give "微信 · A". The key and the tag stay unset.
ListRow extRow(std::string_view item) {
    std::wstring first = extChannelLabel(jsonString(item, "channel"));
    std::string sender = jsonString(item, "sender");
    std::string title = jsonString(item, "title");
    if (!sender.empty()) first += L" · " + toWide(sender);
    if (!title.empty()) first += L" · " + toWide(title);

    ListRow row;
    row.line1 = std::move(first);
    row.line2 = toWide(jsonString(item, "text"));
    return row;
}

ListRow liveRow(std::string_view item) {
    std::string id = jsonString(item, "id");
    std::string name = jsonString(item, "name");
    std::string host = jsonString(item, "hostName");

    std::wstring second = toWide(host);
    second += L" · " + formatDuration(jsonString(item, "duration"));
    second += L" · " + formatFileSize(jsonString(item, "size"));
    second += L" · " + formatTimestampMs(jsonString(item, "ts"));

    ListRow row;
    row.line1 = toWide(name.empty() ? id : name);
    row.line2 = std::move(second);
    // Three fields packed in a fixed order: file, mime, host. An empty one still leaves its
    // newline, so whoever splits the tag can rely on position.
    row.tag = jsonString(item, "file") + "\n" + jsonString(item, "mime") + "\n" + host;
    row.key = std::move(id);
    return row;
}

ListLoadResult userSectionResult(std::string_view sectionId, std::string_view reply,
                                 std::string_view me) {
    ListLoadResult result;
    result.sectionId = std::string(sectionId);
    if (sectionId == "tt") {
        result.rows = timetableRows(reply);
        return result;
    }
    const std::vector<std::string> items = userSectionItems(sectionId, reply);
    // An upper bound: contactRow may drop elements, so five contacts that include the user give
    // four rows.
    result.rows.reserve(items.size());
    for (const std::string& item : items) {
        if (sectionId == "rooms") {
            result.rows.push_back(roomRow(item));
        } else if (sectionId == "ext") {
            result.rows.push_back(extRow(item));
        } else if (sectionId == "live") {
            result.rows.push_back(liveRow(item));
        } else if (auto row = contactRow(item, me)) {
            result.rows.push_back(std::move(*row));
        }
    }
    return result;
}

} // namespace zel
