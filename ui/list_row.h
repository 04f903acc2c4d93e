// Rows of the list panel and the result records posted by background workers.
#pragma once

#include <string>
#include <vector>

namespace zel {

struct ListRow {
    std::string key;    // UTF-8: user name, room/course/replay id, admin action id
    std::wstring line1; // first display line
    std::wstring line2; // second display line
    std::string tag;    // UTF-8, line-feed separated fields for row actions
    // UTF-8, the record's own fields as an export writes them, in the order of
    // its list's columns (the administrator lists; empty elsewhere).
    std::vector<std::string> cells{};
};

// Posted with MSG_LIST_LOADED. Admin lists carry "admin:" before the section id.
struct ListLoadResult {
    std::string sectionId;
    std::vector<ListRow> rows;
};

// Posted with the *_DONE messages; wParam is 1 when `error` is non-empty.
struct ActionResult {
    std::string error; // UTF-8
};

} // namespace zel
