// The room dialog run on its own thread over a stand-in owner and driven
// through its messages: creation and invitation, the name check, and a long
// roster whose last candidates are scrolled to and checked.
#include "core/text.h"
#include "keyboard_driver_win.h"
#include "support/devserver_win.h"
#include "support/ui_driver_win.h"
#include "ui/dialog_shot_win.h"
#include "ui/rooms/room_dialog_win.h"
#include "ui/rooms/room_rules.h"
#include "ui/window_win.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace zeltest;
using zel::Candidate;
using zel::RoomDialogResult;

namespace {

constexpr int kWait = kMustHappenMs;

HWND makeOwner() {
    return makeOwnerWindow(40, 20, 900, 700);
}

std::vector<Candidate> classmates(int n) {
    std::vector<Candidate> out;
    for (int i = 0; i < n; ++i)
        out.push_back({"同学" + std::to_string(i), i % 3 == 0 ? "" : "专业" + std::to_string(i)});
    return out;
}

class RoomDialogTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (ui_ && !ui_->finished() && dialog_) PostMessageW(dialog_, WM_CLOSE, 0, 0);
        ui_.reset();
    }

    void open(const std::vector<Candidate>& candidates, bool invitation) {
        ui_ = std::make_unique<UiThread>([this, candidates, invitation] {
            owner_ = makeOwner();
            result_ = zel::runRoomDialog(owner_, candidates, invitation);
            ownerEnabledAfter_ = IsWindowEnabled(owner_) != FALSE;
            MSG msg;
            quitPassedOn_ = PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
            DestroyWindow(owner_);
        });
        dialog_ = waitThreadWindow(L"ZelRoomDlg", ui_->threadId(), kWait);
        ASSERT_NE(dialog_, nullptr);
        area_ = GetDlgItem(dialog_, zel::kRoomCandidateAreaId);
        ASSERT_NE(area_, nullptr);
        // Shown is not yet on top everywhere: on a busy machine the owner can
        // still answer for the dialog's place for a moment.
        ASSERT_TRUE(waitFor(
            [&] {
                RECT rc;
                GetWindowRect(area_, &rc);
                const POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
                return GetAncestor(WindowFromPoint(centre), GA_ROOT) == dialog_;
            },
            kWait));
    }

    bool closed() { return ui_->finish(kWait); }

    HWND box(int i) { return GetDlgItem(area_, zel::roomCandidateBoxId(i)); }
    HWND robot() { return GetDlgItem(area_, zel::kRoomRobotBoxId); }
    bool checked(HWND b) { return SendMessageW(b, BM_GETCHECK, 0, 0) == BST_CHECKED; }

    HWND bar() { return GetDlgItem(area_, zel::kRoomScrollBarId); }
    int scrollPos() {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_ALL;
        GetScrollInfo(bar(), SB_CTL, &si);
        return si.nPos;
    }

    // Whether a mouse could press the box: the window under its centre is the box.
    bool reachable(HWND b) {
        RECT rc;
        GetWindowRect(b, &rc);
        POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        return WindowFromPoint(centre) == b;
    }

    // A real press and release at the box's centre, as the mouse makes them.
    void clickAtCentre(HWND b) {
        RECT rc;
        GetClientRect(b, &rc);
        const LPARAM at = MAKELPARAM(rc.right / 2, rc.bottom / 2);
        SendMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(b, WM_LBUTTONUP, 0, at);
    }

    void wheel(HWND target, int delta) {
        RECT rc;
        GetWindowRect(area_, &rc);
        SendMessageW(target, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)),
                     MAKELPARAM(rc.left + 10, rc.top + 10));
    }

    std::unique_ptr<UiThread> ui_;
    HWND dialog_ = nullptr;
    HWND area_ = nullptr;
    HWND owner_ = nullptr;
    RoomDialogResult result_;
    bool ownerEnabledAfter_ = false;
    bool quitPassedOn_ = false;
};

TEST_F(RoomDialogTest, CreatingShowsTheFormAndReturnsNameAndMembersInListOrder) {
    open({{"李娜", "软件工程"}, {"王芳", ""}, {"刘洋", "电子信息工程"}}, false);
    EXPECT_EQ(textOf(dialog_), L"新建房间");
    EXPECT_FALSE(IsWindowEnabled(owner_));
    RECT client;
    GetClientRect(dialog_, &client);
    EXPECT_EQ(client.right, zel::windowScale(dialog_)(360));
    EXPECT_EQ(client.bottom, zel::windowScale(dialog_)(480));
    EXPECT_TRUE(isShown(dialog_, zel::kRoomNameLabelId));
    EXPECT_TRUE(isShown(dialog_, zel::kRoomNameEditId));
    EXPECT_EQ(controlText(dialog_, zel::kRoomNameLabelId), L"房间名称");
    EXPECT_EQ(controlText(dialog_, zel::kRoomHintLabelId), L"勾选房间成员（可勾选 AI 开启机器人）");
    EXPECT_EQ(textOf(box(0)), L"李娜  ·  软件工程");
    EXPECT_EQ(textOf(box(1)), L"王芳");
    EXPECT_EQ(textOf(box(2)), L"刘洋  ·  电子信息工程");
    EXPECT_EQ(textOf(robot()), L"AI");
    for (HWND b : {box(0), box(1), box(2), robot()}) {
        EXPECT_FALSE(checked(b));
        EXPECT_TRUE(reachable(b)); // three fit: nothing to scroll
    }
    EXPECT_EQ(scrollPos(), 0);

    pressButton(area_, zel::roomCandidateBoxId(2));
    pressButton(area_, zel::roomCandidateBoxId(0));
    pressButton(area_, zel::kRoomRobotBoxId);
    pressButton(area_, zel::roomCandidateBoxId(1));
    pressButton(area_, zel::roomCandidateBoxId(1)); // toggled back
    setControlText(dialog_, zel::kRoomNameEditId, L" 复习\"小组\" ");
    pressButton(dialog_, zel::kRoomOkButtonId);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(result_.confirmed);
    EXPECT_TRUE(ownerEnabledAfter_);
    EXPECT_EQ(result_.name, " 复习\"小组\" "); // whole text, not trimmed
    EXPECT_EQ(result_.members, (std::vector<std::string>{"李娜", "刘洋", "AI"}));
    EXPECT_EQ(zel::roomCreateBody(result_.name, result_.members),
              R"({"name":" 复习\"小组\" ","members":["李娜","刘洋","AI"]})");
}

TEST_F(RoomDialogTest, AnEmptyNameIsRefusedAndTheDialogStaysOpen) {
    open(classmates(2), false);
    pressButton(area_, zel::roomCandidateBoxId(1));
    SeenMessageBox seen;
    std::thread reader([&] { takeMessageBox(seen, kWait); });
    pressButton(dialog_, zel::kRoomOkButtonId);
    reader.join();
    EXPECT_EQ(seen.caption, L"新建房间");
    EXPECT_EQ(seen.text, L"请填写房间名称");
    EXPECT_FALSE(ui_->finished());
    EXPECT_TRUE(checked(box(1)));

    // No member at all is allowed once there is a name.
    pressButton(area_, zel::roomCandidateBoxId(1));
    setControlText(dialog_, zel::kRoomNameEditId, L"r");
    pressButton(dialog_, zel::kRoomOkButtonId);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(result_.confirmed);
    EXPECT_EQ(result_.name, "r");
    EXPECT_TRUE(result_.members.empty());
}

TEST_F(RoomDialogTest, AnInvitationHasNoNameAndMayCheckNothing) {
    open(classmates(3), true);
    EXPECT_EQ(textOf(dialog_), L"邀请成员");
    EXPECT_FALSE(isShown(dialog_, zel::kRoomNameLabelId));
    EXPECT_FALSE(isShown(dialog_, zel::kRoomNameEditId));
    EXPECT_EQ(controlText(dialog_, zel::kRoomHintLabelId),
              L"勾选要加入房间的同学（可勾选 AI 开启机器人）");
    // The boxes start higher without the name field.
    RECT areaRect;
    GetWindowRect(area_, &areaRect);
    POINT origin{0, 0};
    ClientToScreen(dialog_, &origin);
    EXPECT_EQ(areaRect.top - origin.y, zel::windowScale(dialog_)(44));

    pressButton(dialog_, zel::kRoomOkButtonId);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(result_.confirmed);
    EXPECT_EQ(result_.name, "");
    EXPECT_TRUE(result_.members.empty());
    EXPECT_EQ(zel::roomInviteBody("r7", result_.members), R"({"roomId":"r7","members":[]})");
}

TEST_F(RoomDialogTest, ALongRosterScrollsSoTheLastCandidatesAndTheRobotCanBeChecked) {
    const int n = 200;
    open(classmates(n), false);
    const zel::RoomCandidateArea layout = zel::roomCandidateArea(false, n);
    ASSERT_GT(layout.maxOffset, 0);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(bar(), SB_CTL, &si);
    EXPECT_EQ(si.nMax, layout.contentHeight - 1);
    EXPECT_EQ(static_cast<int>(si.nPage), layout.height);

    // At first the end of the list lies past the dialog's bottom edge.
    EXPECT_TRUE(reachable(box(0)));
    EXPECT_FALSE(reachable(box(150)));
    EXPECT_FALSE(reachable(box(n - 1)));
    EXPECT_FALSE(reachable(robot()));

    // The wheel: one notch is three boxes, turned over the dialog or the area.
    wheel(area_, -120);
    EXPECT_EQ(scrollPos(), 90);
    wheel(dialog_, -240);
    EXPECT_EQ(scrollPos(), 270);
    wheel(area_, 120);
    EXPECT_EQ(scrollPos(), 180);
    for (int i = 0; i < 100 && scrollPos() < layout.maxOffset; ++i)
        wheel(area_, -120);
    EXPECT_EQ(scrollPos(), layout.maxOffset);
    EXPECT_TRUE(reachable(box(n - 1)));
    EXPECT_TRUE(reachable(robot()));
    EXPECT_FALSE(reachable(box(0)));
    clickAtCentre(robot());
    clickAtCentre(box(n - 1)); // the keyboard focus stays here
    EXPECT_TRUE(checked(box(n - 1)));
    EXPECT_TRUE(checked(robot()));

    // The keyboard: tabbing onto a box out of view scrolls it in.
    SendMessageW(area_, WM_VSCROLL, SB_TOP, 0);
    EXPECT_FALSE(reachable(robot()));
    PostMessageW(box(n - 1), WM_KEYDOWN, VK_TAB, 0);
    // (Another thread does the scrolling: wait until the boxes have moved too.)
    EXPECT_TRUE(
        waitFor([&] { return scrollPos() == layout.maxOffset && reachable(robot()); }, kWait));

    // The scroll bar: top, a line, a page, the thumb, the bottom.
    SendMessageW(area_, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(scrollPos(), 0);
    EXPECT_TRUE(reachable(box(0)));
    SendMessageW(area_, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(scrollPos(), 30);
    SendMessageW(area_, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(scrollPos(), 30 + layout.height - 30); // a page keeps one box in sight
    SendMessageW(area_, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(scrollPos(), layout.maxOffset);
    SendMessageW(area_, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(scrollPos(), layout.maxOffset); // no further than the end

    // Box 150 brought into view and checked.
    SendMessageW(area_, WM_VSCROLL, SB_TOP, 0);
    for (int i = 0; i < 100 && !reachable(box(150)); ++i)
        wheel(area_, -120);
    ASSERT_TRUE(reachable(box(150)));
    clickAtCentre(box(150));

    setControlText(dialog_, zel::kRoomNameEditId, L"大群");
    pressButton(dialog_, zel::kRoomOkButtonId);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(result_.confirmed);
    EXPECT_EQ(result_.members, (std::vector<std::string>{"同学150", "同学199", "AI"}));
}

TEST_F(RoomDialogTest, CancelTheCloseBoxAndQuitEndItUnconfirmed) {
    open(classmates(2), false);
    pressButton(area_, zel::roomCandidateBoxId(0));
    setControlText(dialog_, zel::kRoomNameEditId, L"r");
    pressButton(dialog_, zel::kRoomCancelButtonId);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(result_.confirmed);
    EXPECT_TRUE(result_.members.empty());
    EXPECT_TRUE(ownerEnabledAfter_);

    open(classmates(2), true);
    SendMessageW(dialog_, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(result_.confirmed);
    EXPECT_FALSE(quitPassedOn_);

    open(classmates(2), true);
    PostThreadMessageW(ui_->threadId(), WM_QUIT, 3, 0);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(result_.confirmed);
    EXPECT_TRUE(ownerEnabledAfter_);
    EXPECT_TRUE(quitPassedOn_);
}

// The candidates from the keyboard: the arrows, the page keys, Home and End
// move the focus along the boxes and bring each into view; Enter ticks a box
// as a press does, and does not end the dialog.
TEST_F(RoomDialogTest, TheCandidatesFromTheKeyboard) {
    const int n = 200;
    open(classmates(n), true);
    const zel::RoomCandidateArea layout = zel::roomCandidateArea(true, n);
    const int perPage = layout.height / zel::kRoomBoxPitch;
    auto keyTo = [&](HWND from, WPARAM key, HWND expected) {
        PostMessageW(from, WM_KEYDOWN, key, 0);
        return waitFor([&] { return focusOf(ui_->threadId()) == expected; }, kWait);
    };
    ASSERT_TRUE(keyTo(box(0), VK_DOWN, box(1)));
    ASSERT_TRUE(keyTo(box(1), VK_UP, box(0)));
    ASSERT_TRUE(keyTo(box(0), VK_UP, box(0))); // the first stays the first
    ASSERT_TRUE(keyTo(box(0), VK_NEXT, box(perPage)));
    ASSERT_TRUE(keyTo(box(perPage), VK_END, robot()));
    // The box with the focus came into view.
    EXPECT_TRUE(
        waitFor([&] { return scrollPos() == layout.maxOffset && reachable(robot()); }, kWait));
    ASSERT_TRUE(keyTo(robot(), VK_PRIOR, box(n - perPage)));
    ASSERT_TRUE(keyTo(box(n - perPage), VK_HOME, box(0)));
    EXPECT_TRUE(waitFor([&] { return scrollPos() == 0 && reachable(box(0)); }, kWait));

    PostMessageW(box(0), WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(waitFor([&] { return checked(box(0)); }, kWait));
    PostMessageW(box(0), WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(waitFor([&] { return !checked(box(0)); }, kWait));
    PostMessageW(box(0), WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(waitFor([&] { return checked(box(0)); }, kWait));
    EXPECT_TRUE(IsWindow(dialog_));

    pressButton(dialog_, zel::kRoomOkButtonId);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(result_.confirmed);
    EXPECT_EQ(result_.members, (std::vector<std::string>{"同学0"}));
}

// docs/room-dialog.png (only when ZEL_SCREENSHOT_DIR is set).
TEST_F(RoomDialogTest, Screenshot) {
    const std::string folder = screenshotFolder();
    if (folder.empty()) GTEST_SKIP() << "ZEL_SCREENSHOT_DIR not set";
    open({{"李娜", "软件工程"},
          {"王芳", "数据科学与大数据技术"},
          {"刘洋", "电子信息工程"},
          {"陈静", "人工智能"},
          {"赵磊", "网络工程"},
          {"孙悦", "信息安全"},
          {"周杰", "物联网工程"},
          {"吴迪", "计算机科学与技术"},
          {"郑爽", "数字媒体技术"},
          {"冯雪", "通信工程"},
          {"褚亮", "自动化"},
          {"卫东", "软件工程"}},
         false);
    setControlText(dialog_, zel::kRoomNameEditId, L"数据结构复习小组");
    pressButton(area_, zel::roomCandidateBoxId(0));
    pressButton(area_, zel::roomCandidateBoxId(2));
    const SIZE saved = saveClientPng(dialog_, folder + "/room-dialog.png");
    RECT rc;
    GetClientRect(dialog_, &rc);
    EXPECT_EQ(saved.cx, rc.right);
    EXPECT_EQ(saved.cy, rc.bottom);
    pressButton(dialog_, zel::kRoomCancelButtonId);
    ASSERT_TRUE(closed());
}

} // namespace
