// The lists of a student's sections: which request fills each one and how
// every element of the reply becomes a row of the list panel.
//
// Everything here is a pure function of the reply text; the background loader
// calls it on its worker thread and posts the result to the main window.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/list_row.h"

namespace zel {

// Request path of a section's list: "/room/list", "/tt/mine", "/ext/list",
// "/live/list", and "/online" for "contacts" and any other id.
std::string userSectionPath(std::string_view sectionId);

// Element texts of the reply's list array, in order: "list" for every section
// except "tt", whose elements are the "courses" inside the object "timetable".
// An empty reply, a missing key or a value that is not an array gives none.
std::vector<std::string> userSectionItems(std::string_view sectionId, std::string_view reply);

// One row per element. A contact without a name, or named like the signed-in
// user (`me`, exact bytes), gives no row.
std::optional<ListRow> contactRow(std::string_view item, std::string_view me);
ListRow roomRow(std::string_view item);
ListRow extRow(std::string_view item);
ListRow liveRow(std::string_view item);

// Display label of an external channel ("dingtalk" → "钉钉", ...).
std::wstring extChannelLabel(std::string_view channel);

// The loader's whole result for one section and its reply, rows in the order
// of the reply's array. The section id is kept exactly as given; the rows of
// "tt" are the timetable's own.
ListLoadResult userSectionResult(std::string_view sectionId, std::string_view reply,
                                 std::string_view me);

} // namespace zel
