// The account dialog in its three modes, run on its own thread over a
// stand-in owner against the substitute server, driven through its messages.
#include "core/endpoint.h"
#include "core/json.h"
#include "core/settings.h"
#include "core/text.h"
#include "net/api.h"
#include "net/http.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"
#include "ui/dialog_shot_win.h"
#include "ui/process_memory_win.h"
#include "ui/login/account_dialog_win.h"
#include "ui/post_win.h"
#include "ui/window_win.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>

#include <memory>

using namespace zeltest;
using zel::AccMode;

namespace {

// One limit serves the waits in these tests for windows, list contents, message texts and the end
// of the dialog thread.
constexpr int kWait = kMustHappenMs;

HWND makeOwner() {
    return makeOwnerWindow(60, 40, 900, 640);
}

// Carries the wanted title into the enumeration and the window found back out, since EnumWindows
// hands its callback a single LPARAM.
struct TitledSearch {
    const wchar_t* title;
    HWND found;
};

// Returning FALSE ends the enumeration at the first match; TRUE moves on to the next window. The
// process test keeps out a dialog of the same class and title that belongs to another running
// process.
BOOL CALLBACK matchTitled(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<TitledSearch*>(param);
    wchar_t cls[32] = {};
    GetClassNameW(window, cls, 32);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // The class alone is not enough here: the devices dialog and the password dialog opened over
    // it both have class ZelAccDlg, so the title decides.
    if (pid == GetCurrentProcessId() && IsWindowVisible(window) && wcscmp(cls, L"ZelAccDlg") == 0 &&
        textOf(window) == s->title) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

// Enumerates again until a match turns up, and returns null when the time runs out. The result of
// EnumWindows is not looked at, because it is FALSE also when the callback stops early on a match.
HWND waitDialogTitled(const wchar_t* title) {
    TitledSearch s{title, nullptr};
    waitFor(
        [&] {
            EnumWindows(matchTitled, reinterpret_cast<LPARAM>(&s));
            return s.found != nullptr;
        },
        kWait);
    return s.found;
}

// A device login of the student, named as a device of its own.
zel::SavedAccount deviceLogin(const std::string& sid, const std::string& client,
                              const std::string& os, const std::string& deviceName) {
    // Only deviceName is escaped. The other three strings go into the JSON as they are, so callers
    // must pass them without quotes or backslashes.
    std::string reply =
        devserverControl("POST", "/token",
                         "{\"sid\":\"" + sid + "\",\"client\":\"" + client + "\",\"os\":\"" + os +
                             "\",\"deviceName\":\"" + zel::jsonEscape(deviceName) + "\"}")
            .body;
    zel::SavedAccount a;
    a.sid = sid;
    a.name = zel::jsonString(reply, "name");
    a.token = zel::jsonString(reply, "token");
    // Both token fields get the one token from the reply, so the account carries the same value
    // whichever of them a request takes.
    a.adminToken = a.token;
    a.savedAt = 1700000000;
    return a;
}

// The dialog is modal, so showAccountDialog runs on the UiThread while the test thread looks at
// the windows and sends messages. The fields below are shared by both threads without a lock; the
// order of steps in open() and closed() is what makes reading them valid.
class AccountDialogTest : public ServerTest {
  protected:
    void TearDown() override {
        // A test that stopped at a failed assertion leaves the dialog's loop running, so it is
        // told to close before ui_ is dropped. The server fixture is torn down last, after the
        // thread that may still be talking to it.
        if (ui_ && !ui_->finished() && dialog_) PostMessageW(dialog_, WM_CLOSE, 0, 0);
        ui_.reset();
        ServerTest::TearDown();
    }

    // The owner is created and destroyed on the dialog's thread, because a window belongs to the
    // thread that made it and only that thread can destroy it. A failed assertion in here returns
    // from open() only, not from the test that called it.
    void open(AccMode mode) {
        ui_ = std::make_unique<UiThread>([this, mode] {
            owner_ = makeOwner();
            zel::showAccountDialog(owner_, mode);
            // Read after the modal call has returned and before the owner is destroyed; afterwards
            // there would be no window to ask.
            ownerEnabledAfter_ = IsWindowEnabled(owner_) != FALSE;
            DestroyWindow(owner_);
        });
        // Once the dialog is found, owner_ has been set too, since the thread makes the owner
        // first. Tests may therefore use owner_ right after open().
        dialog_ = waitThreadWindow(L"ZelAccDlg", ui_->threadId(), kWait);
        ASSERT_NE(dialog_, nullptr);
    }

    // Waits for the thread's function to return. ownerEnabledAfter_ means something only after
    // this has succeeded.
    bool closed() { return ui_->finish(kWait); }

    HWND list() { return GetDlgItem(dialog_, zel::kAccList); }
    std::wstring message(HWND d = nullptr) {
        return controlText(d ? d : dialog_, zel::kAccMessageLine);
    }
    // The list holds n rows with the first one selected (another thread fills it).
    bool listHas(std::size_t n) {
        // Rows and selection are tested together, so a list that is filled but has no selection
        // yet does not count as ready. For n = 0 the expected selection is -1, which a list box
        // reports when nothing is selected.
        return waitFor(
            [&] {
                return listBoxItems(list()).size() == n && listBoxSelection(list()) == (n ? 0 : -1);
            },
            kWait);
    }
    bool messageBecomes(const std::wstring& text, HWND d = nullptr) {
        return waitFor([&] { return message(d) == text; }, kWait);
    }
    // The list was requested `n` times so far.
    bool loadedTimes(const std::string& path, std::size_t n) {
        // The count must match exactly: one request too many makes the wait run out and fail.
        // Requests the test itself makes to the path count as well.
        return waitFor([&] { return journalFor(path).size() == n; }, kWait);
    }

    std::unique_ptr<UiThread> ui_;
    HWND dialog_ = nullptr;
    HWND owner_ = nullptr;
    bool ownerEnabledAfter_ = false;
};

TEST_F(AccountDialogTest, DevicesAreListedWithThisConsoleMarked) {
    const zel::SavedAccount me = deviceLogin("2024002", "desktop", "windows", "宿舍电脑");
    deviceLogin("2024002", "web", "macos", "");
    deviceLogin("2024002", "", "linux", "");
    signIn(me);
    open(AccMode::Devices);
    EXPECT_EQ(textOf(dialog_), L"已登录设备");
    EXPECT_FALSE(IsWindowEnabled(owner_));
    // A client area of 480 × 290, the frame on top.
    RECT rc;
    GetClientRect(dialog_, &rc);
    EXPECT_EQ(rc.right, zel::windowScale(dialog_)(480));
    EXPECT_EQ(rc.bottom, zel::windowScale(dialog_)(290));
    EXPECT_EQ(controlText(dialog_, zel::kAccLogoutButton), L"踢出选中设备");
    EXPECT_EQ(controlText(dialog_, zel::kAccPasswordButton), L"修改密码");
    EXPECT_EQ(controlText(dialog_, zel::kAccCloseButton), L"关闭");

    ASSERT_TRUE(listHas(4));
    EXPECT_EQ(
        listBoxItems(list()),
        (std::vector<std::wstring>{L"李娜的手机 · 手机/android", L"宿舍电脑 · 桌面/windows（本机）",
                                   L"web · 网页/macos", L"未命名设备 · /linux"}));
    EXPECT_TRUE(messageBecomes(L""));

    pressButton(dialog_, zel::kAccCloseButton);
    ASSERT_TRUE(closed());
    EXPECT_TRUE(ownerEnabledAfter_);
}

TEST_F(AccountDialogTest, LoggingOutADeviceReloadsTheList) {
    const zel::SavedAccount me = deviceLogin("2024002", "desktop", "windows", "宿舍电脑");
    signIn(me);
    open(AccMode::Devices);
    ASSERT_TRUE(listHas(2));

    // An index of -1 clears the selection that loading the list had made.
    SendMessageW(list(), LB_SETCURSEL, WPARAM(-1), 0);
    pressButton(dialog_, zel::kAccLogoutButton);
    EXPECT_EQ(message(), L"请先选择设备");
    EXPECT_TRUE(journalFor("/account/logout-device").empty());

    // The phone (first row) goes.
    const std::vector<std::string> devices =
        zel::jsonArrayItems(zel::jsonArrayText(zel::apiGet("/account/devices"), "devices"));
    ASSERT_EQ(devices.size(), 2u);
    // The devices in the reply are in the order of the rows, so item 0 is the phone. Its token is
    // kept to check the request body below.
    const std::string phoneToken = zel::jsonString(devices[0], "token");
    SendMessageW(list(), LB_SETCURSEL, 0, 0);
    pressButton(dialog_, zel::kAccLogoutButton);
    ASSERT_TRUE(loadedTimes("/account/devices", 3)); // opening, the look above, the reload
    ASSERT_TRUE(listHas(1));
    EXPECT_EQ(listBoxItems(list())[0], L"宿舍电脑 · 桌面/windows（本机）");
    EXPECT_TRUE(messageBecomes(L""));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog_, zel::kAccLogoutButton)));
    std::vector<JournalEntry> sent = journalFor("/account/logout-device");
    ASSERT_EQ(sent.size(), 1u);
    // targetToken names the device to log out, while token is that of the session asking for it.
    EXPECT_EQ(sent[0].body,
              "{\"targetToken\":\"" + phoneToken + "\",\"token\":\"" + me.token + "\"}");

    // A refusal shows the server's text and reloads nothing.
    devserverForce(
        R"({"path":"/account/logout-device","body":{"ok":false,"error":"设备不存在或已下线"}})");
    // The press acts on the one row left, this console's own, which the reload selected. The
    // forced refusal answers it, so the row must still be there at the end.
    pressButton(dialog_, zel::kAccLogoutButton);
    EXPECT_TRUE(messageBecomes(L"设备不存在或已下线"));
    // An exchange without an answer is a failure too.
    devserverForce(R"({"path":"/account/logout-device","status":500})");
    pressButton(dialog_, zel::kAccLogoutButton);
    EXPECT_TRUE(messageBecomes(L"操作失败"));
    // Still the three requests from before: neither of the two failures asked for the list again.
    EXPECT_EQ(journalFor("/account/devices").size(), 3u);
    EXPECT_EQ(listBoxItems(list()).size(), 1u);
}

TEST_F(AccountDialogTest, AFailedLoadSaysThereIsNoDevice) {
    signIn(deviceLogin("2024001", "desktop", "windows", "PC"));
    // Has to be set before the dialog opens, because opening is what sends the request for the
    // list.
    devserverForce(R"({"path":"/account/devices","status":500})");
    open(AccMode::Devices);
    EXPECT_TRUE(messageBecomes(L"暂无在线设备"));
    EXPECT_TRUE(listBoxItems(list()).empty());
}

TEST_F(AccountDialogTest, ThePasswordDialogOpensOverTheDevicesDialogAndReturnsToIt) {
    signIn(deviceLogin("2024001", "desktop", "windows", "PC"));
    open(AccMode::Devices);
    ASSERT_TRUE(listHas(1));
    // Posted: the press runs the password dialog's own loop.
    PostMessageW(GetDlgItem(dialog_, zel::kAccPasswordButton), BM_CLICK, 0, 0);
    HWND password = waitDialogTitled(L"账号密码");
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(GetWindow(password, GW_OWNER), dialog_);
    EXPECT_FALSE(IsWindowEnabled(dialog_));
    EXPECT_FALSE(IsWindowEnabled(owner_));
    RECT rc;
    GetClientRect(password, &rc);
    EXPECT_EQ(rc.right, zel::windowScale(password)(360));
    EXPECT_EQ(rc.bottom, zel::windowScale(password)(290));
    EXPECT_EQ(controlText(password, zel::kAccOldLabel), L"原密码（未设密码可留空）");
    EXPECT_EQ(controlText(password, zel::kAccNewLabel), L"新密码（4–64 位）");
    EXPECT_EQ(controlText(password, zel::kAccConfirmLabel), L"确认新密码");
    for (int box : {zel::kAccOldBox, zel::kAccNewBox, zel::kAccConfirmBox})
        EXPECT_NE(SendMessageW(GetDlgItem(password, box), EM_GETPASSWORDCHAR, 0, 0), 0);

    SendMessageW(password, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(waitFor([&] { return !IsWindow(password); }, kWait));
    EXPECT_TRUE(IsWindowEnabled(dialog_));
    EXPECT_FALSE(IsWindowEnabled(owner_));
    // Still usable: a log-out without a selection is answered.
    SendMessageW(list(), LB_SETCURSEL, WPARAM(-1), 0);
    pressButton(dialog_, zel::kAccLogoutButton);
    EXPECT_EQ(message(), L"请先选择设备");
    pressButton(dialog_, zel::kAccCloseButton);
    ASSERT_TRUE(closed());
    EXPECT_TRUE(ownerEnabledAfter_);
}

TEST_F(AccountDialogTest, PasswordLengthAndConfirmationAreCheckedBeforeSending) {
    const zel::SavedAccount me = deviceLogin("2024001", "desktop", "windows", "PC");
    signIn(me);
    open(AccMode::Password);
    EXPECT_EQ(textOf(dialog_), L"账号密码");
    EXPECT_EQ(message(), L"");

    // The limit counts UTF-8 bytes, not characters. This one takes 3 bytes, so 22 of them make 66
    // and are refused, though 22 characters would fit. 21 of them make 63, and an added x gives
    // exactly 64, which is accepted.
    const std::wstring longChinese(22, L'密'); // 66 bytes of UTF-8
    const std::wstring fits63(21, L'密');      // 63 bytes
    // The order matters, since the server keeps the password from one case to the next. The first
    // save sets abcd, the second needs abcd as the old password and sets the 64-byte one, and the
    // last offers abcd again and is refused.
    struct Case {
        std::wstring oldPassword, newPassword, confirmation, shown;
    } cases[] = {
        {L"", L"abc", L"abc", L"新密码长度需为 4–64 位"}, // 3 bytes
        {L"", std::wstring(65, L'a'), std::wstring(65, L'a'), L"新密码长度需为 4–64 位"},
        {L"", longChinese, longChinese, L"新密码长度需为 4–64 位"},
        {L"", L"", L"", L"新密码长度需为 4–64 位"},
        {L"", L"abcd", L"ABCD", L"两次输入的新密码不一致"}, // letter case counts
        {L"", L"abcd", L"abcd ", L"两次输入的新密码不一致"},
        {L"", L"abcd", L"abcd", L"密码已保存"},                 // 4 bytes, no old password
        {L"abcd", fits63 + L"x", fits63 + L"x", L"密码已保存"}, // 64 bytes
        {L"wrong", L"abcdef", L"abcdef", L"原密码错误"},        // the server's own refusal
        {L"abcd", fits63, fits63, L"原密码错误"},               // the 64-byte one is in force
    };
    // Requests expected so far. A case refused by the dialog leaves it unchanged, so the count
    // check below also fails if such a case was sent after all.
    std::size_t sends = 0;
    for (const Case& c : cases) {
        // Overwrites the text of the case before. Several neighbouring cases expect the same
        // message, and a leftover one would satisfy the wait before the new press had any effect.
        setControlText(dialog_, zel::kAccMessageLine, L"-");
        setControlText(dialog_, zel::kAccOldBox, c.oldPassword);
        setControlText(dialog_, zel::kAccNewBox, c.newPassword);
        setControlText(dialog_, zel::kAccConfirmBox, c.confirmation);
        pressButton(dialog_, zel::kAccSaveButton);
        // These two texts mark the cases that reach the server; the length and confirmation
        // messages come before anything is sent.
        const bool sent = c.shown == L"密码已保存" || c.shown == L"原密码错误";
        if (sent) ++sends;
        EXPECT_TRUE(messageBecomes(c.shown))
            << zel::toUtf8(c.newPassword) << " shows " << zel::toUtf8(message());
        EXPECT_TRUE(loadedTimes("/account/password", sends)) << zel::toUtf8(c.newPassword);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog_, zel::kAccSaveButton)));
    }
    std::vector<JournalEntry> bodies = journalFor("/account/password");
    // Two saves and two refusals by the server.
    ASSERT_EQ(bodies.size(), 4u);
    // An empty old password is sent as an empty string and not left out.
    EXPECT_EQ(bodies[0].body,
              "{\"oldPassword\":\"\",\"newPassword\":\"abcd\",\"token\":\"" + me.token + "\"}");
    EXPECT_EQ(bodies[1].body, "{\"oldPassword\":\"abcd\",\"newPassword\":\"" + zel::toUtf8(fits63) +
                                  "x\",\"token\":\"" + me.token + "\"}");
}

TEST_F(AccountDialogTest, AccountsShowWhetherAPasswordIsSetAndAResetReloads) {
    signIn(adminLogin());
    open(AccMode::Accounts);
    EXPECT_EQ(textOf(dialog_), L"账号密码管理");
    RECT rc;
    GetClientRect(dialog_, &rc);
    EXPECT_EQ(rc.right, zel::windowScale(dialog_)(540));
    EXPECT_EQ(rc.bottom, zel::windowScale(dialog_)(360));
    EXPECT_EQ(controlText(dialog_, zel::kAccResetButton), L"重置密码");
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog_, zel::kAccResetBox), EM_GETPASSWORDCHAR, 0, 0), 0);

    ASSERT_TRUE(listHas(6));
    std::vector<std::wstring> rows = listBoxItems(list());
    EXPECT_EQ(rows[0], L"2024001  张伟  在线 0 台  密码：未设");
    EXPECT_EQ(rows[1], L"2024002  李娜  在线 1 台  密码：已设");
    EXPECT_EQ(rows[2], L"2024003  王芳  在线 1 台  密码：未设");
    for (const std::wstring& row : rows) // no password is ever shown
        for (const wchar_t* secret : {L"lina1234", L"liuyang", L"zhaolei"})
            EXPECT_EQ(row.find(secret), std::wstring::npos) << zel::toUtf8(row);
    EXPECT_TRUE(messageBecomes(L"")); // the last step of showing the list
    // The first row is selected, but no account is named until the user picks one.
    EXPECT_EQ(controlText(dialog_, zel::kAccSelectionLabel), L"选中账号：");

    // The user picks the third row.
    SendMessageW(list(), LB_SETCURSEL, 2, 0);
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(zel::kAccList, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list()));
    EXPECT_EQ(controlText(dialog_, zel::kAccSelectionLabel), L"选中账号：2024003");

    setControlText(dialog_, zel::kAccResetBox, L"新密码1");
    pressButton(dialog_, zel::kAccResetButton);
    ASSERT_TRUE(loadedTimes("/admin/accounts", 2));
    ASSERT_TRUE(waitFor([&] { return controlText(dialog_, zel::kAccResetBox).empty(); }, kWait));
    // The reloaded list starts again at its first row.
    ASSERT_TRUE(waitFor(
        [&] {
            std::vector<std::wstring> now = listBoxItems(list());
            return now.size() == 6 && now[2] == L"2024003  王芳  在线 1 台  密码：已设" &&
                   listBoxSelection(list()) == 0;
        },
        kWait));
    EXPECT_EQ(controlText(dialog_, zel::kAccSelectionLabel), L"选中账号：");
    std::vector<JournalEntry> sent = journalFor("/admin/account/reset");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, "{\"sid\":\"2024003\",\"password\":\"新密码1\",\"adminToken\":\"" +
                                zel::sessionSnapshot().adminToken + "\"}");
    // The student signs in with it now.
    EXPECT_NE(
        zel::jsonString(
            zel::httpRequest("POST", "/login", R"({"sid":"2024003","password":"新密码1"})").body,
            "token"),
        "");

    // A refused reset keeps the box and the list.
    devserverForce(R"({"path":"/admin/account/reset","body":{"ok":false,"error":"账号不存在"}})");
    setControlText(dialog_, zel::kAccResetBox, L"x");
    pressButton(dialog_, zel::kAccResetButton);
    EXPECT_TRUE(messageBecomes(L"账号不存在"));
    EXPECT_EQ(controlText(dialog_, zel::kAccResetBox), L"x");
    EXPECT_EQ(journalFor("/admin/accounts").size(), 2u);

    // Without a selection nothing is sent.
    SendMessageW(list(), LB_SETCURSEL, WPARAM(-1), 0);
    pressButton(dialog_, zel::kAccResetButton);
    EXPECT_EQ(message(), L"请先选择账号");
    EXPECT_EQ(journalFor("/admin/account/reset").size(), 2u);
}

// Results that reach a dialog after it decided to close are freed, not lost
// in the queue: eight replies of 64 MB each would otherwise stay allocated.
TEST_F(AccountDialogTest, ResultsQueuedForAClosingDialogAreFreed) {
    signIn(studentLogin("2024001"));
    // The baseline is taken before the first dialog, so the growth measured covers all eight
    // rounds.
    const unsigned long long before = processMemory();
    for (int i = 0; i < 8; ++i) {
        open(AccMode::Devices);
        // Waits for the dialog's own load to finish, so that the large reply is the list result
        // left in the queue.
        ASSERT_TRUE(waitFor([&] { return !listBoxItems(list()).empty(); }, kWait));
        // The close comes first; the reply queued behind it is never handled.
        PostMessageW(dialog_, WM_CLOSE, 0, 0);
        // Messages posted by one thread to a window are taken in the order they were posted, so
        // this one, with 64 MB of text, comes after the close.
        zel::post<zel::MsgAccListLoaded>(dialog_, 0, std::string(64u << 20, 'x'));
        ASSERT_TRUE(closed());
        ui_.reset();
    }
    const unsigned long long after = processMemory();
    ASSERT_GT(before, 0u) << "no memory figure to compare";
    // Taking the smaller figure away keeps the unsigned difference from wrapping when memory has
    // shrunk: 250 after 300 gives 250 - 250 = 0, while 340 after 300 gives 40.
    const unsigned long long grown = after - std::min(after, before);
    // If no reply were freed, growth would be about 8 × 64 = 512 MB. Two lost replies already
    // reach the limit of 128, which leaves room for ordinary variation.
    EXPECT_LT(grown, 128ull << 20) << "grew by " << (grown >> 20) << " MB";
}

TEST_F(AccountDialogTest, AQuitMessageEndsTheDialogAndIsPassedOn) {
    signIn(deviceLogin("2024001", "desktop", "windows", "PC"));
    bool quitPassedOn = false;
    // Does not use open(), because the message queue must be examined on the dialog's own thread,
    // between the return of the modal call and the thread's end.
    ui_ = std::make_unique<UiThread>([&] {
        owner_ = makeOwner();
        zel::showAccountDialog(owner_, AccMode::Password);
        ownerEnabledAfter_ = IsWindowEnabled(owner_) != FALSE;
        MSG msg;
        // A modal loop that takes WM_QUIT must post it again, or the loop outside it would never
        // end. PeekMessageW does not wait, so the message has to be in the queue by the time the
        // call returns.
        quitPassedOn = PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
        DestroyWindow(owner_);
    });
    dialog_ = waitThreadWindow(L"ZelAccDlg", ui_->threadId(), kWait);
    ASSERT_NE(dialog_, nullptr);
    // Goes to the thread and not to a window, so the dialog's message loop meets it, not its
    // window procedure.
    PostThreadMessageW(ui_->threadId(), WM_QUIT, 0, 0);
    ASSERT_TRUE(closed());
    EXPECT_TRUE(quitPassedOn);
    EXPECT_TRUE(ownerEnabledAfter_);
}

// docs/devices-dialog.png (only when ZEL_SCREENSHOT_DIR is set).
TEST_F(AccountDialogTest, Screenshot) {
    const std::string folder = screenshotFolder();
    if (folder.empty()) GTEST_SKIP() << "ZEL_SCREENSHOT_DIR not set";
    const zel::SavedAccount me = deviceLogin("2024002", "desktop", "windows", "宿舍电脑");
    deviceLogin("2024002", "web", "macos", "Safari");
    signIn(me);
    open(AccMode::Devices);
    // The picture is taken only once the rows are in: the two logins above and the student's
    // phone.
    ASSERT_TRUE(listHas(3));
    const SIZE saved = saveClientPng(dialog_, folder + "/devices-dialog.png");
    RECT rc;
    GetClientRect(dialog_, &rc);
    // A client rectangle starts at 0,0, so right and bottom are its width and height and can be
    // compared with the picture's size.
    EXPECT_EQ(saved.cx, rc.right);
    EXPECT_EQ(saved.cy, rc.bottom);
    pressButton(dialog_, zel::kAccCloseButton);
    ASSERT_TRUE(closed());
}

} // namespace
