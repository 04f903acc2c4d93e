#include "ui/schedule/course_rules.h"

#include "core/json.h"
#include "core/json_writer.h"
#include "core/text.h"

#include <algorithm>

namespace zel {

namespace {

constexpr std::string_view kMutedMark = "\xF0\x9F\x94\x95 "; // bell with slash, blank
constexpr std::string_view kSeparator = " \xC2\xB7 ";        // " · "

constexpr std::string_view kWeekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};

bool isScheduledDay(int day) {
    return day >= 1 && day <= 7;
}

// One tag part: a backslash and a line feed are written as escapes so that
// the parts can always be told apart again.
void appendTagPart(std::string& out, std::string_view text) {
    // The escaping matches joinTag in ui/row_tags, so tagField can read course tags too;
    // row_actions relies on this for the mute flag.
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
}

std::vector<std::string> splitTag(std::string_view tag) {
    // Starts with one part, so an empty tag decodes to a single empty part and parts[0] exists.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < tag.size(); ++i) {
        char c = tag[i];
        if (c == '\n') {
            parts.emplace_back();
        } else if (c == '\\' && i + 1 < tag.size() && (tag[i + 1] == '\\' || tag[i + 1] == 'n')) {
            parts.back() += tag[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

} // namespace

std::string weekdayName(int day) {
    // The range check guards the array access: day 1 reads entry 0 and day 7 entry 6.
    return isScheduledDay(day) ? std::string(kWeekdays[day - 1]) : std::string();
}

std::vector<std::string> courseDayChoices() {
    std::vector<std::string> out{"未排"};
    for (std::string_view d : kWeekdays)
        out.emplace_back(d);
    return out;
}

std::vector<Course> parseTimetable(std::string_view reply) {
    std::vector<Course> out;
    // Kept in a named string because the loop works on string_views, whose text has to outlive it.
    std::string courses = jsonArrayText(jsonObjectText(reply, "timetable"), "courses");
    for (std::string_view item : jsonArrayItemViews(courses)) {
        Course c;
        c.courseId = jsonString(item, "id");
        c.title = jsonString(item, "title");
        c.day = parseInt32Prefix(jsonString(item, "day"));
        c.period = jsonString(item, "period");
        c.start = jsonString(item, "start");
        c.end = jsonString(item, "end");
        c.place = jsonString(item, "place");
        c.teacher = jsonString(item, "teacher");
        c.muted = jsonBool(item, "muted");
        out.push_back(std::move(c));
    }
    return out;
}

std::string courseLine1(const Course& c) {
    return c.muted ? std::string(kMutedMark) + c.title : c.title;
}

std::string courseLine2(const Course& c) {
    std::string time;
    // An end without a start is left out: "08:00" and "09:40" give "08:00-09:40", "08:00" alone
    // stays as it is, and "09:40" as end alone gives no time.
    if (!c.start.empty()) time = c.end.empty() ? c.start : c.start + "-" + c.end;
    const std::string parts[] = {weekdayName(c.day), c.period, time, c.place, c.teacher};
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += kSeparator;
        out += p;
    }
    return out;
}

// The title is not in the tag; courseFromRow takes it from the row's first line. The order of the
// parts is a contract with courseFromRow and with the field number 6 in row_actions.
std::string courseTag(const Course& c) {
    std::string tag = std::to_string(c.day);
    for (const std::string* p : {&c.period, &c.start, &c.end, &c.place, &c.teacher}) {
        tag += '\n';
        appendTagPart(tag, *p);
    }
    tag += c.muted ? "\n1" : "\n0";
    return tag;
}

ListRow courseRow(const Course& c) {
    return ListRow{c.courseId, toWide(courseLine1(c)), toWide(courseLine2(c)), courseTag(c)};
}

std::vector<ListRow> timetableRows(std::string_view reply) {
    std::vector<ListRow> rows;
    for (const Course& c : parseTimetable(reply))
        rows.push_back(courseRow(c));
    return rows;
}

Course courseFromRow(const ListRow& row) {
    std::vector<std::string> parts = splitTag(row.tag);
    // Pads a short tag with empty parts so that the fixed indexes below are valid; parts beyond
    // the seventh are ignored.
    parts.resize(std::max<std::size_t>(parts.size(), 7));
    Course c;
    c.courseId = row.key;
    c.day = parseInt32Prefix(parts[0]);
    c.period = parts[1];
    c.start = parts[2];
    c.end = parts[3];
    c.place = parts[4];
    c.teacher = parts[5];
    c.muted = parts[6] == "1";
    c.title = toUtf8(row.line1);
    // The mark is removed just once and only for a muted course, so a title that itself begins
    // with the mark survives the round trip.
    if (c.muted && c.title.compare(0, kMutedMark.size(), kMutedMark) == 0)
        c.title.erase(0, kMutedMark.size());
    return c;
}

// The mute state is not part of the body; it is changed through toggleMuteRequest.
std::string courseBody(const Course& c) {
    JsonObject body;
    if (!c.courseId.empty()) body.str("courseId", c.courseId);
    if (isScheduledDay(c.day)) body.num("day", c.day);
    body.str("period", c.period)
        .str("start", c.start)
        .str("end", c.end)
        .str("title", c.title)
        .str("place", c.place)
        .str("teacher", c.teacher);
    return body.text();
}

std::string courseIdBody(std::string_view courseId) {
    return JsonObject().str("courseId", courseId).text();
}

TimetableRequest addCourseRequest(const Course& c) {
    // Works on a copy whose id is cleared, because courseBody sends any id that is set.
    Course fresh = c;
    fresh.courseId.clear();
    return {"/tt/course/add", courseBody(fresh)};
}

TimetableRequest updateCourseRequest(const Course& c) {
    // The course needs its id here: courseBody silently leaves out an empty one, and the request
    // would then name no course.
    return {"/tt/course/update", courseBody(c)};
}

TimetableRequest deleteCourseRequest(std::string_view courseId) {
    return {"/tt/course/delete", courseIdBody(courseId)};
}

// `muted` is the present state, not the wanted one, so true leads to "/tt/unmute".
TimetableRequest toggleMuteRequest(std::string_view courseId, bool muted) {
    return {muted ? "/tt/unmute" : "/tt/mute", courseIdBody(courseId)};
}

TimetableRequest clearTimetableRequest() {
    return {"/tt/clear", "{}"};
}

TimetableRequest timetableUploadRequest(const std::vector<std::string>& dataUrls) {
    JsonArray images;
    for (const std::string& u : dataUrls)
        images.str(u);
    return {"/tt/upload", JsonObject().array("images", images).boolean("append", true).text()};
}

std::vector<CourseMenuItem> courseRowMenu(bool muted) {
    return {
        {kCourseMenuEdit, "编辑"},
        {kCourseMenuToggleMute, muted ? "取消静音" : "静音"},
        {kCourseMenuDelete, "删除"},
        {kCourseMenuSeparator, ""},
        {kCourseMenuUploadPictures, "上传课表图"},
        {kCourseMenuCaptureScreen, "截屏识课"},
        {kCourseMenuClearAll, "清空全部"},
    };
}

CourseConfirm deleteCourseConfirm(const ListRow& row) {
    // Uses the line as displayed, so a muted course is named with its mark.
    return {"删除 " + toUtf8(row.line1) + "？", "删除日程", true};
}

CourseConfirm captureScreenConfirm() {
    return {"确定后 3 秒截取当前主屏，请先切换到课表页面。", "截屏识课", false};
}

CourseConfirm clearTimetableConfirm() {
    return {"清空你的全部日程与截图？", "清空日程", true};
}

std::vector<CourseDlgControl> courseDialogLayout() {
    static constexpr std::string_view kLabels[] = {
        "节次（如 第1-2节）", "开始时间 HH:MM", "结束时间 HH:MM", "课程名称", "教室 / 地点", "教师",
    };
    std::vector<CourseDlgControl> out;
    out.push_back({CourseDlgControlKind::Label, 20, 0, 90, 24, true, "星期", -1});
    out.push_back({CourseDlgControlKind::DayList, 120, 0, 240, 120, false, "", -1});
    for (int i = 0; i < 6; ++i) {
        // 16 high: the label ends where its edit box begins.
        out.push_back({CourseDlgControlKind::Label, 20, 28 + 44 * i, 300, 16, true,
                       std::string(kLabels[i]), -1});
        out.push_back({CourseDlgControlKind::Edit, 20, 44 + 44 * i, 320, 28, false, "", i});
    }
    out.push_back({CourseDlgControlKind::SaveButton, 20, 314, 150, 36, false, "保存", -1});
    out.push_back({CourseDlgControlKind::CancelButton, 190, 314, 150, 36, false, "取消", -1});
    return out;
}

std::string courseDialogCaption(const Course& initial) {
    return initial.courseId.empty() ? "添加日程" : "编辑日程";
}

int courseDialogDayIndex(const Course& initial) {
    return isScheduledDay(initial.day) ? initial.day : 0;
}

std::array<std::string, 6> courseDialogTexts(const Course& c) {
    return {c.period, c.start, c.end, c.title, c.place, c.teacher};
}

Course courseFromDialog(const Course& initial, int dayIndex,
                        const std::array<std::string, 6>& texts) {
    Course c;
    c.courseId = initial.courseId;
    c.muted = initial.muted;
    // List index and day number coincide; anything outside 0..7 becomes 0, not scheduled.
    c.day = dayIndex >= 0 && dayIndex <= 7 ? dayIndex : 0;
    c.period = texts[0];
    c.start = texts[1];
    c.end = texts[2];
    c.title = texts[3];
    c.place = texts[4];
    c.teacher = texts[5];
    return c;
}

std::string courseDialogError(const Course& c) {
    return c.title.empty() ? "请填写课程名称" : "";
}

std::vector<FileDialogFilter> timetablePictureFilters() {
    return attachmentDialogFilters(AttachmentKind::Picture);
}

std::vector<std::wstring> chosenPicturePaths(std::wstring_view buffer) {
    std::vector<std::wstring> entries;
    std::size_t pos = 0;
    while (pos < buffer.size()) {
        std::size_t end = buffer.find(L'\0', pos);
        if (end == std::wstring_view::npos) end = buffer.size();
        if (end == pos) break; // the empty entry ends the list
        entries.emplace_back(buffer.substr(pos, end - pos));
        pos = end + 1;
    }
    // A single entry is already a full path. With more, the first is the folder: "C:\pics",
    // "a.png", "b.png" gives "C:\pics\a.png" and "C:\pics\b.png".
    if (entries.size() <= 1) return entries;
    std::wstring folder = entries[0];
    // A drive root such as "C:\" already ends in a separator and must not get a second one.
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    std::vector<std::wstring> paths;
    for (std::size_t i = 1; i < entries.size(); ++i)
        paths.push_back(folder + entries[i]);
    return paths;
}

ScreenshotSize screenshotTargetSize(int width, int height) {
    if (width < 1 || height < 1) return {};
    const std::int64_t longSide = std::max(width, height);
    if (longSide <= kScreenshotMaxSide) return {width, height};
    // Exact integer form of side * (1280 / longSide), truncated.
    auto scaled = [&](int side) {
        // Multiplying before dividing keeps precision, and 64 bits keep the product from
        // overflowing. A 1920 x 1080 screen gives 1280 and 1080 * 1280 / 1920 = 720.
        std::int64_t v = static_cast<std::int64_t>(side) * kScreenshotMaxSide / longSide;
        // A very thin screen could truncate to 0: 3000 x 1 gives 1 * 1280 / 3000 = 0, raised to 1.
        return static_cast<int>(std::max<std::int64_t>(v, 1));
    };
    return {scaled(width), scaled(height)};
}

std::string screenshotDataUrl(std::string_view jpegBytes) {
    // Without this check, no bytes would yield a prefix with no picture behind it; the empty
    // result lets the caller tell that there is no image.
    if (jpegBytes.empty()) return {};
    return makeDataUrl("image/jpeg", jpegBytes);
}

} // namespace zel
