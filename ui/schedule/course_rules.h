// Rules of the course timetable: the course record, its list rows and their
// tag encoding, the row menu and its confirmations, the course dialog's
// layout and validation, the request paths and bodies, and the screenshot
// size rule. Pure functions; dialogs, menus, the capture and the requests
// belong to the caller.
//
// Request bodies here carry no token: apiPost / addTokenField append it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/chat/attachment_rules.h"
#include "ui/list_row.h"

namespace zel {

struct Course {
    std::string courseId; // empty for a course not yet created
    int day = 0;          // 1 = Monday ... 7 = Sunday; 0 = not scheduled
    std::string period;
    std::string start;
    std::string end;
    std::string title;
    std::string place;
    std::string teacher;
    bool muted = false;
};

// "周一" ... "周日" for 1..7; "" for any other day.
std::string weekdayName(int day);
// The dialog's weekday choices: "未排", then "周一" ... "周日" (index = day).
std::vector<std::string> courseDayChoices();

// Courses of a "/tt/mine" reply, in the reply's order ("day" is read as a
// string with decimal-prefix rules, "muted" as a boolean).
std::vector<Course> parseTimetable(std::string_view reply);

// Row texts. line1: title, after "🔕 " when muted. line2: weekday, period,
// time ("start-end", or start alone), place, teacher, the non-empty ones
// joined with " · ".
std::string courseLine1(const Course& c);
std::string courseLine2(const Course& c);
// day, period, start, end, place, teacher, "1"/"0" joined with line feeds.
// Inside a part a backslash is written "\\" and a line feed "\n", so a text
// holding either still decodes into the same seven parts.
std::string courseTag(const Course& c);

ListRow courseRow(const Course& c);
std::vector<ListRow> timetableRows(std::string_view reply);

// The inverse of courseRow: every field back, the title from line1.
Course courseFromRow(const ListRow& row);

// {"courseId":…,"day":N,"period":…,"start":…,"end":…,"title":…,"place":…,"teacher":…}
// "courseId" only when set, "day" only for 1..7.
std::string courseBody(const Course& c);
// {"courseId":…}
std::string courseIdBody(std::string_view courseId);

struct TimetableRequest {
    std::string path;
    std::string body;
};

TimetableRequest addCourseRequest(const Course& c);    // "/tt/course/add", no "courseId"
TimetableRequest updateCourseRequest(const Course& c); // "/tt/course/update"
TimetableRequest deleteCourseRequest(std::string_view courseId);
// "/tt/mute" for a course that is not muted, "/tt/unmute" for a muted one.
TimetableRequest toggleMuteRequest(std::string_view courseId, bool muted);
TimetableRequest clearTimetableRequest(); // "/tt/clear" with {}
// "/tt/upload" with {"images":[…],"append":true}; each data URL escaped.
TimetableRequest timetableUploadRequest(const std::vector<std::string>& dataUrls);
inline constexpr std::string_view kTimetableListPath = "/tt/mine";

// Row menu (right press), in order; command 0 is a separator.
enum CourseMenuCommand : int {
    kCourseMenuSeparator = 0,
    kCourseMenuEdit = 1,
    kCourseMenuToggleMute = 2,
    kCourseMenuDelete = 3,
    kCourseMenuUploadPictures = 4,
    kCourseMenuCaptureScreen = 5,
    kCourseMenuClearAll = 6,
};

struct CourseMenuItem {
    int command;
    std::string text; // UTF-8; empty for the separator
};

std::vector<CourseMenuItem> courseRowMenu(bool muted);

// A question asked with OK and Cancel before an action.
struct CourseConfirm {
    std::string text;
    std::string caption;
    bool warning; // warning icon, else information icon
};

CourseConfirm deleteCourseConfirm(const ListRow& row); // "删除 " + line1 + "？"
CourseConfirm captureScreenConfirm();
CourseConfirm clearTimetableConfirm();

// Course dialog.
inline constexpr int kCourseDlgWidth = 380; // outer size, 96-DPI units
inline constexpr int kCourseDlgHeight = 430;

enum class CourseDlgControlKind { Label, DayList, Edit, SaveButton, CancelButton };

struct CourseDlgControl {
    CourseDlgControlKind kind;
    int x, y, width, height; // client area, 96-DPI units
    bool smallFont;          // smallFont, else bodyFont
    std::string text;        // label text or button caption; "" for the list and edits
    int field;               // Edit: index into the six texts; -1 otherwise
};

// Weekday label and list, then label i / edit i for i = 0..5, then the buttons.
std::vector<CourseDlgControl> courseDialogLayout();

// Caption: "编辑日程" for a course with an id, else "添加日程".
std::string courseDialogCaption(const Course& initial);
// Index selected in the weekday list: the day for 1..7, else 0 ("未排").
int courseDialogDayIndex(const Course& initial);
// The six edit texts in layout order: period, start, end, title, place, teacher.
std::array<std::string, 6> courseDialogTexts(const Course& c);
// The course the dialog saves: the initial id and mute state, the chosen
// weekday and the six texts as typed (not trimmed).
Course courseFromDialog(const Course& initial, int dayIndex,
                        const std::array<std::string, 6>& texts);
// "请填写课程名称" for an empty title (blanks count as a title), else "".
std::string courseDialogError(const Course& c);
inline constexpr std::string_view kCourseDialogErrorCaption = "泽澜墙";

// Picture chooser of "上传课表图" (several files at once).
std::vector<FileDialogFilter> timetablePictureFilters();
// Paths of a multiple-selection chooser buffer: either one full path, or the
// folder followed by the file names, each ended by a NUL, the list ended by
// an empty entry. Paths come back in the buffer's order.
std::vector<std::wstring> chosenPicturePaths(std::wstring_view buffer);

// Screenshot ("截屏识课").
inline constexpr int kScreenshotMaxSide = 1280;
inline constexpr int kScreenshotJpegQuality = 85;
inline constexpr int kScreenshotDelayMs = 3000;
inline constexpr std::string_view kScreenshotFailedText = "截图失败：无法截取主屏";
inline constexpr std::string_view kTimetableCaption = "日程";

struct ScreenshotSize {
    int width = 0;
    int height = 0;
};

// Target size for a w × h screen: reduced so that the long side is at most
// 1280 (never enlarged), each side truncated and at least 1; {0, 0} when
// either side of the screen is below 1.
ScreenshotSize screenshotTargetSize(int width, int height);
// "data:image/jpeg;base64," + Base64 of the JPEG; "" for no bytes.
std::string screenshotDataUrl(std::string_view jpegBytes);

} // namespace zel
