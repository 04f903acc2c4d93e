#include "ui/admin/admin_rows.h"

#include <iterator>
#include <unordered_set>

#include "core/format.h"
#include "core/json.h"
#include "core/text.h"
#include "ui/row_command.h"
#include "ui/row_tags.h"

namespace zel {

namespace {

// The middle dot is spelled as its two UTF-8 bytes, and the space after \xB7 also ends the hex
// escape. Builders that compose wide text from the start use L" · " instead.
constexpr std::string_view kDot = " \xC2\xB7 "; // " · "
constexpr std::string_view kBannedMark = "（已封禁）";

// Only a zero-length value counts as absent; a value of one space is kept and shown.
std::string orElse(std::string a, const std::string& b) {
    return a.empty() ? b : a;
}

// Tags carry booleans as "1" and "0", apart from the wording shown in the visible lines.
const char* flag(bool on) {
    return on ? "1" : "0";
}

const char* onlineText(bool online) {
    return online ? "在线" : "离线";
}

const char* archivedText(bool archived) {
    return archived ? "已建档" : "临时";
}

const char* authedText(bool authed) {
    return authed ? "已授权" : "未授权";
}

// host, then ":" and the port when there is one.
std::string hostAndPort(const std::string& host, const std::string& port) {
    // "h" and "80" give "h:80"; "h" with an empty port gives "h". An empty host is not special, so
    // a port alone gives ":80".
    return port.empty() ? host : host + ":" + port;
}

// Testing out for emptiness works as a "not the first" test because both label functions passed
// here return non-empty text for any input. Duplicates are kept: "web", "x", "y" with
// clientKindLabel become "网页、其他、其他".
std::wstring joinLabels(const std::vector<std::string>& values,
                        std::wstring (*label)(std::string_view)) {
    std::wstring out;
    for (const std::string& v : values) {
        if (!out.empty()) out += L"、";
        out += label(v);
    }
    return out;
}

std::vector<ListRow> rowsOf(std::string_view answer, std::string_view key,
                            ListRow (*build)(std::string_view)) {
    std::vector<ListRow> rows;
    // The items are views, so the array text needs a named local that outlives the loop. Each
    // builder returns a row with its own strings, which lets the text go when this function
    // returns.
    const std::string array = jsonArrayText(answer, key);
    const std::vector<std::string_view> items = jsonArrayItemViews(array);
    rows.reserve(items.size());
    for (std::string_view item : items)
        rows.push_back(build(item));
    return rows;
}

// Takes the rows by value so that their strings can be moved into the target instead of copied.
void append(std::vector<ListRow>& to, std::vector<ListRow> rows) {
    to.insert(to.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

// ---- the columns of the exports ----------------------------------------------

// The roster's columns; each kind of record fills its own.
enum RosterColumn : std::size_t {
    kRosterKind,
    kRosterId,
    kRosterName,
    kRosterCollege,
    kRosterMajor,
    kRosterClass,
    kRosterClassCode,
    kRosterSex,
    kRosterWindow,
    kRosterHost,
    kRosterPort,
    kRosterPriority,
    kRosterNodeKind,
    kRosterOnline,
    kRosterState,
    kRosterArchived,
    kRosterAuthed,
    kRosterColumns,
};
const char* const kRosterHeader[kRosterColumns] = {
    "类型", "编号", "名称",   "学院",     "专业", "班级", "班级代码", "性别", "窗口号",
    "主机", "端口", "优先级", "节点类型", "在线", "状态", "建档",     "授权"};

enum ServerColumn : std::size_t {
    kServerKind,
    kServerId,
    kServerName,
    kServerHost,
    kServerPort,
    kServerOnline,
    kServerBusy,
    kServerLoad,
    kServerModels,
    kServerAuthed,
    kServerOnlineAt,
    kServerColumns,
};
const char* const kServerHeader[kServerColumns] = {
    "类型", "编号", "名称", "主机", "端口", "在线", "在途", "负载", "模型", "授权", "上线时间"};

const char* const kOnlineHeader[] = {"账号", "姓名", "专业",     "客户端",
                                     "系统", "被控", "上线时间", "状态"};

std::vector<std::string> header(const char* const* names, std::size_t n) {
    return std::vector<std::string>(names, names + n);
}

// A record's cells in its section's export: its kind, identifier and name
// (the first columns of the roster and of the servers alike), the other
// columns empty for the caller to fill.
static_assert(kRosterKind == kServerKind && kRosterId == kServerId && kRosterName == kServerName);
std::vector<std::string> recordCells(std::size_t columns, const char* kind, std::string id,
                                     std::string name) {
    std::vector<std::string> cells(columns);
    cells[kRosterKind] = kind;
    cells[kRosterId] = std::move(id);
    cells[kRosterName] = std::move(name);
    return cells;
}

const char* stateText(bool blocked, const char* blockedText = "已封禁") {
    return blocked ? blockedText : "正常";
}

} // namespace

std::vector<std::string> adminExportColumns(std::string_view sectionId) {
    if (sectionId == "roster") return header(kRosterHeader, kRosterColumns);
    if (sectionId == "servers") return header(kServerHeader, kServerColumns);
    if (sectionId == "online") return header(kOnlineHeader, std::size(kOnlineHeader));
    return {};
}

// The position of a path here is the index adminSectionResult uses. For "servers", answer 0 must
// be the devices and answer 1 the providers; swapping the two paths would make each part look for
// its array in the wrong answer.
std::vector<std::string> adminSectionPaths(std::string_view sectionId) {
    if (sectionId == "servers") return {"/admin/devices", "/lm/providers"};
    if (sectionId == "online") return {"/admin/online"};
    if (sectionId == "roster") return {"/admin/accounts-all"};
    return {"/live/list"};
}

ListLoadResult adminSectionResult(std::string_view sectionId,
                                  const std::vector<std::string>& answers) {
    // Guards the index, so with one answer for "servers" the providers part gets an empty view
    // instead of reading past the vector. The views point into answers, which outlives their use
    // here.
    auto answer = [&](std::size_t i) -> std::string_view {
        return i < answers.size() ? std::string_view(answers[i]) : std::string_view();
    };
    ListLoadResult result;
    result.sectionId = "admin:" + std::string(sectionId);
    if (sectionId == "servers")
        result.rows = adminServersRows(answer(0), answer(1));
    else if (sectionId == "online")
        result.rows = adminOnlineRows(answer(0));
    else if (sectionId == "roster")
        result.rows = adminRosterRows(answer(0));
    else
        result.rows = adminLiveRows(answer(0));
    return result;
}

std::vector<ListRow> adminServersRows(std::string_view devicesAnswer,
                                      std::string_view providersAnswer) {
    // The parameters follow the request order, the rows do not: providers come second as an
    // argument but first in the list.
    std::vector<ListRow> rows = rowsOf(providersAnswer, "providers", adminProviderRow);
    append(rows, rowsOf(devicesAnswer, "devices", adminServerDeviceRow));
    return rows;
}

std::vector<ListRow> adminOnlineRows(std::string_view answer) {
    // The banned sids are collected before any row is built, so each account needs one set lookup
    // rather than a scan of the banned array. If "banned" holds sid 7 and "list" holds 7 and 8,
    // only the row of 7 is marked.
    std::unordered_set<std::string> banned;
    const std::string bannedArray = jsonArrayText(answer, "banned");
    for (std::string_view item : jsonArrayItemViews(bannedArray))
        banned.insert(jsonString(item, "sid"));

    std::vector<ListRow> rows;
    const std::string list = jsonArrayText(answer, "list");
    const std::vector<std::string_view> items = jsonArrayItemViews(list);
    rows.reserve(items.size());
    for (std::string_view item : items)
        rows.push_back(adminOnlineRow(item, banned.count(jsonString(item, "sid")) != 0));
    return rows;
}

// Four kinds of record end up in one list. The first word of the tag tells them apart: "stu",
// "cant", "comp" or "dev".
std::vector<ListRow> adminRosterRows(std::string_view answer) {
    std::vector<ListRow> rows = rowsOf(answer, "students", adminStudentRow);
    append(rows, rowsOf(answer, "canteen", adminCanteenRow));
    append(rows, rowsOf(answer, "compute", adminComputeRow));
    append(rows, rowsOf(answer, "devices", adminDeviceRow));
    return rows;
}

std::vector<ListRow> adminLiveRows(std::string_view answer) {
    return rowsOf(answer, "list", adminLiveRow);
}

ListRow adminStudentRow(std::string_view item) {
    std::string sid = jsonString(item, "sid");
    std::string name = jsonString(item, "name");
    std::string college = jsonString(item, "college");
    std::string major = jsonString(item, "major");
    std::string className = jsonString(item, "className");
    std::string classCode = jsonString(item, "classCode");
    std::string sex = jsonString(item, "sex");
    bool online = jsonBool(item, "online");
    bool banned = jsonBool(item, "banned");

    std::string second = college;
    for (const std::string* part : {&major, &className, &sex}) {
        second += kDot;
        second += *part;
    }
    second += kDot;
    second += onlineText(online);

    ListRow row;
    row.line1 = toWide(banned ? name + std::string(kBannedMark) : name);
    row.line2 = toWide(second);
    row.tag = joinTag({"stu", name, college, major, className, classCode, sex, flag(banned)});
    row.cells = recordCells(kRosterColumns, "学生", sid, std::move(name));
    row.cells[kRosterCollege] = std::move(college);
    row.cells[kRosterMajor] = std::move(major);
    row.cells[kRosterClass] = std::move(className);
    row.cells[kRosterClassCode] = std::move(classCode);
    row.cells[kRosterSex] = std::move(sex);
    row.cells[kRosterOnline] = onlineText(online);
    row.cells[kRosterState] = stateText(banned);
    row.key = std::move(sid);
    return row;
}

ListRow adminCanteenRow(std::string_view item) {
    std::string sid = jsonString(item, "sid");
    std::string window = jsonString(item, "window");
    std::string label = jsonString(item, "label");
    std::string password = jsonString(item, "password");
    bool disabled = jsonBool(item, "disabled");
    bool online = jsonBool(item, "online");
    bool archived = jsonBool(item, "archived");

    std::string first = "【食堂】" + orElse(label, sid);
    if (disabled) first += kBannedMark;
    std::string second = "窗口 " + orElse(window, sid);
    second += kDot;
    second += onlineText(online);
    second += kDot;
    second += disabled ? "已封禁" : "正常";
    second += kDot;
    second += archivedText(archived);

    ListRow row;
    row.line1 = toWide(first);
    row.line2 = toWide(second);
    row.tag = joinTag(
        {"cant", sid, window, label, password, flag(disabled), flag(online), flag(archived)});
    row.cells = recordCells(kRosterColumns, "食堂窗口", sid, std::move(label));
    row.cells[kRosterWindow] = std::move(window);
    row.cells[kRosterOnline] = onlineText(online);
    row.cells[kRosterState] = stateText(disabled);
    row.cells[kRosterArchived] = archivedText(archived);
    row.key = std::move(sid);
    return row;
}

ListRow adminComputeRow(std::string_view item) {
    std::string id = jsonString(item, "id");
    std::string display = orElse(jsonString(item, "label"), jsonString(item, "name"));
    std::string host = jsonString(item, "host");
    std::string port = jsonString(item, "port");
    bool online = jsonBool(item, "online");
    bool disabled = jsonBool(item, "disabled");
    bool archived = jsonBool(item, "archived");
    std::string priority = std::to_string(jsonInt(item, "priority"));
    std::string kind = jsonString(item, "kind");

    std::string first = "【算力】" + orElse(display, id);
    if (disabled) first += "（已停用）";
    std::string second = hostAndPort(host, port);
    second += kDot;
    second += onlineText(online);
    second += kDot;
    second += "优先级 " + priority;
    second += kDot;
    second += kind;
    second += kDot;
    second += archivedText(archived);

    ListRow row;
    row.line1 = toWide(first);
    row.line2 = toWide(second);
    row.tag = joinTag(
        {"comp", id, priority, flag(disabled), flag(online), flag(archived), host, port, display});
    row.cells = recordCells(kRosterColumns, "算力机", id, std::move(display));
    row.cells[kRosterHost] = std::move(host);
    row.cells[kRosterPort] = std::move(port);
    row.cells[kRosterPriority] = std::move(priority);
    row.cells[kRosterNodeKind] = std::move(kind);
    row.cells[kRosterOnline] = onlineText(online);
    row.cells[kRosterState] = stateText(disabled, "已停用");
    row.cells[kRosterArchived] = archivedText(archived);
    row.key = std::move(id);
    return row;
}

ListRow adminDeviceRow(std::string_view item) {
    std::string deviceId = jsonString(item, "deviceId");
    std::string name = jsonString(item, "name");
    bool authed = jsonBool(item, "authed");
    bool banned = jsonBool(item, "banned");

    std::string first = "【设备】" + orElse(name, deviceId);
    if (banned) first += kBannedMark;
    std::string second = deviceId;
    second += kDot;
    second += authedText(authed);

    ListRow row;
    row.line1 = toWide(first);
    row.line2 = toWide(second);
    row.tag = joinTag({"dev", deviceId, name, flag(banned)});
    row.cells = recordCells(kRosterColumns, "设备", deviceId, std::move(name));
    row.cells[kRosterState] = stateText(banned);
    row.cells[kRosterAuthed] = authedText(authed);
    row.key = std::move(deviceId);
    return row;
}

ListRow adminProviderRow(std::string_view item) {
    std::string id = jsonString(item, "id");
    std::string name = jsonString(item, "name");
    bool healthy = jsonBool(item, "healthy");

    std::string host = jsonString(item, "host");
    std::string port = jsonString(item, "port");
    std::string busy = jsonString(item, "busy");
    std::string load = jsonString(item, "load");
    std::string models;
    for (const std::string& m : jsonArrayTexts(jsonArrayText(item, "models"))) {
        if (!models.empty()) models += ", ";
        models += m;
    }
    std::string second = hostAndPort(host, port);
    second += kDot;
    second += onlineText(healthy);
    second += kDot;
    second += "在途 " + busy;
    second += kDot;
    second += "负载 " + load;
    second += kDot;
    second += models;

    ListRow row;
    row.line1 = toWide("【算力】" + orElse(name, id));
    row.line2 = toWide(second);
    row.tag = joinTag({"prov", id});
    row.cells = recordCells(kServerColumns, "算力节点", id, std::move(name));
    row.cells[kServerHost] = std::move(host);
    row.cells[kServerPort] = std::move(port);
    row.cells[kServerOnline] = onlineText(healthy);
    row.cells[kServerBusy] = std::move(busy);
    row.cells[kServerLoad] = std::move(load);
    row.cells[kServerModels] = std::move(models);
    row.key = std::move(id);
    return row;
}

ListRow adminServerDeviceRow(std::string_view item) {
    std::string deviceId = jsonString(item, "deviceId");
    std::string name = jsonString(item, "name");

    const std::wstring onlineAt = formatTimestampMs(jsonString(item, "onlineAt"));
    const char* online = onlineText(jsonBool(item, "agentOnline"));
    const char* authed = authedText(jsonBool(item, "authed"));

    std::wstring second = toWide(deviceId);
    second += L" · " + onlineAt;
    second += L" · ";
    second += toWide(online);
    second += L" · ";
    second += toWide(authed);

    ListRow row;
    row.line1 = toWide(orElse(name, deviceId));
    row.line2 = std::move(second);
    row.tag = joinTag({"dev", deviceId});
    row.cells = recordCells(kServerColumns, "设备", deviceId, std::move(name));
    row.cells[kServerOnline] = online;
    row.cells[kServerAuthed] = authed;
    row.cells[kServerOnlineAt] = toUtf8(onlineAt);
    row.key = std::move(deviceId);
    return row;
}

ListRow adminOnlineRow(std::string_view item, bool banned) {
    std::string sid = jsonString(item, "sid");
    std::string name = jsonString(item, "name");

    std::string major = jsonString(item, "major");
    const std::wstring clients =
        joinLabels(jsonArrayTexts(jsonArrayText(item, "clients")), clientKindLabel);
    const std::wstring systems = joinLabels(jsonArrayTexts(jsonArrayText(item, "os")), osLabel);
    const bool agent = jsonBool(item, "agentOnline");
    const std::wstring onlineAt = formatTimestampMs(jsonString(item, "onlineAt"));

    std::wstring second = toWide(major);
    second += L" · " + clients;
    second += L" · " + systems;
    second += L" · 被控 ";
    second += agent ? L"在线" : L"\u2014";
    second += L" · " + onlineAt;

    ListRow row;
    row.line1 = toWide(banned ? name + std::string(kBannedMark) : name);
    row.line2 = std::move(second);
    row.tag = banned ? "ban1" : "ban0";
    row.cells = {sid,
                 std::move(name),
                 std::move(major),
                 toUtf8(clients),
                 toUtf8(systems),
                 onlineText(agent),
                 toUtf8(onlineAt),
                 stateText(banned)};
    row.key = std::move(sid);
    return row;
}

// host is read once since it serves both the second line and the last part of the tag.
ListRow adminLiveRow(std::string_view item) {
    std::string host = jsonString(item, "hostName");

    std::wstring second = toWide(host);
    second += L" · " + formatDuration(jsonString(item, "duration"));
    second += L" · " + formatFileSize(jsonString(item, "size"));
    second += L" · " + formatTimestampMs(jsonString(item, "ts"));

    ListRow row;
    row.key = jsonString(item, "id");
    row.line1 = toWide(jsonString(item, "name")); // no fallback to the id here
    row.line2 = std::move(second);
    // The replay reader takes this tag as it stands: file, MIME type, host.
    row.tag = jsonString(item, "file") + "\n" + jsonString(item, "mime") + "\n" + host;
    return row;
}

std::wstring clientKindLabel(std::string_view kind) {
    if (kind == "app") return L"手机 App";
    if (kind == "web") return L"网页";
    if (kind == "desktop") return L"桌面端";
    if (kind == "agent") return L"被控设备";
    if (kind == "admin") return L"管理员";
    return L"其他";
}

std::wstring osLabel(std::string_view os) {
    if (os == "windows") return L"Windows";
    if (os == "android") return L"Android";
    if (os == "ios") return L"iOS";
    if (os == "macos") return L"macOS";
    if (os == "linux") return L"Linux";
    if (os == "browser") return L"浏览器";
    return L"其他";
}

std::vector<std::string> jsonArrayTexts(std::string_view arrayText) {
    std::vector<std::string> out;
    for (std::string_view item : jsonArrayItemViews(arrayText)) {
        // The length test comes first because a lone quote is both front and back, and size() - 2
        // would then wrap around. The five characters "a b" with their quotes give a b; an element
        // such as 12 or null is kept as that text. Unlike modelNames, empty strings stay in the
        // result.
        if (item.size() >= 2 && item.front() == '"' && item.back() == '"')
            out.push_back(jsonUnescape(item.substr(1, item.size() - 2)));
        else
            out.emplace_back(item);
    }
    return out;
}

} // namespace zel
