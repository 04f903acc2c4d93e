// The console as a whole: zelwall.exe started as its own process, with its
// own settings file, and driven through the messages of its windows.
#include "core/json.h"
#include "support/devserver_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"
#include "ui/login/login_window_win.h"
#include "ui/main/main_window_win.h"
#include "ui/messages.h"

#include <gtest/gtest.h>

using namespace zeltest;

namespace {

// Runs the real program in a child process and checks it from outside: by its top-level windows,
// its exit code, its settings file and the requests the substitute server has noted. A case writes
// the settings it needs before the start, reaches the main window through a saved login or the
// login form, and then acts with window messages. Windows are looked up by class and process id; a
// wait that runs out gives a null handle, which the cases assert on before going further.
constexpr int kWait = kMustHappenMs;

class ConsoleProcessTest : public ::testing::Test {
  protected:
    // The cases push events and log out on the same substitute server, so it is reset before each
    // of them.
    void SetUp() override { devserverReset(); }

    // Starts the console and enters the saved login at `index`.
    HWND enterSavedLogin(ConsoleProcess& console, int index, const std::string& variable) {
        // Any step that fails yields nullptr, so a caller needs a single check on the returned
        // frame.
        if (!console.start(variable)) return nullptr;
        // The process id keeps a login window of some other running console from being taken for
        // this one.
        HWND login = waitTopWindow(L"ZelWallLogin", kWait, console.pid());
        if (!login) return nullptr;
        // LB_SETCURSEL raises no LBN_SELCHANGE, so the Enter button has to work from the list's
        // current selection. The message is sent, not posted, so the selection is in place before
        // the press.
        SendMessageW(GetDlgItem(login, zel::kLoginSavedList), LB_SETCURSEL, WPARAM(index), 0);
        pressButton(login, zel::kLoginEnterButton);
        return waitTopWindow(L"ZelWallMain", kWait, console.pid());
    }
};

TEST_F(ConsoleProcessTest, TrayQuitEndsTheProcessWithZero) {
    ConsoleProcess console("tray-quit");
    console.writeSettings(settingsJson({studentLogin("2024001")}, devserverBaseUrl()));
    HWND frame = enterSavedLogin(console, 0, "");
    ASSERT_NE(frame, nullptr);

    // The icon's right-button release opens the menu; its last item quits.
    PostMessageW(frame, zel::MsgTray::id, 1, WM_RBUTTONUP);
    // "#32768" is the system's window class for popup menus. The click above is posted because a
    // menu runs its own message loop, and a sent message could hold the test until the menu
    // closed.
    HWND menu = waitTopWindow(L"#32768", kWait, console.pid());
    ASSERT_NE(menu, nullptr) << "the tray menu did not open";
    // With no item highlighted, Up wraps round to the last item and Return then chooses it. Both
    // are posted to the same window, so they arrive in this order.
    PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);

    // Starts at 1 so that the check for 0 cannot pass on a value nobody stored.
    DWORD code = 1;
    ASSERT_TRUE(console.waitExit(kWait, code));
    EXPECT_EQ(code, 0u);
    // Quitting keeps the saved login.
    EXPECT_EQ(zel::jsonArrayItems(zel::jsonArrayText(console.readSettings(), "accounts")).size(),
              1u);
}

TEST_F(ConsoleProcessTest, TitleBarCloseReturnsToTheSavedList) {
    ConsoleProcess console("close-to-list");
    // The stored base URL wins over the variable, which names no server.
    console.writeSettings(
        settingsJson({studentLogin("2024001"), studentLogin("2024004")}, devserverBaseUrl()));
    // Taken before the console starts, so that an "/events" request from earlier cannot satisfy
    // the wait below.
    const int seq = devserverJournalSeq();
    // Index 1 is the second saved login, 2024004. A console that followed the variable would look
    // for its server on port 9 and never show up in the journal.
    HWND frame = enterSavedLogin(console, 1, "http://127.0.0.1:9/im");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(waitFor([&] { return !journalFor("/events", seq).empty(); }, kWait))
        << "the event stream did not reach the stored server";

    // The same command the title bar's close button produces.
    SendMessageW(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
    HWND login = waitTopWindow(L"ZelWallLogin", kWait, console.pid());
    ASSERT_NE(login, nullptr);
    // The main window must be destroyed, not just hidden behind the login window.
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_TRUE(isShown(login, zel::kLoginSavedList));
    // Closing forgets nobody: both logins are still listed, in the order the settings gave them.
    EXPECT_EQ(listBoxItems(GetDlgItem(login, zel::kLoginSavedList)),
              (std::vector<std::wstring>{L"张伟 · 2024001", L"刘洋 · 2024004"}));

    // Closing the login window ends the program.
    SendMessageW(login, WM_SYSCOMMAND, SC_CLOSE, 0);
    DWORD code = 1;
    ASSERT_TRUE(console.waitExit(kWait, code));
    EXPECT_EQ(code, 0u);
}

TEST_F(ConsoleProcessTest, LoggingOutOfTheLastLoginLeadsToTheForm) {
    ConsoleProcess console("logout-last");
    console.writeSettings(settingsJson({studentLogin("2024001")}, devserverBaseUrl()));
    HWND frame = enterSavedLogin(console, 0, "");
    ASSERT_NE(frame, nullptr);
    // Built as a real click would be, with the button's id, BN_CLICKED and its handle. Posting
    // returns at once, and the wait below covers the handling.
    PostMessageW(frame, WM_COMMAND, MAKEWPARAM(zel::kMainLogoutButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(frame, zel::kMainLogoutButton)));
    HWND login = waitTopWindow(L"ZelWallLogin", kWait, console.pid());
    ASSERT_NE(login, nullptr);
    // With the account list now empty there is nothing to choose from, so the form takes the place
    // of the list.
    EXPECT_TRUE(isShown(login, zel::kLoginAccountEdit));
    EXPECT_FALSE(isShown(login, zel::kLoginSavedList));
    EXPECT_TRUE(
        zel::jsonArrayItems(zel::jsonArrayText(console.readSettings(), "accounts")).empty());
    SendMessageW(login, WM_SYSCOMMAND, SC_CLOSE, 0);
    DWORD code = 1;
    ASSERT_TRUE(console.waitExit(kWait, code));
    EXPECT_EQ(code, 0u);
}

TEST_F(ConsoleProcessTest, ASecondInstanceBringsTheFirstForwardAndLeaves) {
    ConsoleProcess console("single-instance");
    console.writeSettings(settingsJson({studentLogin("2024001")}, devserverBaseUrl()));
    HWND frame = enterSavedLogin(console, 0, "");
    ASSERT_NE(frame, nullptr);
    ShowWindow(frame, SW_MINIMIZE);
    // Without this wait, the later check that the frame is restored could pass on a window that
    // was never minimised.
    ASSERT_TRUE(waitFor([&] { return IsIconic(frame) != FALSE; }, kWait));

    DWORD code = 1;
    // This code belongs to the second process; the first one is still running and keeps its frame.
    ASSERT_TRUE(console.runAnother("", kWait, code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(waitFor([&] { return IsIconic(frame) == FALSE; }, kWait));
    EXPECT_TRUE(IsWindowVisible(frame));
    // Only the first one runs on.
    EXPECT_EQ(findTopWindow(L"ZelWallLogin", 0), nullptr);
}

TEST_F(ConsoleProcessTest, NewLoginThroughTheVariableStoresTheBaseUrl) {
    ConsoleProcess console("variable-login");
    // No settings are written here, so the variable is the one source of the server's address.
    ASSERT_TRUE(console.start(devserverBaseUrl()));
    HWND login = waitTopWindow(L"ZelWallLogin", kWait, console.pid());
    ASSERT_NE(login, nullptr);
    setControlText(login, zel::kLoginAccountEdit, L"2024004");
    setControlText(login, zel::kLoginSecretEdit, L"liuyang");
    pressButton(login, zel::kLoginSubmitButton);
    HWND frame = waitTopWindow(L"ZelWallMain", kWait, console.pid());
    ASSERT_NE(frame, nullptr);
    // Read while the console is still running, which shows that the address is stored at login and
    // not on exit.
    const std::string file = console.readSettings();
    EXPECT_EQ(zel::jsonString(file, "baseUrl"), devserverBaseUrl());
    SendMessageW(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
    login = waitTopWindow(L"ZelWallLogin", kWait, console.pid());
    ASSERT_NE(login, nullptr);
    SendMessageW(login, WM_SYSCOMMAND, SC_CLOSE, 0);
    DWORD code = 1;
    ASSERT_TRUE(console.waitExit(kWait, code));
    EXPECT_EQ(code, 0u);
}

// Visible message boxes of a process.
int messageBoxesOf(DWORD pid) {
    // A lambda can serve as a Windows callback only if it captures nothing, so the process id and
    // the count travel through the LPARAM. EnumWindows returns after the last callback, so a local
    // variable lives long enough.
    struct Count {
        DWORD pid;
        int n = 0;
    } count{pid};
    EnumWindows(
        [](HWND w, LPARAM l) -> BOOL {
            auto* c = reinterpret_cast<Count*>(l);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            // A longer class name is cut to 15 characters, which can never equal the six of
            // "#32770".
            wchar_t cls[16] = {};
            GetClassNameW(w, cls, 16);
            // "#32770" is the system's dialog class, which message boxes share with other standard
            // dialogs; such a dialog would be counted too.
            if (owner == c->pid && IsWindowVisible(w) && std::wstring(cls) == L"#32770") ++c->n;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.n;
}

// The frame can end while one of its boxes is open: here a ban arrives while
// "你已被移出房间…" is shown, and the tray's quit is used while both are open.
// The process ends cleanly, and the banned login (only that one) is gone.
TEST_F(ConsoleProcessTest, TheFrameEndingWhileItsBoxesAreOpenEndsCleanly) {
    ConsoleProcess console("modal-end");
    console.writeSettings(
        settingsJson({studentLogin("2024001"), studentLogin("2024004")}, devserverBaseUrl()));
    HWND frame = enterSavedLogin(console, 0, "");
    ASSERT_NE(frame, nullptr);
    // Events go out over an open stream, so the login's stream has to exist before the first push.
    ASSERT_TRUE(waitFor([] { return devserverOpenStreams("2024001") >= 1; }, kWait));

    devserverPush("2024001", "room-kicked", R"({"roomId":"r1","roomName":"数据结构小组"})");
    // Waiting for the first box before pushing the ban makes sure that the second opens on top of
    // a box still waiting for an answer.
    ASSERT_TRUE(waitFor([&] { return messageBoxesOf(console.pid()) == 1; }, kWait));
    devserverPush("2024001", "banned", R"({"sid":"2024001","reason":"违规发言"})");
    ASSERT_TRUE(waitFor([&] { return messageBoxesOf(console.pid()) == 2; }, kWait));

    // The quit command goes straight to the frame without the tray menu. A message box's loop also
    // dispatches messages posted to other windows of its thread, so the command arrives while the
    // boxes are open.
    PostMessageW(frame, WM_COMMAND, MAKEWPARAM(zel::kTrayQuit, 0), 0);
    DWORD code = 1;
    ASSERT_TRUE(console.waitExit(kWait, code));
    EXPECT_EQ(code, 0u);
    const auto accounts =
        zel::jsonArrayItems(zel::jsonArrayText(console.readSettings(), "accounts"));
    // Asserted, because the next line reads element 0.
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(zel::jsonString(accounts[0], "sid"), "2024004");
}

// Whatever the settings and deployment files hold, the console starts and
// shows its login window.
TEST_F(ConsoleProcessTest, HostileLocalFilesStillShowTheLoginWindow) {
    struct Case {
        const char* name;
        // Held as std::string because content may include NUL bytes; the first case passes its
        // length, 12, so the text does not end at the first NUL. The large case holds 50 << 20,
        // that is 52,428,800, filler characters.
        std::string settings;
        // Empty means that no deployment file is written.
        std::string deploy;
        bool lockSettings;
    } cases[] = {
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\xff\xfe", 12), "\xff\x00\x01", false},
        {"cut short", R"({"deviceId":"d","accounts":[{"sid":"2024001","tok)", R"({"deviceKey":")",
         false},
        {"wrong types", R"({"accounts":{"a":1},"gatewayPort":[1],"agentEnabled":"x","deviceId":5})",
         R"({"deviceKey":[1,2],"llamaApiKey":{}})", false},
        {"fifty megabytes", "{\"x\":\"" + std::string(50u << 20, 'y') + "\"}", "{}", false},
        {"locked", R"({"deviceId":"d"})", "", true},
    };
    for (const Case& c : cases) {
        ConsoleProcess console(std::string("hostile-") + (c.lockSettings ? "locked" : "file"));
        console.writeSettings(c.settings);
        if (!c.deploy.empty()) console.writeFile("master-deploy.json", c.deploy);
        HANDLE lock = INVALID_HANDLE_VALUE;
        // Share mode 0 refuses every other open of the file while the handle lives. The file must
        // already exist for OPEN_EXISTING, and the lock must be held before the console starts.
        if (c.lockSettings)
            lock = CreateFileW(console.path("master-settings.json").c_str(),
                               GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_TRUE(console.start(devserverBaseUrl())) << c.name;
        HWND login = waitTopWindow(L"ZelWallLogin", 60000, console.pid());
        ASSERT_NE(login, nullptr) << c.name;
        // No saved login could be read: the window opens on its form.
        EXPECT_TRUE(isShown(login, zel::kLoginSubmitButton)) << c.name;
        SendMessageW(login, WM_SYSCOMMAND, SC_CLOSE, 0);
        DWORD code = 1;
        EXPECT_TRUE(console.waitExit(kWait, code)) << c.name;
        EXPECT_EQ(code, 0u) << c.name;
        // Released after the wait for the exit, so the lock spans the console's whole run.
        if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
        if (!c.lockSettings) {
            // Settings that could not be understood must be left byte for byte as they were, not
            // replaced by defaults.
            EXPECT_EQ(console.readSettings(), c.settings) << c.name;
        }
    }
}

} // namespace
