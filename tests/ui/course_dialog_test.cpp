// The course dialog run on its own thread over a stand-in owner and driven
// through its messages; a course then makes the whole trip through the
// substitute server and the timetable list.
#include "core/endpoint.h"
#include "core/json.h"
#include "core/settings.h"
#include "core/text.h"
#include "net/api.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"
#include "ui/lists/section_rows.h"
#include "ui/schedule/course_dialog_win.h"
#include "ui/schedule/course_rules.h"
#include "ui/window_win.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace zeltest;
using zel::Course;
using zel::CourseDialogResult;

namespace {

// Runs the modal course dialog on a UI thread of its own while the test thread reads and works its
// controls through window messages. CourseDialogTest opens it over a new owner window, and the UI
// thread leaves the outcome in fields that the test reads once that thread has ended.
// CourseTripTest adds a signed-in server session, turns each confirmed course into a request, and
// reads the timetable back as list rows, so a row can seed the next edit.
constexpr int kWait = kMustHappenMs;

HWND makeOwner() {
    return makeOwnerWindow(100, 50, 800, 600);
}

class CourseDialogTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // A test that stops at a failed assertion leaves the dialog's modal loop running, so the
        // dialog is asked to close before the thread object is released. The message is posted,
        // not sent, so teardown does not wait for the dialog to handle it.
        if (ui_ && !ui_->finished() && dialog_) PostMessageW(dialog_, WM_CLOSE, 0, 0);
        ui_.reset();
    }

    // Opens the dialog over a fresh owner on its own thread.
    void open(const Course& initial) {
        // `initial` is captured by value because the thread goes on using it after open() has
        // returned. `owner_` is assigned before the dialog runs, so it is set by the time the
        // dialog window can be found.
        ui_ = std::make_unique<UiThread>([this, initial] {
            owner_ = makeOwner();
            result_ = zel::runCourseDialog(owner_, initial);
            ownerEnabledAfter_ = IsWindowEnabled(owner_) != FALSE;
            MSG msg;
            // Looks for a WM_QUIT still queued after the dialog has returned, which tells whether
            // the dialog put back a quit that its own loop had taken.
            quitPassedOn_ = PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
            DestroyWindow(owner_);
        });
        dialog_ = waitThreadWindow(L"ZelCourseDlg", ui_->threadId(), kWait);
        ASSERT_NE(dialog_, nullptr);
    }

    // Must return true before `result_`, `ownerEnabledAfter_` or `quitPassedOn_` is read, since
    // the UI thread writes them after the dialog ends.
    bool closed() { return ui_->finish(kWait); }

    HWND dayList() { return GetDlgItem(dialog_, zel::kCourseDayList); }
    int day() { return static_cast<int>(SendMessageW(dayList(), CB_GETCURSEL, 0, 0)); }
    // CB_SETCURSEL raises no CBN_SELCHANGE, so a day chosen this way reaches the result only if
    // the dialog reads the list itself when saving.
    void chooseDay(int index) { SendMessageW(dayList(), CB_SETCURSEL, WPARAM(index), 0); }
    // The edits have consecutive control ids, so `i` is an offset from the first: 0 period, 1
    // start, 2 end, 3 title, 4 place, 5 teacher.
    std::wstring edit(int i) { return controlText(dialog_, zel::kCourseFirstEdit + i); }
    void type(int i, const std::wstring& text) {
        setControlText(dialog_, zel::kCourseFirstEdit + i, text);
    }
    // `texts` needs at least six entries, in the order of the edits; the index is not checked.
    void fill(const std::vector<std::wstring>& texts) {
        for (int i = 0; i < 6; ++i)
            type(i, texts[static_cast<std::size_t>(i)]);
    }

    // Presses "保存" and returns the message box it raised ({} when none).
    SeenMessageBox saveExpectingBox() {
        SeenMessageBox seen;
        // The box is modal and can hold up the press that raised it, so a second thread, started
        // first, waits for it. The join comes before the return because that thread fills `seen`
        // by reference.
        std::thread reader([&] { takeMessageBox(seen, kWait); });
        pressButton(dialog_, zel::kCourseSaveButton);
        reader.join();
        return seen;
    }

    std::unique_ptr<UiThread> ui_;
    HWND dialog_ = nullptr;
    HWND owner_ = nullptr;
    // Overwritten by each open() when its dialog returns, so one test can run several dialogs in
    // turn.
    CourseDialogResult result_;
    bool ownerEnabledAfter_ = false;
    bool quitPassedOn_ = false;
};

TEST_F(CourseDialogTest, AddingStartsEmptyAndReturnsTheCourseAsTyped) {
    open(Course{});
    EXPECT_EQ(textOf(dialog_), L"添加日程");
    EXPECT_FALSE(IsWindowEnabled(owner_));
    // Outer size 380 × 430 at 96 DPI, centred over the owner.
    RECT rc, owner;
    GetWindowRect(dialog_, &rc);
    GetWindowRect(owner_, &owner);
    EXPECT_EQ(rc.right - rc.left, zel::windowScale(dialog_)(380));
    EXPECT_EQ(rc.bottom - rc.top, zel::windowScale(dialog_)(430));
    // With an owner whose left edge is 100 and width 800, a 380 wide dialog belongs at 100 + (800
    // - 380) / 2 = 310.
    EXPECT_EQ(rc.left, owner.left + (owner.right - owner.left - (rc.right - rc.left)) / 2);

    // The position in this list is the value of Course::day: 0 is not scheduled, 1 is Monday and 7
    // is Sunday.
    const std::vector<std::wstring> days = {L"未排", L"周一", L"周二", L"周三",
                                            L"周四", L"周五", L"周六", L"周日"};
    ASSERT_EQ(SendMessageW(dayList(), CB_GETCOUNT, 0, 0), 8);
    for (int i = 0; i < 8; ++i) {
        wchar_t text[16] = {};
        // CB_GETLBTEXT takes no buffer length, so `text` must have room for the longest label and
        // its terminator.
        SendMessageW(dayList(), CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(text, days[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(day(), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(edit(i), L"");
    EXPECT_EQ(controlText(dialog_, zel::kCourseSaveButton), L"保存");
    EXPECT_EQ(controlText(dialog_, zel::kCourseCancelButton), L"取消");

    chooseDay(3);
    fill({L"第1-2节", L"08:00", L"09:35", L" 数据结构 ", L"教一-101", L"王建国"});
    pressButton(dialog_, zel::kCourseSaveButton);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(result_.confirmed);
    EXPECT_TRUE(ownerEnabledAfter_);
    const Course& c = result_.course;
    // A new course has no id yet; the trip test below sees one once the server has stored it.
    EXPECT_EQ(c.courseId, "");
    EXPECT_EQ(c.day, 3);
    EXPECT_EQ(c.period, "第1-2节");
    EXPECT_EQ(c.start, "08:00");
    EXPECT_EQ(c.end, "09:35");
    EXPECT_EQ(c.title, " 数据结构 "); // as typed, not trimmed
    EXPECT_EQ(c.place, "教一-101");
    EXPECT_EQ(c.teacher, "王建国");
}

TEST_F(CourseDialogTest, AnEmptyTitleIsRefusedAndTheDialogStaysOpen) {
    open(Course{});
    fill({L"第3节", L"10:00", L"", L"", L"", L""});
    SeenMessageBox seen = saveExpectingBox();
    EXPECT_EQ(seen.caption, L"泽澜墙");
    EXPECT_EQ(seen.text, L"请填写课程名称");
    // The refusal must leave the modal loop running, because the same dialog is saved again below.
    EXPECT_FALSE(ui_->finished());
    EXPECT_EQ(edit(0), L"第3节"); // what was typed stays

    type(3, L"   "); // blanks make a title
    pressButton(dialog_, zel::kCourseSaveButton);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(result_.confirmed);
    EXPECT_EQ(result_.course.title, "   ");
    EXPECT_EQ(result_.course.day, 0);
    // Not scheduled: the add body carries no "day".
    EXPECT_EQ(
        zel::addCourseRequest(result_.course).body,
        R"({"period":"第3节","start":"10:00","end":"","title":"   ","place":"","teacher":""})");
}

TEST_F(CourseDialogTest, EditingARowShowsEveryFieldAndKeepsItsId) {
    Course stored;
    stored.courseId = "c42";
    stored.day = 5;
    stored.period = "第7-8节";
    stored.start = "16:00";
    stored.end = "17:35";
    stored.title = "体育（篮球）";
    stored.place = "东区体育馆";
    stored.teacher = "赵强";
    stored.muted = true;
    // Goes through a list row, as editing from the timetable does, so the row has to carry the id
    // and the muted flag as well as the visible texts.
    const Course fromRow = zel::courseFromRow(zel::courseRow(stored));
    open(fromRow);
    EXPECT_EQ(textOf(dialog_), L"编辑日程");
    EXPECT_EQ(day(), 5);
    const std::vector<std::wstring> want = {L"第7-8节",      L"16:00",      L"17:35",
                                            L"体育（篮球）", L"东区体育馆", L"赵强"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(edit(i), want[static_cast<std::size_t>(i)]) << i;

    chooseDay(6);
    type(5, L"钱教练");
    pressButton(dialog_, zel::kCourseSaveButton);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(result_.confirmed);
    EXPECT_EQ(result_.course.courseId, "c42");
    // The flag is not among the fields filled in here, so the dialog has to carry it over from the
    // course it was given.
    EXPECT_TRUE(result_.course.muted);
    // The update body has the id and the edited fields but no muted flag; muting goes through a
    // request of its own.
    EXPECT_EQ(zel::updateCourseRequest(result_.course).body,
              R"({"courseId":"c42","day":6,"period":"第7-8节","start":"16:00","end":"17:35",)"
              R"("title":"体育（篮球）","place":"东区体育馆","teacher":"钱教练"})");
}

TEST_F(CourseDialogTest, CancelTheCloseBoxAndQuitEndItUnconfirmed) {
    Course c;
    c.title = "x";
    open(c);
    pressButton(dialog_, zel::kCourseCancelButton);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(result_.confirmed);
    EXPECT_TRUE(ownerEnabledAfter_);
    EXPECT_FALSE(quitPassedOn_);

    open(c);
    // SC_CLOSE is the command the close box issues; default handling turns it into WM_CLOSE.
    SendMessageW(dialog_, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(result_.confirmed);
    EXPECT_TRUE(ownerEnabledAfter_);

    open(c);
    // WM_QUIT belongs to a thread's queue and not to a window, hence the post to the thread. A
    // nested loop that takes it must post it again, or the loop outside would never end.
    PostThreadMessageW(ui_->threadId(), WM_QUIT, 7, 0);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(result_.confirmed);
    EXPECT_TRUE(ownerEnabledAfter_);
    EXPECT_TRUE(quitPassedOn_); // for the loop around the dialog
}

// ---- through the server --------------------------------------------------

class CourseTripTest : public CourseDialogTest {
  protected:
    void SetUp() override {
        server_.SetUpServer();
        server_.signInStudent("2024003");
    }
    // The dialog and its thread go first, while the server is still up.
    void TearDown() override {
        CourseDialogTest::TearDown();
        server_.TearDownServer();
    }
    ServerSession server_;

    // Fetches the list from the server on each call and builds the rows with the program's own
    // conversion, so the checks see stored data and not what the dialog returned.
    std::vector<zel::ListRow> timetable() {
        return zel::userSectionResult("tt", zel::apiGet(zel::kTimetableListPath), "王芳").rows;
    }
    // Matches the title with or without the muted bell. The pointer refers into `rows`, so it has
    // to be looked up again whenever that vector is assigned anew.
    const zel::ListRow* rowTitled(const std::vector<zel::ListRow>& rows, const std::wstring& t) {
        for (const zel::ListRow& r : rows)
            if (r.line1 == t || r.line1 == L"🔕 " + t) return &r;
        return nullptr;
    }
    // Returns the reply's "error" text; the tests take an empty string as success.
    std::string send(const zel::TimetableRequest& r) {
        return zel::jsonString(zel::apiPost(r.path, r.body), "error");
    }
};

TEST_F(CourseTripTest, AddedMutedEditedAndDeletedThroughTheServerAndTheList) {
    // Add.
    open(Course{});
    chooseDay(2);
    fill({L"第9-10节", L"18:30", L"20:05", L"编译原理", L"信息楼-305", L"钱七"});
    pressButton(dialog_, zel::kCourseSaveButton);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(result_.confirmed);
    EXPECT_EQ(send(zel::addCourseRequest(result_.course)), "");
    std::vector<zel::ListRow> rows = timetable();
    const zel::ListRow* row = rowTitled(rows, L"编译原理");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->line2, L"周二 · 第9-10节 · 18:30-20:05 · 信息楼-305 · 钱七");

    // Mute: the row's first line gets the bell.
    Course stored = zel::courseFromRow(*row);
    EXPECT_FALSE(stored.courseId.empty());
    // The request is given the current state, here not muted. `stored` is a copy, so its id stays
    // usable after `rows` is replaced, while its muted flag keeps the old value.
    EXPECT_EQ(send(zel::toggleMuteRequest(stored.courseId, stored.muted)), "");
    rows = timetable();
    row = rowTitled(rows, L"编译原理");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->line1, L"🔕 编译原理");

    // Edit from the row: the dialog shows what the server holds.
    open(zel::courseFromRow(*row));
    EXPECT_EQ(textOf(dialog_), L"编辑日程");
    EXPECT_EQ(day(), 2);
    EXPECT_EQ(edit(3), L"编译原理");
    EXPECT_EQ(edit(4), L"信息楼-305");
    // Only the start and the place change; the other fields must come back from the dialog as they
    // were loaded, which the second line of the row confirms below.
    type(1, L"19:00");
    type(4, L"信息楼-101");
    pressButton(dialog_, zel::kCourseSaveButton);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(result_.confirmed);
    EXPECT_EQ(send(zel::updateCourseRequest(result_.course)), "");
    std::vector<JournalEntry> updates = journalFor("/tt/course/update");
    ASSERT_EQ(updates.size(), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means that the body
    // begins with this id and day.
    EXPECT_EQ(updates[0].body.rfind("{\"courseId\":\"" + stored.courseId + "\",\"day\":2,", 0), 0u);
    rows = timetable();
    row = rowTitled(rows, L"编译原理");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->line1, L"🔕 编译原理"); // still muted
    EXPECT_EQ(row->line2, L"周二 · 第9-10节 · 19:00-20:05 · 信息楼-101 · 钱七");

    // Delete.
    EXPECT_EQ(send(zel::deleteCourseRequest(stored.courseId)), "");
    rows = timetable();
    // The lookup accepts the bell as well, so a course left behind in its muted form would still
    // be found here.
    EXPECT_EQ(rowTitled(rows, L"编译原理"), nullptr);
    EXPECT_NE(rowTitled(rows, L"高等数学"), nullptr); // the others stay
}

} // namespace
