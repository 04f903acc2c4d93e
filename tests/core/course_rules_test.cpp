/*
 * Checks the timetable rules as plain values, with no window or server. A Course is read from a
 * server reply, turned into a list row and back, edited through dialog texts and written out as
 * request paths and JSON bodies. The row is the central step: its key, first line and tag together
 * hold the whole course, so courseFromRow can rebuild it from the row alone. The last tests cover
 * the picture chooser's result and the size and encoding of a screenshot.
 */
#include "core/text.h"
#include "ui/schedule/course_rules.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

// The mark put before the title of a muted course, trailing space included. A title may begin with
// the same bytes, which the round-trip test makes use of.
const std::string kBell = "\xF0\x9F\x94\x95 ";

// Lets a table row give a whole course on one line. The arguments are passed on by position, and
// most are strings, so two swapped ones would still compile and only show up as wrong values.
Course course(std::string id, int day, std::string period, std::string start, std::string end,
              std::string title, std::string place, std::string teacher, bool muted) {
    return Course{std::move(id),
                  day,
                  std::move(period),
                  std::move(start),
                  std::move(end),
                  std::move(title),
                  std::move(place),
                  std::move(teacher),
                  muted};
}

// Compares field by field so that a failure names the field. A new Course field must be added here
// too, or the round-trip test won't notice that it gets lost.
void expectSameCourse(const Course& got, const Course& want) {
    EXPECT_EQ(got.courseId, want.courseId);
    EXPECT_EQ(got.day, want.day);
    EXPECT_EQ(got.period, want.period);
    EXPECT_EQ(got.start, want.start);
    EXPECT_EQ(got.end, want.end);
    EXPECT_EQ(got.title, want.title);
    EXPECT_EQ(got.place, want.place);
    EXPECT_EQ(got.teacher, want.teacher);
    EXPECT_EQ(got.muted, want.muted);
}

TEST(CourseRow, SecondLineParts) {
    struct Case {
        Course c;
        const char* line2;
    };
    // Empty parts vanish together with their separator. The start time carries the time part: a
    // start alone is shown, an end alone is not. Days 1 to 7 have a name; 0, 8 and -1 add nothing.
    // Being muted does not affect this line.
    const Case cases[] = {
        {course("c1", 3, "第1-2节", "08:00", "09:35", "数据结构", "", "", false),
         "周三 · 第1-2节 · 08:00-09:35"},
        {course("c1", 1, "", "", "09:35", "t", "A101", "", false),
         "周一 · A101"}, // no start: no time
        {course("c1", 7, "", "08:00", "", "t", "", "王老师", false), "周日 · 08:00 · 王老师"},
        {course("c1", 0, "第3节", "10:00", "11:00", "t", "B2", "李", false),
         "第3节 · 10:00-11:00 · B2 · 李"},
        {course("c1", 8, "", "", "", "t", "", "", false), ""}, // out-of-range day not shown
        {course("c1", -1, "", "", "", "t", "", "", false), ""},
        {course("c1", 5, "第7-8节", "16:00", "17:35", "体育", "操场", "赵", true),
         "周五 · 第7-8节 · 16:00-17:35 · 操场 · 赵"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(courseLine2(c.c), c.line2);
        EXPECT_EQ(courseRow(c.c).line2, toWide(c.line2));
    }
}

TEST(CourseRow, FirstLineTagAndKey) {
    Course muted = course("c7", 3, "第1-2节", "08:00", "09:35", "数据结构", "A101", "王", true);
    ListRow row = courseRow(muted);
    EXPECT_EQ(row.key, "c7");
    EXPECT_EQ(row.line1, toWide(kBell + "数据结构"));
    // The tag holds day, period, start, end, place, teacher and the muted flag, one per line. Id
    // and title are left out because the row's key and first line carry them.
    EXPECT_EQ(row.tag, "3\n第1-2节\n08:00\n09:35\nA101\n王\n1");

    Course plain = course("c8", 0, "", "", "", "T", "", "", false);
    EXPECT_EQ(courseLine1(plain), "T");
    // Empty fields keep their line break, so there are six of them for seven fields and each field
    // stays at its fixed position.
    EXPECT_EQ(courseTag(plain), "0\n\n\n\n\n\n0");
}

// courseFromRow must give back every field of the course the row was made from.
TEST(CourseRow, FromRowIsTheInverseOfTheRow) {
    // A line break separates the tag's fields, so breaks and backslashes inside a value have to be
    // escaped; a raw break in "第1\n2节" would shift the fields after it. The bell may be removed
    // only when the muted flag is set, and only once: c4 is not muted and keeps its own bell, c5
    // has two in its row and gets one back.
    const Course cases[] = {
        course("c1", 3, "第1-2节", "08:00", "09:35", "数据结构", "A101", "王老师", false),
        course("c2", 0, "", "", "", "x", "", "", false),
        course("c3", 7, "p", "s", "e", "t", "pl", "te", true),
        course("c4", 2, "", "", "", kBell + "铃声课", "", "", false), // title begins with the bell
        course("c5", 2, "", "", "", kBell + "铃声课", "", "", true),
        course("c6", 4, "第1\n2节", "08:00\n", "\\", "多行\n标题", "C:\\楼\\n", "a\\nb", false),
        course("c7", 1, "", "", "", "   ", "", "", true), // blanks kept
        course("", 9, "", "", "", "", "", "", false),     // out-of-range day survives the tag
        course("c9", 6, "\\\\n", "\n\n", "", "t", "\\", "\n", true),
    };
    for (const Course& c : cases) {
        // Failures inside the helper are reported at the helper's own lines; the trace adds which
        // course was being compared.
        SCOPED_TRACE(c.courseId + " " + c.title);
        expectSameCourse(courseFromRow(courseRow(c)), c);
    }
}

TEST(CourseRow, FromShortOrForeignTag) {
    // This tag stops after two of its seven fields. The ones that are absent read as empty, and
    // the course as not muted.
    ListRow row{"c1", L"标题", L"", "5\n第1节"};
    Course c = courseFromRow(row);
    EXPECT_EQ(c.day, 5);
    EXPECT_EQ(c.period, "第1节");
    EXPECT_EQ(c.start, "");
    EXPECT_FALSE(c.muted);
    EXPECT_EQ(c.title, "标题");

    // Decimal-prefix day, and muted only for exactly "1".
    Course d = courseFromRow(ListRow{"c2", L"x", L"", "3abc\n\n\n\n\n\n1 "});
    // The number is read up to the first other character, so "3abc" gives 3. The seventh field is
    // "1 " with a trailing blank, which is not exactly "1".
    EXPECT_EQ(d.day, 3);
    EXPECT_FALSE(d.muted);
    EXPECT_EQ(courseFromRow(ListRow{"c3", L"x", L"", ""}).day, 0);
}

TEST(CourseBody, Table) {
    struct Case {
        Course c;
        const char* body;
    };
    // The id is left out when empty and the day when outside 1 to 7, while the other texts are
    // sent even when empty. The muted flag is not part of the body, as the third row shows. The
    // day is written as a bare number.
    const Case cases[] = {
        {course("c9", 3, "第1-2节", "08:00", "09:35", "数据结构", "A101", "王", false),
         R"({"courseId":"c9","day":3,"period":"第1-2节","start":"08:00","end":"09:35",)"
         R"("title":"数据结构","place":"A101","teacher":"王"})"},
        {course("", 0, "", "", "", "T", "", "", false),
         R"({"period":"","start":"","end":"","title":"T","place":"","teacher":""})"},
        {course("", 7, "", "", "", "T", "", "", true),
         R"({"day":7,"period":"","start":"","end":"","title":"T","place":"","teacher":""})"},
        {course("c\"1", 8, "", "", "", "a\"b\\c", "", "", false),
         R"({"courseId":"c\"1","period":"","start":"","end":"","title":"a\"b\\c","place":"","teacher":""})"},
        {course("c2", 1, "x\ty", "", "", "t", "", "", false),
         R"({"courseId":"c2","day":1,"period":"x\ty","start":"","end":"","title":"t","place":"","teacher":""})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(courseBody(c.c), c.body);
}

TEST(CourseRequests, PathsAndBodies) {
    Course c = course("c5", 2, "p", "s", "e", "t", "pl", "te", false);
    TimetableRequest add = addCourseRequest(c);
    EXPECT_EQ(add.path, "/tt/course/add");
    // The course does have the id c5, so this shows that adding leaves it out on purpose.
    EXPECT_EQ(add.body.find("courseId"), std::string::npos);
    TimetableRequest upd = updateCourseRequest(c);
    EXPECT_EQ(upd.path, "/tt/course/update");
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(upd.body.rfind(R"({"courseId":"c5",)", 0), 0u);

    EXPECT_EQ(deleteCourseRequest("c5").path, "/tt/course/delete");
    EXPECT_EQ(deleteCourseRequest("c\"5").body, R"({"courseId":"c\"5"})");
    // The flag is the present state: a course that is not muted gets /tt/mute, a muted one
    // /tt/unmute.
    EXPECT_EQ(toggleMuteRequest("c5", false).path, "/tt/mute");
    EXPECT_EQ(toggleMuteRequest("c5", true).path, "/tt/unmute");
    EXPECT_EQ(toggleMuteRequest("c5", true).body, R"({"courseId":"c5"})");
    EXPECT_EQ(clearTimetableRequest().path, "/tt/clear");
    EXPECT_EQ(clearTimetableRequest().body, "{}");

    TimetableRequest up = timetableUploadRequest({"data:image/png;base64,QQ==", "data:x\"y"});
    EXPECT_EQ(up.path, "/tt/upload");
    // Several pictures go into one array in the order given, each escaped as a JSON string.
    // "append" is true for a single picture as well.
    EXPECT_EQ(up.body, R"({"images":["data:image/png;base64,QQ==","data:x\"y"],"append":true})");
    EXPECT_EQ(timetableUploadRequest({"u"}).body, R"({"images":["u"],"append":true})");
}

TEST(CourseList, ParsesTheTimetableReply) {
    // The three courses differ in how the day is written: a quoted number, a bare number, and a
    // quoted number with a letter after it.
    std::string reply =
        R"({"timetable":{"owner":"2024001","courses":[)"
        R"({"id":"k1","title":"数据结构","day":"3","period":"第1-2节",)"
        R"("start":"08:00","end":"09:35","place":"A101","teacher":"王","muted":true},)"
        R"({"id":"k2","title":"数字日","day":3,"muted":false},)"
        R"({"id":"k3","title":"x","day":"2x"}]}})";
    std::vector<Course> courses = parseTimetable(reply);
    ASSERT_EQ(courses.size(), 3u);
    expectSameCourse(courses[0],
                     course("k1", 3, "第1-2节", "08:00", "09:35", "数据结构", "A101", "王", true));
    EXPECT_EQ(courses[1].day, 0); // a bare number is not read as a weekday
    EXPECT_FALSE(courses[1].muted);
    EXPECT_EQ(courses[2].day, 2);

    // Goes from the reply straight to list rows, with the same bell and key that courseRow gives.
    std::vector<ListRow> rows = timetableRows(reply);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].key, "k1");
    EXPECT_EQ(rows[0].line1, toWide(kBell + "数据结构"));

    EXPECT_TRUE(parseTimetable("").empty());
    EXPECT_TRUE(parseTimetable(R"({"courses":[{"id":"k"}]})").empty()); // no "timetable" object
    EXPECT_TRUE(parseTimetable(R"({"timetable":{"courses":[]}})").empty());
}

TEST(CourseMenu, ItemsAndConfirmations) {
    // Flattens the menu to its texts so that one comparison covers both the order and the place of
    // the separator, which is recognised by its command and not by its text.
    auto texts = [](bool muted) {
        std::vector<std::string> out;
        for (const CourseMenuItem& i : courseRowMenu(muted))
            out.push_back(i.command == kCourseMenuSeparator ? "-" : i.text);
        return out;
    };
    EXPECT_EQ(texts(false), (std::vector<std::string>{"编辑", "静音", "删除", "-", "上传课表图",
                                                      "截屏识课", "清空全部"}));
    EXPECT_EQ(texts(true)[1], "取消静音");

    CourseConfirm del =
        deleteCourseConfirm(courseRow(course("c", 1, "", "", "", "英语", "", "", true)));
    // The question takes over the row's first line, so a muted course is named with its bell.
    EXPECT_EQ(del.text, "删除 " + kBell + "英语？");
    EXPECT_EQ(del.caption, "删除日程");
    EXPECT_TRUE(del.warning);
    CourseConfirm shot = captureScreenConfirm();
    EXPECT_EQ(shot.text, "确定后 3 秒截取当前主屏，请先切换到课表页面。");
    EXPECT_EQ(shot.caption, "截屏识课");
    EXPECT_FALSE(shot.warning);
    CourseConfirm clear = clearTimetableConfirm();
    EXPECT_EQ(clear.text, "清空你的全部日程与截图？");
    EXPECT_EQ(clear.caption, "清空日程");
    EXPECT_TRUE(clear.warning);
}

TEST(CourseDialog, LayoutCaptionAndFields) {
    std::vector<CourseDlgControl> layout = courseDialogLayout();
    // Sixteen controls: label and list for the weekday, six pairs of label and edit, and two
    // buttons. Pair i therefore sits at indexes 2 + 2i and 3 + 2i.
    ASSERT_EQ(layout.size(), 16u);
    EXPECT_EQ(layout[0].text, "星期");
    EXPECT_EQ(layout[1].kind, CourseDlgControlKind::DayList);
    EXPECT_EQ(layout[1].height, 120);
    // Label and edit of the title (i = 3).
    EXPECT_EQ(layout[2 + 2 * 3].text, "课程名称");
    // Each pair is 44 lower than the one before: the title's label is at 28 + 132 = 160 and its
    // edit at 44 + 132 = 176.
    EXPECT_EQ(layout[2 + 2 * 3].y, 28 + 44 * 3);
    EXPECT_EQ(layout[3 + 2 * 3].kind, CourseDlgControlKind::Edit);
    EXPECT_EQ(layout[3 + 2 * 3].field, 3);
    EXPECT_EQ(layout[3 + 2 * 3].y, 44 + 44 * 3);
    EXPECT_EQ(layout[3 + 2 * 3].width, 320);
    EXPECT_EQ(layout[14].text, "保存");
    EXPECT_EQ(layout[15].x, 190);
    EXPECT_EQ(layout[15].y, 314);
    // The position in this list is the day number itself, with 0 for no weekday, so the order must
    // not change.
    EXPECT_EQ(courseDayChoices(), (std::vector<std::string>{"未排", "周一", "周二", "周三", "周四",
                                                            "周五", "周六", "周日"}));

    Course existing = course("c3", 6, "p", "s", "e", "标题", "pl", "te", true);
    EXPECT_EQ(courseDialogCaption(existing), "编辑日程");
    EXPECT_EQ(courseDialogCaption(Course{}), "添加日程");
    EXPECT_EQ(courseDialogDayIndex(existing), 6);
    // Day 9 has no entry in the list, so the dialog falls back to the first one.
    EXPECT_EQ(courseDialogDayIndex(course("c", 9, "", "", "", "", "", "", false)), 0);
    auto texts = courseDialogTexts(existing);
    // The texts come in the order period, start, end, title, place, teacher. Index 3 is the same
    // number as the title edit's field.
    EXPECT_EQ(texts[3], "标题");

    // Saving with weekday "未排" keeps the id and sends no day.
    Course saved = courseFromDialog(existing, 0, texts);
    EXPECT_EQ(saved.courseId, "c3");
    EXPECT_EQ(saved.day, 0);
    // The muted flag does not travel with an edit, although this course is muted; it has requests
    // of its own.
    EXPECT_EQ(
        updateCourseRequest(saved).body,
        R"({"courseId":"c3","period":"p","start":"s","end":"e","title":"标题","place":"pl","teacher":"te"})");
}

TEST(CourseDialog, TitleValidation) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "请填写课程名称"},
        {" ", ""}, // blanks are a title; nothing is trimmed
        {"高数", ""},
    };
    for (const auto& [title, error] : cases) {
        // Only the title is required: the other texts stay empty in each case, and an empty error
        // means the course may be saved.
        Course c = courseFromDialog(Course{}, 2, {"", "", "", title, "", ""});
        EXPECT_EQ(courseDialogError(c), error) << title;
    }
}

TEST(CoursePictures, FiltersAndChosenPaths) {
    auto filters = timetablePictureFilters();
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].label, "图片");
    EXPECT_EQ(filters[0].patterns, "*.jpg;*.jpeg;*.png;*.webp");

    using namespace std::string_literals;
    // One chosen file arrives as a full path. The s suffix keeps the embedded zero characters; a
    // plain literal would be cut at the first one.
    EXPECT_EQ(chosenPicturePaths(L"C:\\a\\one.png\0\0"s),
              std::vector<std::wstring>{L"C:\\a\\one.png"});
    // With several files the folder comes first and the bare names follow, each ended by a zero
    // character, with one more at the end. The chosen order is kept. When adding cases, note that
    // a digit from 0 to 7 right after \0 would be read as part of that escape.
    EXPECT_EQ(chosenPicturePaths(L"C:\\pics\0b.png\0a.jpg\0\0"s),
              (std::vector<std::wstring>{L"C:\\pics\\b.png", L"C:\\pics\\a.jpg"}));
    // A drive root already ends in a backslash, so no second one is added.
    EXPECT_EQ(chosenPicturePaths(L"C:\\\0x.webp\0y.PNG\0\0"s),
              (std::vector<std::wstring>{L"C:\\x.webp", L"C:\\y.PNG"}));
    EXPECT_TRUE(chosenPicturePaths(L"").empty());
    // The extension is matched without regard to case.
    EXPECT_EQ(imageMimeType(toUtf8(L"C:\\pics\\y.PNG")), "image/png");
}

TEST(CourseScreenshot, ReducedSize) {
    struct Case {
        int w, h, tw, th;
    };
    // The longer side is limited to 1280 and the other follows in proportion, rounded down: 1999 *
    // 1280 / 3000 = 852.9 gives 852. A side never shrinks to nothing: 1 * 1280 / 1281 is below 1
    // and becomes 1. Smaller pictures are not enlarged, and a side of zero or less gives 0x0.
    const Case cases[] = {
        {2560, 1440, 1280, 720}, {1280, 800, 1280, 800},
        {1920, 1080, 1280, 720}, {3840, 2160, 1280, 720},
        {1000, 5000, 256, 1280}, {800, 600, 800, 600},
        {1281, 1, 1280, 1},      {5000, 1, 1280, 1},
        {3000, 1999, 1280, 852}, {1, 1, 1, 1},
        {0, 100, 0, 0},          {100, -1, 0, 0},
    };
    for (const Case& c : cases) {
        ScreenshotSize s = screenshotTargetSize(c.w, c.h);
        EXPECT_EQ(s.width, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.th) << c.w << "x" << c.h;
    }
    // No picture data gives an empty string, not a prefix with nothing behind it.
    EXPECT_EQ(screenshotDataUrl(""), "");
    // Two bytes make three base64 characters and one padding sign.
    EXPECT_EQ(screenshotDataUrl("\xff\xd8"), "data:image/jpeg;base64,/9g=");
    EXPECT_EQ(kScreenshotJpegQuality, 85);
}

} // namespace
