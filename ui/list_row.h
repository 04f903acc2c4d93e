// Rows of the list panel and the result records posted by background workers.
#pragma once

#include <functional>
#include <string>
#include <utility>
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

// Posted with the *_DONE messages; wParam is 1 when the command failed.
struct ActionResult {
    ActionResult() = default;
    explicit ActionResult(std::string text) : error(std::move(text)) {}

    // UTF-8: what a failure shows (ui/command_answer.h); empty for a failure
    // that shows nothing because the login ends.
    std::string error;
    // A failure the server did not explain (no answer, or one that does not
    // count): the list is loaded again, so that it shows whether the change
    // was made all the same.
    bool reload = false;
    // Run after a failure has been shown: the command once more, its dialog
    // filled as the user typed it. Made and run on the UI thread only.
    std::function<void()> again;
};

} // namespace zel
