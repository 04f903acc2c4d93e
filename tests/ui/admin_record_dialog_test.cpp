// The three record dialogs of the roster run on their own thread over a
// stand-in owner and driven through their messages: controls and layout,
// colours, the locked identifier in edit mode, the checks in their order
// with their texts, and every way of closing them.
#include "core/text.h"
#include "support/devserver_win.h"
#include "support/ui_driver_win.h"
#include "ui/admin/admin_records.h"
#include "ui/admin/record_dialog_win.h"
#include "ui/dialog_shot_win.h"
#include "ui/window_win.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace zeltest;
using zel::CanteenRecord;
using zel::ComputeRecord;
using zel::RecordKind;
using zel::StudentRecord;

namespace {

// One limit serves every wait of the fixture: for the dialog window, for a warning, for the end of
// the dialog's thread and for a colour on the screen.
constexpr int kWait = kMustHappenMs;

HWND makeOwner() {
    return makeOwnerWindow(120, 40, 900, 700);
}

// What one run of a dialog returned, as the field texts of its record.
struct Outcome {
    // Tells a run that returned nothing from one that returned a record; texts is left empty when
    // the dialog was not confirmed, so the tests look here before they trust an empty list.
    bool confirmed = false;
    std::vector<std::string> texts;
};

// Brings the three record types to one form, so a single outcome_ member can hold the result of
// whichever dialog ran. An empty optional becomes an unconfirmed outcome without texts.
template <typename Record> Outcome outcomeOf(const std::optional<Record>& r) {
    return r ? Outcome{true, zel::recordTexts(*r)} : Outcome{};
}

// GetPixel answers with a COLORREF, which keeps red in its lowest byte: r = 1, g = 2, b = 3
// becomes 0x00030201. Converting the theme colour first lets showsColour compare the two directly.
COLORREF colourOf(zel::Rgb c) {
    return RGB(c.r, c.g, c.b);
}

// open() starts a thread that creates the owner and stays inside the dialog call while the test
// thread drives the window. owner_ and ownerEnabledBefore_ are written before the dialog exists,
// so they can be read as soon as open() returns; outcome_, ownerEnabledAfter_ and quitPassedOn_
// are written after it returns and may be read only once closed() was true.
class AdminRecordDialogTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // A test that stopped at a failed ASSERT leaves its dialog running, and its thread cannot
        // end until the window closes. There is nothing to post to when the dialog window was not
        // found.
        if (ui_ && !ui_->finished() && dialog_) PostMessageW(dialog_, WM_CLOSE, 0, 0);
        // Dropped here, while the members the thread writes through `this` still exist: outcome_
        // is declared after ui_ and would otherwise be destroyed before it.
        ui_.reset();
    }

    // Runs the dialog of `kind` over a fresh owner on its own thread; `initial`
    // holds the record's texts in row order (empty: no initial record).
    void open(RecordKind kind, bool editMode, std::vector<std::string> initial = {}) {
        // Set before the thread starts, because spec() reads it on the test thread to learn which
        // window class to wait for.
        kind_ = kind;
        // `initial` is copied into the lambda, which outlives this call. A test that opens a
        // second dialog first waits for closed(): the new thread starts before the assignment
        // destroys the old UiThread, and both would write the same members.
        ui_ = std::make_unique<UiThread>([this, kind, editMode, initial] {
            owner_ = makeOwner();
            ownerEnabledBefore_ = IsWindowEnabled(owner_) != FALSE;
            // Rows missing from a short list read as empty strings: with two texts given, at(2) is
            // "". The result is a copy, as the two branches meet in std::string.
            const auto at = [&](std::size_t i) { return i < initial.size() ? initial[i] : ""; };
            switch (kind) {
            case RecordKind::Student: {
                // Stays an empty optional when no texts were given, which is how add mode is told
                // that there is no record to start from.
                std::optional<StudentRecord> start;
                if (!initial.empty())
                    start = StudentRecord{at(0), at(1), at(2), at(3), at(4), at(5), at(6)};
                // Does not return until the dialog is closed, so everything below this switch
                // describes the state after the dialog.
                outcome_ = outcomeOf(zel::runStudentDialog(owner_, editMode, start));
                break;
            }
            case RecordKind::Canteen: {
                std::optional<CanteenRecord> start;
                if (!initial.empty()) start = CanteenRecord{at(0), at(1), at(2), at(3)};
                outcome_ = outcomeOf(zel::runCanteenDialog(owner_, editMode, start));
                break;
            }
            case RecordKind::Compute: {
                std::optional<ComputeRecord> start;
                if (!initial.empty()) start = ComputeRecord{at(0), at(1), at(2), at(3)};
                outcome_ = outcomeOf(zel::runComputeDialog(owner_, editMode, start));
                break;
            }
            }
            // Read between the dialog's return and the owner's destruction, the only span in which
            // it shows whether the owner was enabled again.
            ownerEnabledAfter_ = IsWindowEnabled(owner_) != FALSE;
            MSG msg;
            // Looks without waiting for a quit message left in this thread's queue. After an
            // ordinary close there is none; after a quit that ended the dialog's own loop there
            // must be one for the loop outside.
            quitPassedOn_ = PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
            DestroyWindow(owner_);
        });
        // Searches by window class and thread together, so a dialog of the same class on another
        // thread is not taken for this one.
        dialog_ = waitThreadWindow(zel::toWide(spec().windowClass).c_str(), ui_->threadId(), kWait);
        ASSERT_NE(dialog_, nullptr);
    }

    // Follows kind_, so the window class and the OK identifier used by the helpers belong to the
    // dialog opened last.
    const zel::RecordDialogSpec& spec() const { return zel::recordDialogSpec(kind_); }
    // Waits for the dialog's thread to end. A true result is the precondition for reading what
    // that thread stored.
    bool closed() { return ui_->finish(kWait); }
    // Field identifiers count up from 101 in row order: row 0 is 101, row 3 is 104 and the student
    // dialog's row 6, the sex list, is 107.
    HWND field(int row) { return GetDlgItem(dialog_, 101 + row); }
    void type(int row, const std::wstring& text) { setControlText(dialog_, 101 + row, text); }
    // Rows beyond the end of the list keep their content. Student tests pass five or six texts, so
    // the sex list in row 6 is never given a text and is set through chooseSex.
    void fill(const std::vector<std::wstring>& texts) {
        for (std::size_t i = 0; i < texts.size(); ++i)
            type(static_cast<int>(i), texts[i]);
    }
    HWND sexList() { return field(6); }
    // The index counts the empty item as 0, 男 as 1 and 女 as 2; CB_ERR, which is -1, would mean
    // that no item is chosen.
    int sex() { return static_cast<int>(SendMessageW(sexList(), CB_GETCURSEL, 0, 0)); }
    // CB_SETCURSEL raises no CBN_SELCHANGE, so the dialog hears nothing of the change and has to
    // find it in the list when OK is pressed.
    void chooseSex(int i) { SendMessageW(sexList(), CB_SETCURSEL, WPARAM(i), 0); }

    // Presses OK and returns the warning it raised (empty when none came).
    SeenMessageBox okExpectingWarning() {
        SeenMessageBox seen;
        // The box is taken on a second thread started before the press, because a press can be
        // held up for as long as the modal box it raised stays open.
        std::thread reader([&] { takeMessageBox(seen, kWait); });
        pressButton(dialog_, spec().okId);
        // `seen` is filled through a reference by the reader, so it may be returned only after
        // that thread has ended.
        reader.join();
        return seen;
    }

    // A control's rectangle in the dialog's client coordinates.
    RECT clientRectOf(HWND control) {
        RECT rc;
        GetWindowRect(control, &rc);
        // Takes the RECT as two points and converts both corners from screen to client coordinates
        // in one call; a null source window stands for the screen.
        MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    }

    // Waits until the screen shows `colour` at the dialog's client point (x, y).
    bool showsColour(int x, int y, COLORREF colour) {
        POINT p{x, y};
        ClientToScreen(dialog_, &p);
        // Painting happens on the dialog's thread at its own time, so the pixel is read again
        // until it matches or the limit runs out. It comes from the screen itself, which includes
        // what the child controls draw.
        return waitFor(
            [&] {
                HDC screen = GetDC(nullptr);
                const COLORREF seen = GetPixel(screen, p.x, p.y);
                ReleaseDC(nullptr, screen);
                return seen == colour;
            },
            kWait);
    }

    RecordKind kind_ = RecordKind::Student;
    std::unique_ptr<UiThread> ui_;
    HWND dialog_ = nullptr;
    HWND owner_ = nullptr;
    Outcome outcome_;
    bool ownerEnabledBefore_ = false;
    bool ownerEnabledAfter_ = false;
    bool quitPassedOn_ = false;
};

TEST_F(AdminRecordDialogTest, StudentDialogInAddModeShowsItsFormAndReturnsTheRecordAsTyped) {
    open(RecordKind::Student, false);
    EXPECT_EQ(textOf(dialog_), L"添加成员");
    EXPECT_TRUE(ownerEnabledBefore_);
    EXPECT_FALSE(IsWindowEnabled(owner_));
    // 400 × 430 at 96 DPI, centred over the owner's window rectangle.
    RECT rc, owner;
    GetWindowRect(dialog_, &rc);
    GetWindowRect(owner_, &owner);
    EXPECT_EQ(rc.right - rc.left, zel::windowScale(dialog_)(400));
    EXPECT_EQ(rc.bottom - rc.top, zel::windowScale(dialog_)(430));
    EXPECT_EQ(rc.left, owner.left + (owner.right - owner.left - (rc.right - rc.left)) / 2);
    EXPECT_EQ(rc.top, owner.top + (owner.bottom - owner.top - (rc.bottom - rc.top)) / 2);
    wchar_t cls[32] = {};
    GetClassNameW(dialog_, cls, 32);
    EXPECT_STREQ(cls, L"ZelRosterDlg");

    const std::vector<std::wstring> labels = {L"学号", L"姓名",     L"学院", L"专业",
                                              L"班级", L"班级代码", L"性别"};
    for (int n = 0; n < 7; ++n) {
        EXPECT_EQ(controlText(dialog_, 500 + n), labels[static_cast<std::size_t>(n)]);
        ASSERT_NE(field(n), nullptr) << n;
        EXPECT_TRUE(IsWindowVisible(field(n)));
        EXPECT_TRUE(IsWindowEnabled(field(n)));
        const bool text = n < 6; // the seventh is the sex list
        if (text) {
            EXPECT_EQ(controlText(dialog_, 101 + n), L"") << n;
        }
        // Rows 34 apart from y 16: the label at x 20 (4 lower), the field at x 120.
        const RECT label = clientRectOf(GetDlgItem(dialog_, 500 + n));
        const RECT f = clientRectOf(field(n));
        EXPECT_EQ(label.left, zel::windowScale(dialog_)(20));
        EXPECT_EQ(label.top, zel::windowScale(dialog_)(16 + 34 * n + 4));
        EXPECT_EQ(f.left, zel::windowScale(dialog_)(120));
        EXPECT_EQ(f.top, zel::windowScale(dialog_)(16 + 34 * n));
        EXPECT_EQ(f.right - f.left, zel::windowScale(dialog_)(240));
        if (text) {
            EXPECT_EQ(f.bottom - f.top, zel::windowScale(dialog_)(28));
        }
        // Fields without a border; the first six scroll sideways.
        EXPECT_EQ(GetWindowLongW(field(n), GWL_STYLE) & WS_BORDER, 0);
        if (text) {
            EXPECT_NE(GetWindowLongW(field(n), GWL_STYLE) & ES_AUTOHSCROLL, 0);
        }
    }
    // The sex list: an empty first item, then 男 and 女; the empty one chosen.
    ASSERT_EQ(SendMessageW(sexList(), CB_GETCOUNT, 0, 0), 3);
    const std::vector<std::wstring> items = {L"", L"男", L"女"};
    for (int i = 0; i < 3; ++i) {
        wchar_t text[8] = {};
        SendMessageW(sexList(), CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(text, items[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(sex(), 0);
    EXPECT_EQ(controlText(dialog_, 108), L"确定");
    EXPECT_EQ(controlText(dialog_, 109), L"取消");
    const RECT ok = clientRectOf(GetDlgItem(dialog_, 108));
    const RECT cancel = clientRectOf(GetDlgItem(dialog_, 109));
    EXPECT_EQ(ok.left, zel::windowScale(dialog_)(20));
    EXPECT_EQ(ok.top, zel::windowScale(dialog_)(266));
    EXPECT_EQ(ok.right - ok.left, zel::windowScale(dialog_)(160));
    EXPECT_EQ(ok.bottom - ok.top, zel::windowScale(dialog_)(36));
    EXPECT_EQ(cancel.left, zel::windowScale(dialog_)(200));
    EXPECT_EQ(cancel.top, zel::windowScale(dialog_)(266));

    // Colours: the background, the fields, OK in the accent, cancel like a field.
    EXPECT_TRUE(showsColour(zel::windowScale(dialog_)(385), zel::windowScale(dialog_)(5),
                            colourOf(zel::kColorBackground)));
    EXPECT_TRUE(showsColour(zel::windowScale(dialog_)(120 + 240 - 6),
                            zel::windowScale(dialog_)(16 + 14), colourOf(zel::kColorField)));
    EXPECT_TRUE(showsColour(ok.left + 3, ok.top + 3, colourOf(zel::kColorAccent)));
    EXPECT_TRUE(showsColour(cancel.left + 3, cancel.top + 3, colourOf(zel::kColorField)));

    fill({L"2024101", L" 孙悦 ", L"", L"信息安全", L"安全2401", L""});
    chooseSex(2);
    pressButton(dialog_, 108);
    ASSERT_TRUE(closed());
    EXPECT_TRUE(ownerEnabledAfter_);
    ASSERT_TRUE(outcome_.confirmed);
    // As typed, nothing trimmed; college and class code may stay empty.
    EXPECT_EQ(outcome_.texts, (std::vector<std::string>{"2024101", " 孙悦 ", "", "信息安全",
                                                        "安全2401", "", "女"}));
}

TEST_F(AdminRecordDialogTest, StudentChecksAskForEveryRequiredFieldAndKeepWhatWasTyped) {
    open(RecordKind::Student, false);
    // Everything but the sex: still refused.
    fill({L"2024101", L"孙悦", L"信息工程学院", L"信息安全", L"安全2401", L"AQ2401"});
    SeenMessageBox seen = okExpectingWarning();
    EXPECT_EQ(seen.caption, L"名单管理");
    EXPECT_EQ(seen.text, L"学号 / 姓名 / 专业 / 班级 / 性别 为必填项");
    // A refused record must leave the dialog running with its contents, not close it unconfirmed.
    EXPECT_FALSE(ui_->finished());
    EXPECT_EQ(controlText(dialog_, 102), L"孙悦");
    EXPECT_EQ(controlText(dialog_, 106), L"AQ2401");

    // Each required field left empty in turn.
    chooseSex(1);
    // Rows 2 and 5, college and class code, are left out because they may be empty.
    for (int row : {0, 1, 3, 4}) {
        const std::wstring kept = controlText(dialog_, 101 + row);
        type(row, L"");
        seen = okExpectingWarning();
        EXPECT_EQ(seen.text, L"学号 / 姓名 / 专业 / 班级 / 性别 为必填项") << row;
        // Put back before the next round, so each warning has exactly one empty field as its
        // cause.
        type(row, kept);
    }
    EXPECT_EQ(sex(), 1);
    // With everything restored the same dialog accepts the record, so the five refusals before it
    // left nothing behind.
    pressButton(dialog_, 108);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(outcome_.confirmed);
    EXPECT_EQ(outcome_.texts.back(), "男");
}

TEST_F(AdminRecordDialogTest, EditModeLocksTheIdentifierAndKeepsIt) {
    open(RecordKind::Student, true,
         {"2024001", "张伟", "信息工程学院", "计算机科学与技术", "计科2401", "JK2401", "女"});
    EXPECT_EQ(textOf(dialog_), L"编辑成员");
    EXPECT_EQ(controlText(dialog_, 101), L"2024001");
    EXPECT_EQ(controlText(dialog_, 102), L"张伟");
    EXPECT_EQ(controlText(dialog_, 106), L"JK2401");
    EXPECT_EQ(sex(), 2);
    EXPECT_FALSE(IsWindowEnabled(field(0)));
    // The field is both disabled and read-only; the style is checked apart from the enabled state
    // because one does not imply the other.
    EXPECT_NE(GetWindowLongW(field(0), GWL_STYLE) & ES_READONLY, 0);
    for (int n = 1; n < 7; ++n)
        EXPECT_TRUE(IsWindowEnabled(field(n))) << n;

    // Even a text put into the locked field does not change the identifier.
    type(0, L"9999999");
    type(1, L"张伟伟");
    chooseSex(1);
    pressButton(dialog_, 108);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(outcome_.confirmed);
    // The identifier comes from the record the dialog was opened with, not from the control, which
    // holds 9999999 by now; the other changes are taken over.
    EXPECT_EQ(outcome_.texts,
              (std::vector<std::string>{"2024001", "张伟伟", "信息工程学院", "计算机科学与技术",
                                        "计科2401", "JK2401", "男"}));

    // A sex outside the list opens on the empty item.
    open(RecordKind::Student, true, {"2024005", "陈静", "", "人工智能", "智能2401", "", "未知"});
    EXPECT_EQ(sex(), 0);
    // Closed by cancel, since OK would be refused: the empty item counts as no sex chosen.
    pressButton(dialog_, 109);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(outcome_.confirmed);

    // The other two dialogs lock their first field too.
    open(RecordKind::Canteen, true, {"21", "3", "二食堂 麻辣烫", "mlt2024"});
    EXPECT_EQ(textOf(dialog_), L"编辑食堂窗口");
    EXPECT_FALSE(IsWindowEnabled(field(0)));
    EXPECT_EQ(controlText(dialog_, 101), L"21");
    EXPECT_EQ(controlText(dialog_, 104), L"mlt2024");
    type(1, L"4");
    // With four fields, 101 to 104, OK is 105 here and cancel 106, unlike 108 and 109 in the
    // student dialog.
    pressButton(dialog_, 105);
    ASSERT_TRUE(closed());
    EXPECT_EQ(outcome_.texts, (std::vector<std::string>{"21", "4", "二食堂 麻辣烫", "mlt2024"}));

    open(RecordKind::Compute, true, {"gpu-01", "图书馆 4090 主机", "10.20.1.8", "1234"});
    EXPECT_EQ(textOf(dialog_), L"编辑算力机");
    EXPECT_FALSE(IsWindowEnabled(field(0)));
    type(0, L"gpu-99");
    type(3, L"8081");
    pressButton(dialog_, 105);
    ASSERT_TRUE(closed());
    EXPECT_EQ(outcome_.texts,
              (std::vector<std::string>{"gpu-01", "图书馆 4090 主机", "10.20.1.8", "8081"}));
}

TEST_F(AdminRecordDialogTest, CanteenChecksRunInTheirOrder) {
    open(RecordKind::Canteen, false);
    EXPECT_EQ(textOf(dialog_), L"建档食堂窗口");
    RECT rc;
    GetWindowRect(dialog_, &rc);
    EXPECT_EQ(rc.right - rc.left, zel::windowScale(dialog_)(400));
    EXPECT_EQ(rc.bottom - rc.top, zel::windowScale(dialog_)(300));
    const std::vector<std::wstring> labels = {L"窗口编号", L"窗口号", L"窗口名称", L"登录密码"};
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(controlText(dialog_, 500 + n), labels[static_cast<std::size_t>(n)]);
    // The password is masked.
    EXPECT_NE(GetWindowLongW(field(3), GWL_STYLE) & ES_PASSWORD, 0);
    EXPECT_EQ(GetWindowLongW(field(1), GWL_STYLE) & ES_PASSWORD, 0);
    EXPECT_EQ(controlText(dialog_, 105), L"确定");
    EXPECT_EQ(controlText(dialog_, 106), L"取消");
    const RECT ok = clientRectOf(GetDlgItem(dialog_, 105));
    EXPECT_EQ(ok.top, zel::windowScale(dialog_)(158));

    struct Case {
        std::vector<std::wstring> texts; // 窗口编号, 窗口号, 窗口名称, 登录密码
        const wchar_t* message;
    };
    const std::wstring chinese22(22, L'密'); // 66 bytes in UTF-8
    const Case refused[] = {
        {{L"", L"3", L"麻辣烫", L""}, L"窗口编号为必填项"},
        {{L"9", L"", L"", L"x"}, L"窗口编号需为 10–100 的数字"}, // the number comes first
        {{L"101", L"3", L"", L""}, L"窗口编号需为 10–100 的数字"},
        {{L"1a", L"3", L"", L""}, L"窗口编号需为 10–100 的数字"},
        {{L" 12", L"3", L"", L""}, L"窗口编号需为 10–100 的数字"},
        {{L"12", L"", L"", L"x"}, L"窗口名称 / 窗口号至少填一项"},
        {{L"12", L"3", L"", L"abc"}, L"密码长度需为 4–64 位（留空表示免密）"},
        {{L"12", L"3", L"", std::wstring(65, L'a')}, L"密码长度需为 4–64 位（留空表示免密）"},
        {{L"12", L"3", L"", chinese22}, L"密码长度需为 4–64 位（留空表示免密）"},
    };
    for (const Case& c : refused) {
        fill(c.texts);
        SeenMessageBox seen = okExpectingWarning();
        EXPECT_EQ(seen.caption, L"食堂窗口") << zel::toUtf8(c.texts[0]);
        EXPECT_EQ(seen.text, c.message) << zel::toUtf8(c.texts[0]);
        EXPECT_FALSE(ui_->finished());
        EXPECT_EQ(controlText(dialog_, 104), c.texts[3]); // left as typed
    }
    // "010" is the number 10; a name without a window number will do; 64 ASCII characters too.
    fill({L"010", L"", L"三食堂 煎饼", std::wstring(64, L'p')});
    pressButton(dialog_, 105);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(outcome_.confirmed);
    EXPECT_EQ(outcome_.texts,
              (std::vector<std::string>{"010", "", "三食堂 煎饼", std::string(64, 'p')}));

    // No password at all signs in without one.
    open(RecordKind::Canteen, false);
    fill({L"100", L"7", L"", L""});
    pressButton(dialog_, 105);
    ASSERT_TRUE(closed());
    EXPECT_EQ(outcome_.texts, (std::vector<std::string>{"100", "7", "", ""}));
}

TEST_F(AdminRecordDialogTest, ComputeChecksTheIdentifierThenThePort) {
    open(RecordKind::Compute, false);
    EXPECT_EQ(textOf(dialog_), L"新建算力机账号");
    const std::vector<std::wstring> labels = {L"节点标识", L"名称/备注", L"主机地址", L"端口"};
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(controlText(dialog_, 500 + n), labels[static_cast<std::size_t>(n)]);

    struct Case {
        std::vector<std::wstring> texts; // 节点标识, 名称/备注, 主机地址, 端口
        const wchar_t* message;
    };
    // The first case has a bad port as well, yet the identifier is reported. 0 and 65536 lie just
    // outside the range, and the twenty nines exceed even a 64-bit integer, so the check has to
    // refuse a number that overflows instead of wrapping it.
    const Case refused[] = {
        {{L"", L"", L"", L"0"}, L"节点标识（学号/agentKey）为必填项"},
        {{L"gpu-09", L"", L"", L"0"}, L"端口需为 1–65535 的数字（留空默认 1234）"},
        {{L"gpu-09", L"", L"", L"65536"}, L"端口需为 1–65535 的数字（留空默认 1234）"},
        {{L"gpu-09", L"", L"", L"80a"}, L"端口需为 1–65535 的数字（留空默认 1234）"},
        {{L"gpu-09", L"", L"", L"99999999999999999999"},
         L"端口需为 1–65535 的数字（留空默认 1234）"},
    };
    for (const Case& c : refused) {
        fill(c.texts);
        SeenMessageBox seen = okExpectingWarning();
        // The port labels the failure, since four of the five cases share one identifier.
        EXPECT_EQ(seen.caption, L"算力机") << zel::toUtf8(c.texts[3]);
        EXPECT_EQ(seen.text, c.message) << zel::toUtf8(c.texts[3]);
        EXPECT_FALSE(ui_->finished());
    }
    fill({L"gpu-09", L"新主机", L"10.20.1.9", L"65535"});
    pressButton(dialog_, 105);
    ASSERT_TRUE(closed());
    EXPECT_EQ(outcome_.texts, (std::vector<std::string>{"gpu-09", "新主机", "10.20.1.9", "65535"}));

    // An empty port is accepted and comes back empty.
    open(RecordKind::Compute, false);
    fill({L"gpu-10", L"", L"", L""});
    pressButton(dialog_, 105);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(outcome_.confirmed);
    // The default of 1234 named in the warning is not filled in by the dialog; the empty text goes
    // back to the caller.
    EXPECT_EQ(outcome_.texts, (std::vector<std::string>{"gpu-10", "", "", ""}));
}

TEST_F(AdminRecordDialogTest, CancelEscTheCloseBoxAndQuitReturnNothing) {
    // Complete apart from the sex, which is chosen separately; the class code may stay empty. OK
    // would accept this record, so an empty result can only come from the way the dialog was
    // closed.
    const std::vector<std::wstring> valid = {L"2024101", L"孙悦", L"", L"信息安全", L"安全2401"};
    // Cancel.
    open(RecordKind::Student, false);
    fill(valid);
    chooseSex(1);
    pressButton(dialog_, 109);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(outcome_.confirmed);
    EXPECT_TRUE(ownerEnabledAfter_);

    // The close box, with a valid record typed.
    open(RecordKind::Student, false);
    fill(valid);
    chooseSex(1);
    EXPECT_FALSE(IsWindowEnabled(owner_));
    // The command the system sends for a click on the close box, which default handling turns into
    // WM_CLOSE.
    SendMessageW(dialog_, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(outcome_.confirmed);
    EXPECT_TRUE(ownerEnabledAfter_);
    // An ordinary close must leave no quit message behind, or it would end the message loop of the
    // thread that opened the dialog.
    EXPECT_FALSE(quitPassedOn_);

    // Esc.
    open(RecordKind::Canteen, false);
    fill({L"66", L"1", L"", L""});
    // Posted, not sent, and to a field, as a real key press reaches the focused control: only a
    // posted message passes through the dialog's message loop, where a key can be caught before
    // the field gets it.
    PostMessageW(field(1), WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(outcome_.confirmed);
    EXPECT_TRUE(ownerEnabledAfter_);

    // A quit message ends it unconfirmed and is posted again.
    open(RecordKind::Compute, true, {"gpu-01", "a", "b", "1"});
    // Goes to the thread and not to a window, so it ends the dialog's message loop directly. The
    // exit code 3 is not checked, just the presence of a quit afterwards.
    PostThreadMessageW(ui_->threadId(), WM_QUIT, 3, 0);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(outcome_.confirmed);
    EXPECT_TRUE(ownerEnabledAfter_);
    EXPECT_TRUE(quitPassedOn_);
}

// docs/student-dialog.png (only when ZEL_SCREENSHOT_DIR is set).
TEST_F(AdminRecordDialogTest, Screenshot) {
    const std::string folder = screenshotFolder();
    // Skips before a dialog is opened; TearDown copes with that because ui_ is still null.
    if (folder.empty()) GTEST_SKIP() << "ZEL_SCREENSHOT_DIR not set";
    open(RecordKind::Student, true,
         {"2024002", "李娜", "信息工程学院", "软件工程", "软工2401", "RG2401", "女"});
    const SIZE saved = saveClientPng(dialog_, folder + "/student-dialog.png");
    RECT rc;
    GetClientRect(dialog_, &rc);
    // A client rectangle starts at (0, 0), so its right and bottom are the width and height the
    // picture must have.
    EXPECT_EQ(saved.cx, rc.right);
    EXPECT_EQ(saved.cy, rc.bottom);
    pressButton(dialog_, 109);
    ASSERT_TRUE(closed());
}

} // namespace
