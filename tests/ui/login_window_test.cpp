// The login window run in the test process and driven through its messages;
// the substitute server's journal shows what it sent.
#include "core/endpoint.h"
#include "core/json.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "net/api.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"
#include "ui/login/login_window_win.h"

#include "keyboard_driver_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace zeltest;
using zel::SavedAccount;

namespace {

constexpr int kWait = kMustHappenMs;

// Sees the marker posted to the window once its thread has taken everything
// posted before it.
std::atomic<bool> g_markerSeen{false};
constexpr WPARAM kMarker = 0x10C1;

LRESULT CALLBACK watchMarker(int code, WPARAM removal, LPARAM lParam) {
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        if (m->message == WM_NULL && m->wParam == kMarker) g_markerSeen = true;
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

// Each test opens the window through open(), presses controls from the test thread, and calls
// ended() before it looks at results left by the window's thread.
class LoginWindowTest : public ServerTest {
  protected:
    // A test that stops early leaves the window's loop running, so a close is posted before the
    // thread object is destroyed. Posting does not block the test thread if the window is busy,
    // and window_ is still null when open() found no window. The base fixture is torn down last,
    // after the thread object is gone.
    void TearDown() override {
        if (ui_ && !ui_->finished() && window_) PostMessageW(window_, WM_CLOSE, 0, 0);
        ui_.reset();
        ServerTest::TearDown();
    }

    // Shows the login window on its own thread with these settings.
    void open(const std::string& settingsText) {
        // The settings are put in place before the thread starts, since they decide what the
        // window shows first: the form for no saved logins, the list otherwise.
        useOwnSettings(settingsText);
        ui_ = std::make_unique<UiThread>([this] { signedIn_ = zel::runLoginWindow(); });
        window_ = waitThreadWindow(L"ZelWallLogin", ui_->threadId(), kWait);
        ASSERT_NE(window_, nullptr);
    }

    bool ended() { return ui_->finish(kWait); }

    std::wstring status() { return controlText(window_, zel::kLoginStatus); }

    // A press toggles the box, so it is pressed only when its state differs from the one wanted.
    // In the table of EachStatusLineText, for example, it is pressed for the second, third and
    // sixth rows and left alone for the others.
    void fill(const std::wstring& account, const std::wstring& secret, bool admin) {
        setControlText(window_, zel::kLoginAccountEdit, account);
        setControlText(window_, zel::kLoginSecretEdit, secret);
        const bool ticked = SendMessageW(GetDlgItem(window_, zel::kLoginAdminCheck), BM_GETCHECK, 0,
                                         0) == BST_CHECKED;
        if (ticked != admin) pressButton(window_, zel::kLoginAdminCheck);
    }

    std::unique_ptr<UiThread> ui_;
    HWND window_ = nullptr;
    // Written by the window's thread when runLoginWindow returns, so it is read only after ended()
    // has returned true.
    bool signedIn_ = false;
};

TEST_F(LoginWindowTest, WithoutSavedLoginsTheFormOpensAndTheEmptyListSaysSo) {
    open("");
    EXPECT_TRUE(isShown(window_, zel::kLoginAccountEdit));
    EXPECT_TRUE(isShown(window_, zel::kLoginSubmitButton));
    EXPECT_FALSE(isShown(window_, zel::kLoginSavedList));
    EXPECT_EQ(textOf(window_), L"泽澜墙 · 登录");

    pressButton(window_, zel::kLoginBackButton);
    EXPECT_TRUE(isShown(window_, zel::kLoginSavedList));
    EXPECT_FALSE(isShown(window_, zel::kLoginAccountEdit));
    EXPECT_TRUE(listBoxItems(GetDlgItem(window_, zel::kLoginSavedList)).empty());
    // With an empty list nothing can be selected; the press must answer with a hint and leave the
    // window open.
    pressButton(window_, zel::kLoginEnterButton);
    EXPECT_EQ(status(), L"请先选择一个账号");

    // This is the command the title bar's close button gives. Leaving this way must make
    // runLoginWindow return false.
    SendMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(ended());
    EXPECT_FALSE(signedIn_);
}

// The window has no default button: Enter submits nothing, also where a
// click has left the keyboard on a button ("进入选中账号" after a press
// without a selection, "登录" after one with an empty account) and the
// window is then ready to sign in.
TEST_F(LoginWindowTest, EnterOnAButtonAClickLeftFocusedSubmitsNothing) {
    open(settingsJson({studentLogin("2024004")}));
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, watchMarker, nullptr, ui_->threadId());
    ASSERT_NE(hook, nullptr);
    // Enter on the focused window, as the keyboard hands it over; true once
    // the window's thread has taken it and what came with it.
    auto enter = [&] {
        const HWND focused = focusOf(ui_->threadId());
        g_markerSeen = false;
        PostMessageW(focused, WM_KEYDOWN, VK_RETURN, 0x001C0001);
        PostMessageW(focused, WM_KEYUP, VK_RETURN, 0xC01C0001);
        PostMessageW(window_, WM_NULL, kMarker, 0);
        return waitFor([] { return g_markerSeen.load(); }, kWait);
    };
    const int seq = devserverJournalSeq();

    HWND list = GetDlgItem(window_, zel::kLoginSavedList);
    HWND enterButton = GetDlgItem(window_, zel::kLoginEnterButton);
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    pressButton(window_, zel::kLoginEnterButton); // pressed as the mouse does: it takes the focus
    ASSERT_EQ(status(), L"请先选择一个账号");
    ASSERT_EQ(focusOf(ui_->threadId()), enterButton);
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    ASSERT_TRUE(enter());
    EXPECT_FALSE(ui_->finished());
    EXPECT_FALSE(signedIn_);
    EXPECT_EQ(status(), L"请先选择一个账号");

    pressButton(window_, zel::kLoginOtherButton);
    HWND submit = GetDlgItem(window_, zel::kLoginSubmitButton);
    pressButton(window_, zel::kLoginSubmitButton);
    ASSERT_EQ(status(), L"请填写账号");
    ASSERT_EQ(focusOf(ui_->threadId()), submit);
    fill(L"2024001", L"张伟", false); // a login the server would take
    ASSERT_TRUE(enter());
    // Enabled, so no exchange is under way; the status line, so none ended.
    EXPECT_TRUE(IsWindowEnabled(submit));
    EXPECT_EQ(status(), L"请填写账号");
    EXPECT_FALSE(ui_->finished());
    EXPECT_TRUE(journalFor("/login", seq).empty());

    // Space on the button still presses it, and the login goes through.
    UnhookWindowsHookEx(hook);
    PostMessageW(submit, WM_KEYDOWN, VK_SPACE, 0x00390001);
    PostMessageW(submit, WM_KEYUP, VK_SPACE, 0xC0390001);
    ASSERT_TRUE(ended());
    EXPECT_TRUE(signedIn_);
    EXPECT_EQ(journalFor("/login", seq).size(), 1u);
}

TEST_F(LoginWindowTest, EachStatusLineText) {
    open("");
    // The rows run in order in one window, so each also shows that the failure before it left the
    // form usable. The fifth row answers with "ok":true but no account data, which must count as a
    // failed login.
    struct Case {
        const wchar_t* account;
        const wchar_t* secret;
        bool admin;
        const char* force; // an answer the server is made to give, or null
        const wchar_t* status;
    } cases[] = {
        {L"", L"张伟", false, nullptr, L"请填写账号"},
        {L"admin", L"", true, nullptr, L"请填写管理员密码"},
        {L"2024001", L"错的名字", false, nullptr, L"姓名或密码错误"},
        {L"2024001", L"张伟", false, R"({"path":"/login","status":500})", L"登录失败"},
        {L"2024001", L"张伟", false, R"({"path":"/login","body":{"ok":true}})", L"登录失败"},
        {L"admin", L"wrong", true, nullptr, L"管理员账号或密码错误"},
        {L"admin", L"admin123", true, R"({"path":"/admin-login","status":502})", L"管理员登录失败"},
    };
    for (const Case& c : cases) {
        if (c.force) devserverForce(c.force);
        fill(c.account, c.secret, c.admin);
        // The status is read straight after this with no wait, so the test relies on the press
        // returning once the answer has been handled.
        pressButton(window_, zel::kLoginSubmitButton);
        EXPECT_EQ(status(), c.status) << zel::toUtf8(c.account) << " / " << zel::toUtf8(c.secret);
        // The form keeps what was typed, for another try.
        EXPECT_EQ(controlText(window_, zel::kLoginAccountEdit), c.account);
        EXPECT_FALSE(ui_->finished());
    }
    // Checks made before sending send nothing.
    EXPECT_EQ(journalFor("/login").size(), 3u);
    // The sixth and seventh rows reach the server; the second, with no password, stops at the
    // form. Forced answers are counted too, which is why "/login" has three requests: rows three
    // to five.
    EXPECT_EQ(journalFor("/admin-login").size(), 2u);
}

// The status line shows the server's words as they are: an "&" is a
// character, not the mark of a keyboard shortcut.
TEST_F(LoginWindowTest, TheStatusLineShowsAnAmpersandAsWritten) {
    open("");
    devserverForce(R"({"path":"/login","body":{"ok":false,"error":"学号 & 姓名不匹配"}})");
    fill(L"2024001", L"张伟", false);
    pressButton(window_, zel::kLoginSubmitButton);
    EXPECT_EQ(status(), L"学号 & 姓名不匹配");
    HWND line = GetDlgItem(window_, zel::kLoginStatus);
    // Reading the text back gives the "&" whether or not the control draws it, so the style has to
    // be checked as well.
    EXPECT_NE(GetWindowLongW(line, GWL_STYLE) & SS_NOPREFIX, 0);
}

// The second field holds a name for students and a password for administrators. A password
// character of 0 means the text is shown plainly, and clearing the box must bring that back.
TEST_F(LoginWindowTest, TheCheckBoxMasksTheSecondField) {
    open("");
    HWND secret = GetDlgItem(window_, zel::kLoginSecretEdit);
    EXPECT_EQ(SendMessageW(secret, EM_GETPASSWORDCHAR, 0, 0), 0);
    pressButton(window_, zel::kLoginAdminCheck);
    EXPECT_EQ(SendMessageW(secret, EM_GETPASSWORDCHAR, 0, 0), L'*');
    pressButton(window_, zel::kLoginAdminCheck);
    EXPECT_EQ(SendMessageW(secret, EM_GETPASSWORDCHAR, 0, 0), 0);
}

TEST_F(LoginWindowTest, StudentLoginSendsTheFixedBodyAndIsSaved) {
    open("");
    fill(L"2024001", L"张伟", false);
    pressButton(window_, zel::kLoginSubmitButton);
    ASSERT_TRUE(ended());
    EXPECT_TRUE(signedIn_);

    const zel::MasterSettings& cfg = zel::settings();
    ASSERT_FALSE(cfg.deviceName.empty()); // taken from the computer name
    ASSERT_FALSE(cfg.deviceId.empty());
    std::vector<JournalEntry> sent = journalFor("/login");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    // The whole body is compared, key order included. The one typed secret goes out twice, as
    // "name" and as "password".
    EXPECT_EQ(sent[0].body, "{\"sid\":\"2024001\",\"name\":\"张伟\",\"password\":\"张伟\","
                            "\"client\":\"desktop\",\"os\":\"windows\",\"deviceId\":\"" +
                                cfg.deviceId + "\",\"deviceName\":\"" + cfg.deviceName + "\"}");

    ASSERT_EQ(cfg.accounts.size(), 1u);
    EXPECT_EQ(cfg.accounts[0].sid, "2024001");
    EXPECT_EQ(cfg.accounts[0].name, "张伟"); // from the answer's profile
    EXPECT_FALSE(cfg.accounts[0].token.empty());
    EXPECT_EQ(cfg.accounts[0].adminToken, cfg.accounts[0].token);
    EXPECT_FALSE(cfg.accounts[0].isAdmin);
    EXPECT_GT(cfg.accounts[0].savedAt, 1700000000);
    EXPECT_EQ(zel::sessionSnapshot().sid, "2024001");

    // The settings in memory were checked above; reading the file shows that the login was also
    // written to disk.
    const std::string file = ownSettingsFile();
    EXPECT_EQ(zel::jsonString(file, "baseUrl"), devserverBaseUrl());
    EXPECT_EQ(zel::jsonString(file, "deviceName"), cfg.deviceName);
    EXPECT_EQ(zel::jsonArrayItems(zel::jsonArrayText(file, "accounts")).size(), 1u);
    // The token is stored protected, never in the clear.
    EXPECT_EQ(file.find(cfg.accounts[0].token), std::string::npos);
}

TEST_F(LoginWindowTest, RepeatStudentLoginReplacesItsEntry) {
    SavedAccount old = studentLogin("2024001");
    // A recognisable old token lets the test tell a replaced entry from one left untouched.
    old.token = old.adminToken = "stale-token";
    SavedAccount other = studentLogin("2024003");
    open(settingsJson({old, other}));
    // With saved logins the window opens on the list, so this press is needed to reach the form.
    pressButton(window_, zel::kLoginOtherButton);
    fill(L"2024001", L"张伟", false);
    pressButton(window_, zel::kLoginSubmitButton);
    ASSERT_TRUE(ended());

    const auto& accounts = zel::settings().accounts;
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].sid, "2024001"); // same place
    EXPECT_NE(accounts[0].token, "stale-token");
    EXPECT_EQ(accounts[1].sid, "2024003");
    EXPECT_EQ(zel::settings().selectedAccount, 0);
}

// Unlike a student's entry, an administrator's is not replaced because the sid matches: both
// entries here have the sid "admin" and differ in their tokens.
TEST_F(LoginWindowTest, AdministratorLoginWithANewTokenAddsAnEntry) {
    SavedAccount earlier = adminLogin();
    open(settingsJson({earlier}));
    pressButton(window_, zel::kLoginOtherButton);
    fill(L"admin", L"admin123", true);
    pressButton(window_, zel::kLoginSubmitButton);
    ASSERT_TRUE(ended());
    EXPECT_TRUE(signedIn_);

    std::vector<JournalEntry> sent = journalFor("/admin-login");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"user":"admin","pass":"admin123"})");

    const auto& accounts = zel::settings().accounts;
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].adminToken, earlier.adminToken);
    const SavedAccount& added = accounts[1];
    EXPECT_TRUE(added.isAdmin);
    EXPECT_EQ(added.sid, "admin");
    EXPECT_EQ(added.name, "admin");
    EXPECT_NE(added.adminToken, earlier.adminToken);
    EXPECT_EQ(added.token, added.adminToken);
    zel::Session me = zel::sessionSnapshot();
    EXPECT_TRUE(me.isAdmin);
    EXPECT_EQ(me.adminToken, added.adminToken);
}

TEST_F(LoginWindowTest, EnteringTheSecondOfThreeSavedLogins) {
    SavedAccount a = studentLogin("2024001");
    SavedAccount b = studentLogin("2024004");
    SavedAccount c = adminLogin();
    open(settingsJson({a, b, c}));
    HWND list = GetDlgItem(window_, zel::kLoginSavedList);
    EXPECT_EQ(listBoxItems(list), (std::vector<std::wstring>{L"张伟 · 2024001", L"刘洋 · 2024004",
                                                             L"admin（管理员） · admin"}));
    EXPECT_EQ(listBoxSelection(list), 0);
    // Taken after the logins that prepared the accounts, so that the check at the end looks at
    // later requests alone.
    const int seq = devserverJournalSeq();

    // LB_SETCURSEL sends the window no selection notice, so the enter button must work from the
    // list's current selection.
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    pressButton(window_, zel::kLoginEnterButton);
    ASSERT_TRUE(ended());
    EXPECT_TRUE(signedIn_);

    zel::Session me = zel::sessionSnapshot();
    EXPECT_EQ(me.sid, "2024004");
    EXPECT_EQ(me.token, b.token);
    const auto& accounts = zel::settings().accounts;
    ASSERT_EQ(accounts.size(), 3u);
    EXPECT_EQ(accounts[0].sid, "2024001"); // the order stays
    EXPECT_EQ(accounts[1].sid, "2024004");
    // The file was written with the entered login as the identity in use.
    const std::string file = ownSettingsFile();
    // Saved entries have a "sid" of their own, so the search starts where the accounts array ends
    // and the fields of the identity in use begin.
    const std::size_t top = file.find("],\"token\"");
    ASSERT_NE(top, std::string::npos);
    EXPECT_EQ(zel::jsonString(std::string_view(file).substr(top), "sid"), "2024004");
    // Entering a saved login does not ask the server.
    EXPECT_TRUE(zel::jsonArrayItems(zel::jsonArrayText(devserverJournal(seq), "requests")).empty());
}

TEST_F(LoginWindowTest, QuoteAndBackslashInThePasswordAreSentEscaped) {
    // Give a student a password with both characters, then sign in with it.
    const std::string password = "q\"w\\e9";
    zel::Session student;
    student.token = studentLogin("2024005").token;
    // apiPost runs on the test thread, which has to carry the student's token for the password
    // change.
    zel::setThreadIdentity(student);
    std::string reply =
        zel::apiPost("/account/password", "{\"oldPassword\":\"\",\"newPassword\":\"" +
                                              zel::jsonEscape(password) + "\"}");
    ASSERT_TRUE(zel::jsonBool(reply, "ok")) << reply;

    open("");
    // Leaves out requests made while the password was being set up.
    const int seq = devserverJournalSeq();
    fill(L"2024005", zel::toWide(password), false);
    pressButton(window_, zel::kLoginSubmitButton);
    ASSERT_TRUE(ended());
    EXPECT_TRUE(signedIn_); // the server read the password as it was typed

    std::vector<JournalEntry> sent = journalFor("/login", seq);
    ASSERT_EQ(sent.size(), 1u);
    // The six typed characters become eight in the body: the quote and the backslash each gain a
    // backslash in front.
    EXPECT_NE(sent[0].body.find(R"("name":"q\"w\\e9","password":"q\"w\\e9")"), std::string::npos)
        << sent[0].body;
}

} // namespace
