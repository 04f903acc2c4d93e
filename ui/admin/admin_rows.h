// The lists of an administrator's sections: which requests fill each one and
// how every record of the answers becomes a row of the list panel.
//
// Everything here is a pure function of the answer texts, so the loader's
// worker builds the rows and only posts the finished result:
//
//     std::vector<std::string> answers;
//     for (const std::string& path : adminSectionPaths(id)) answers.push_back(adminGet(path));
//     post(new ListLoadResult(adminSectionResult(id, answers)));
//
// An empty answer (a failed request) simply gives no rows for its part.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/list_row.h"

namespace zel {

// GET paths of a section, in the order they are requested: "servers" asks
// "/admin/devices" then "/lm/providers"; "online" "/admin/online"; "roster"
// "/admin/accounts-all"; any other id (the replays, "live") "/live/list".
std::vector<std::string> adminSectionPaths(std::string_view sectionId);

// The loader's whole result: section id "admin:" + sectionId and the rows of
// the answers, given in the order of adminSectionPaths (missing ones read as
// empty).
ListLoadResult adminSectionResult(std::string_view sectionId,
                                  const std::vector<std::string>& answers);

// The columns of a section's export, its header row: "servers", "online"
// and "roster" have them, every other section none (it is not exported).
// Each row of those sections carries its record's cells in this order
// (ListRow::cells): the record's own fields, never the display lines; the
// roster's four kinds of record share one set of columns, each filling its
// own. A canteen window's password is never among them.
std::vector<std::string> adminExportColumns(std::string_view sectionId);

// The rows of each section.
// "servers": the providers first, then the devices; each part is built even
// when the other answer is empty.
std::vector<ListRow> adminServersRows(std::string_view devicesAnswer,
                                      std::string_view providersAnswer);
// "online": one row per element of "list"; an account is banned when its sid
// equals the "sid" of an element of "banned" in the same answer.
std::vector<ListRow> adminOnlineRows(std::string_view answer);
// "roster": students, canteen windows, compute machines, devices, each in
// the answer's order.
std::vector<ListRow> adminRosterRows(std::string_view answer);
// "live": one row per replay of "list".
std::vector<ListRow> adminLiveRows(std::string_view answer);

// One row per record (the element text of its array).
ListRow adminStudentRow(std::string_view item);
ListRow adminCanteenRow(std::string_view item);
ListRow adminComputeRow(std::string_view item);
ListRow adminDeviceRow(std::string_view item); // a registered device of the roster
ListRow adminProviderRow(std::string_view item);
ListRow adminServerDeviceRow(std::string_view item); // a device of "/admin/devices"
ListRow adminOnlineRow(std::string_view item, bool banned);
ListRow adminLiveRow(std::string_view item);

// Labels of the online section: "app" → "手机 App", "web" → "网页", "desktop"
// → "桌面端", "agent" → "被控设备", "admin" → "管理员"; "windows" →
// "Windows", "android" → "Android", "ios" → "iOS", "macos" → "macOS",
// "linux" → "Linux", "browser" → "浏览器"; anything else "其他" (compared
// exactly).
std::wstring clientKindLabel(std::string_view kind);
std::wstring osLabel(std::string_view os);

// The texts of a JSON array: a string element by its unescaped value, any
// other element by its raw text.
std::vector<std::string> jsonArrayTexts(std::string_view arrayText);

} // namespace zel
