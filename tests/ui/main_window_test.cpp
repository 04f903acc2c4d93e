// The main window run in the test process and driven through its messages.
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
#include "ui/list_row.h"
#include "ui/lists/list_panel_win.h"
#include "ui/lists/lists_and_chats_win.h"
#include "ui/main/main_window_win.h"
#include "ui/post_win.h"
#include "ui/schedule/course_dialog_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace zeltest;
using zel::SavedAccount;

namespace {

constexpr int kWait = kMustHappenMs;

// Sees the messages the window's thread takes from its queue.
std::atomic<int> g_sectionRequests{0};
std::atomic<bool> g_markerSeen{false};
constexpr WPARAM kMarker = 0x5A17;

LRESULT CALLBACK watchQueue(int code, WPARAM removal, LPARAM lParam) {
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        if (m->message == zel::MsgShowSection::id) ++g_sectionRequests;
        if (m->message == WM_NULL && m->wParam == kMarker) g_markerSeen = true;
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

class MainWindowTest : public ServerTest {
  protected:
    void TearDown() override {
        if (hook_) UnhookWindowsHookEx(hook_);
        if (ui_ && !ui_->finished() && frame_) PostMessageW(frame_, WM_CLOSE, 0, 0);
        ui_.reset();
        ServerTest::TearDown();
    }

    void open(const std::vector<SavedAccount>& saved, int selected = 0) {
        useOwnSettings(settingsJson(saved, devserverBaseUrl()));
        zel::selectAccount(selected);
        ui_ = std::make_unique<UiThread>([] { zel::runMainWindow(); });
        frame_ = waitThreadWindow(L"ZelWallMain", ui_->threadId(), kWait);
        ASSERT_NE(frame_, nullptr);
        nav_ = FindWindowExW(frame_, nullptr, L"ZelWallNav", nullptr);
        ASSERT_NE(nav_, nullptr);
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, watchQueue, nullptr, ui_->threadId());
        ASSERT_NE(hook_, nullptr);
    }

    std::wstring title() { return controlText(frame_, zel::kMainTitleLabel); }

    // A press in the navigation panel at height y (96-DPI units at 96 DPI).
    void pressNavigation(int y) {
        SendMessageW(nav_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, y));
        SendMessageW(nav_, WM_LBUTTONUP, 0, MAKELPARAM(20, y));
    }

    // Waits until the window's thread has taken every message posted so far.
    void settle() {
        g_markerSeen = false;
        PostMessageW(frame_, WM_NULL, kMarker, 0);
        ASSERT_TRUE(waitFor([] { return g_markerSeen.load(); }, kWait));
    }

    // Presses the band of entry i and returns the title then on show.
    std::wstring pressEntry(int i) {
        pressNavigation(80 + 54 * i + 27);
        settle();
        return title();
    }

    bool ended() { return ui_->finish(kWait); }

    // Entry i opens the modal account dialog titled `caption`; once it is
    // closed, the section shown before (titled `before`) is on show again.
    void expectAccountDialog(int i, const wchar_t* caption, const wchar_t* before) {
        pressNavigation(80 + 54 * i + 27);
        HWND dialog = waitThreadWindow(L"ZelAccDlg", ui_->threadId(), kWait);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(textOf(dialog), caption);
        EXPECT_FALSE(IsWindowEnabled(frame_)); // modal over the frame
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        ASSERT_TRUE(waitFor([&] { return !IsWindow(dialog); }, kWait));
        settle();
        EXPECT_EQ(title(), before);
        EXPECT_TRUE(IsWindowEnabled(frame_));
    }

    std::unique_ptr<UiThread> ui_;
    HWND frame_ = nullptr;
    HWND nav_ = nullptr;
    HHOOK hook_ = nullptr;
};

TEST_F(MainWindowTest, StudentSeesEightEntriesWithTheGroupChatFirst) {
    open({studentLogin("2024001")});
    EXPECT_EQ(textOf(frame_), L"泽澜墙");
    EXPECT_EQ(title(), L"全局群聊");
    EXPECT_EQ(controlText(frame_, zel::kMainSubtitleLabel), L"");
    EXPECT_EQ(controlText(frame_, zel::kMainAccountLabel), L"张伟");
    EXPECT_TRUE(isShown(frame_, zel::kMainMatchButton));
    EXPECT_TRUE(isShown(frame_, zel::kMainRefreshButton));
    EXPECT_EQ(controlText(frame_, zel::kMainRefreshButton), L"↻ 刷新");
    EXPECT_EQ(controlText(frame_, zel::kMainLogoutButton), L"退出登录");

    std::vector<bool> matchShown;
    std::vector<std::wstring> titles;
    for (int i = 0; i < 7; ++i) {
        titles.push_back(pressEntry(i));
        matchShown.push_back(isShown(frame_, zel::kMainMatchButton));
    }
    EXPECT_EQ(titles, (std::vector<std::wstring>{L"全局群聊", L"私聊", L"房间", L"日程",
                                                 L"外部消息", L"远程桌面", L"直播回放"}));
    EXPECT_EQ(matchShown, (std::vector<bool>{true, false, false, false, false, false, false}));
    // The eighth entry opens the account dialog; closing it shows the section before.
    expectAccountDialog(7, L"已登录设备", L"直播回放");
    // The ninth band is past the last entry: nothing changes.
    EXPECT_EQ(pressEntry(8), L"直播回放");
}

// The colour a window paints at (x, y) of itself, printed into a bitmap.
COLORREF printedPixel(HWND window, int x, int y) {
    RECT rc;
    GetWindowRect(window, &rc);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, rc.right - rc.left, rc.bottom - rc.top);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PrintWindow(window, dc, PW_CLIENTONLY);
    const COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return c;
}

// One dark look: the header's labels stand on the band's colour, the notice
// on the background; the logout button is painted like the others.
TEST_F(MainWindowTest, TheHeaderIsOneDarkBand) {
    open({studentLogin("2024001")});
    auto backOf = [&](int id) {
        HDC dc = CreateCompatibleDC(nullptr);
        SendMessageW(frame_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(GetDlgItem(frame_, id)));
        const COLORREF back = GetBkColor(dc);
        DeleteDC(dc);
        return back;
    };
    for (int id : {zel::kMainTitleLabel, zel::kMainSubtitleLabel, zel::kMainAccountLabel})
        EXPECT_EQ(backOf(id), RGB(30, 30, 30)) << id;
    EXPECT_EQ(backOf(zel::kMainNoticeLabel), RGB(17, 17, 17));
    HWND logout = GetDlgItem(frame_, zel::kMainLogoutButton);
    EXPECT_EQ(GetWindowLongW(logout, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_EQ(printedPixel(logout, 3, 3), RGB(42, 42, 42));
    // Still a button: a press logs out.
    pressButton(frame_, zel::kMainLogoutButton);
    EXPECT_TRUE(ended());
}

TEST_F(MainWindowTest, AdministratorSeesSevenEntriesWithoutMatchButton) {
    open({adminLogin()});
    EXPECT_EQ(title(), L"服务器管理");
    EXPECT_EQ(controlText(frame_, zel::kMainSubtitleLabel), L"算力节点与直属设备");
    EXPECT_EQ(controlText(frame_, zel::kMainAccountLabel), L"管理员");
    EXPECT_FALSE(isShown(frame_, zel::kMainMatchButton));

    std::vector<std::wstring> titles;
    bool matchEverShown = false;
    for (int i = 0; i < 6; ++i) {
        titles.push_back(pressEntry(i));
        matchEverShown = matchEverShown || isShown(frame_, zel::kMainMatchButton);
    }
    EXPECT_EQ(titles, (std::vector<std::wstring>{L"服务器管理", L"在线账号", L"名单管理",
                                                 L"本机服务", L"直播回放", L"模型配置"}));
    expectAccountDialog(6, L"账号密码管理", L"模型配置");
    EXPECT_EQ(pressEntry(7), L"模型配置");
    EXPECT_FALSE(matchEverShown);
    // Administrators get no user event stream.
    EXPECT_TRUE(journalFor("/events").empty());
}

TEST_F(MainWindowTest, APressInTheProfileBandSelectsNothing) {
    open({studentLogin("2024001")});
    ASSERT_EQ(pressEntry(2), L"房间");
    g_sectionRequests = 0;
    for (int y : {0, 16, 46, 79})
        pressNavigation(y);
    settle();
    EXPECT_EQ(g_sectionRequests.load(), 0);
    EXPECT_EQ(title(), L"房间");
}

TEST_F(MainWindowTest, StudentLoginOpensTheEventStream) {
    SavedAccount me = studentLogin("2024002");
    open({me});
    EXPECT_TRUE(waitFor([] { return devserverOpenStreams("2024002") > 0; }, kWait));
    std::vector<JournalEntry> streams = journalFor("/events");
    ASSERT_FALSE(streams.empty());
    EXPECT_EQ(streams[0].method, "GET");
    EXPECT_EQ(streams[0].target, "/im/events?token=" + me.token);
    // Closing the window stops and joins the stream's thread.
    PostMessageW(frame_, WM_CLOSE, 0, 0);
    ASSERT_TRUE(ended());
}

struct LoginEndCase {
    const char* name;
    std::vector<int> statuses; // answers to requests made while the window runs
    const wchar_t* text;
};

class LoginEndTest : public MainWindowTest, public ::testing::WithParamInterface<LoginEndCase> {};

TEST_P(LoginEndTest, AnAnswerEndsTheLoginAndForgetsIt) {
    SavedAccount me = studentLogin("2024001");
    SavedAccount other = studentLogin("2024003");
    open({me, other});
    // Requests of this process carry the login in use; the server is made
    // to answer each with the status of the case.
    zel::Session session;
    session.token = me.token;
    zel::setThreadIdentity(session);
    for (int status : GetParam().statuses) {
        devserverForce("{\"path\":\"/online\",\"status\":" + std::to_string(status) + "}");
        EXPECT_EQ(zel::apiGet("/online"), "");
    }
    SeenMessageBox box;
    ASSERT_TRUE(takeMessageBox(box, 3000)) << "no notice within the watchdog's period";
    EXPECT_EQ(box.caption, L"提示");
    EXPECT_EQ(box.text, GetParam().text);
    ASSERT_TRUE(ended());

    EXPECT_FALSE(zel::authExpired.load());
    EXPECT_FALSE(zel::authBanned.load());
    const auto& accounts = zel::settings().accounts;
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].sid, "2024003");
    const std::string file = ownSettingsFile();
    EXPECT_EQ(zel::jsonArrayItems(zel::jsonArrayText(file, "accounts")).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Watchdog, LoginEndTest,
    ::testing::Values(LoginEndCase{"Expired", {401}, L"登录状态已过期，请重新登录。"},
                      LoginEndCase{"Banned", {403}, L"账号已被管理员封禁，即将返回登录窗。"},
                      // The ban is raised first so that it is set whenever the watchdog looks.
                      LoginEndCase{"BanWins", {403, 401}, L"账号已被管理员封禁，即将返回登录窗。"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, LogoutForgetsTheLoginInUse) {
    open({studentLogin("2024001"), studentLogin("2024004")}, 1);
    pressButton(frame_, zel::kMainLogoutButton);
    ASSERT_TRUE(ended());
    const auto& accounts = zel::settings().accounts;
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].sid, "2024001");
    EXPECT_EQ(zel::sessionSnapshot().sid, "2024001");
}

TEST_F(MainWindowTest, ActionResultsWarnOnFailureOnly) {
    open({studentLogin("2024001")});
    // A success shows nothing; the failure posted after it is the first box.
    zel::post<zel::MsgRoomDone>(frame_, 0, zel::ActionResult{""});
    zel::post<zel::MsgRoomDone>(frame_, 1, zel::ActionResult{"房间已解散"});
    SeenMessageBox box;
    ASSERT_TRUE(takeMessageBox(box, kWait));
    EXPECT_EQ(box.caption, L"房间");
    EXPECT_EQ(box.text, L"房间已解散");

    zel::post<zel::MsgTimetableDone>(frame_, 1, zel::ActionResult{"课程不存在"});
    ASSERT_TRUE(takeMessageBox(box, kWait));
    EXPECT_EQ(box.caption, L"日程");
    EXPECT_EQ(box.text, L"课程不存在");
}

// Runs the frame's own operations on its thread, as its handlers would.
HWND g_privateChatFrame = nullptr;
constexpr WPARAM kOpenChat = kMarker + 1;

LRESULT CALLBACK openChatOnFrameThread(int code, WPARAM removal, LPARAM lParam) {
    const MSG* m = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && removal == PM_REMOVE && m->message == WM_NULL &&
        m->wParam == kOpenChat) {
        zel::markRead(g_privateChatFrame, ""); // nothing for an empty peer
        zel::openPrivateChat(g_privateChatFrame, "李娜");
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

TEST_F(MainWindowTest, APrivateChatMarksItsMessagesRead) {
    open({studentLogin("2024001")});
    g_privateChatFrame = frame_;
    const int seq = devserverJournalSeq();
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, openChatOnFrameThread, nullptr, ui_->threadId());
    ASSERT_NE(hook, nullptr);
    PostMessageW(frame_, WM_NULL, kOpenChat, 0);
    ASSERT_TRUE(waitFor([&] { return !journalFor("/read", seq).empty(); }, kWait));
    UnhookWindowsHookEx(hook);

    EXPECT_EQ(title(), L"李娜");
    EXPECT_EQ(controlText(frame_, zel::kMainSubtitleLabel), L"私聊");
    std::vector<JournalEntry> sent = journalFor("/read", seq);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].body.rfind("{\"from\":\"李娜\",\"token\":\"", 0), 0u) << sent[0].body;
}

// A list scrolled down in one section does not open another section part-way down.
TEST_F(MainWindowTest, AnotherSectionOpensAtTheTopOfItsList) {
    std::string list;
    for (int i = 0; i < 40; ++i)
        list += std::string(i ? "," : "") + "{\"name\":\"同学" + std::to_string(i) +
                "\",\"major\":\"软件工程\",\"online\":true}";
    devserverForce(R"({"path":"/online","count":-1,"body":{"ok":true,"list":[)" + list + "]}}");
    open({studentLogin("2024001")});
    EXPECT_EQ(pressEntry(1), L"私聊");
    HWND panel = FindWindowExW(frame_, nullptr, L"ZelListPanel", nullptr);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitFor(
        [&] {
            SendMessageW(panel, WM_NULL, 0, 0);
            const auto* rows = zel::listPanelRows(panel);
            return rows && rows->size() == 40;
        },
        kWait));
    for (int i = 0; i < 30; ++i)
        SendMessageW(panel, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    ASSERT_GT(zel::listPanelScrollOffset(panel), 0);

    EXPECT_EQ(pressEntry(2), L"房间");
    EXPECT_EQ(zel::listPanelScrollOffset(panel), 0);
}

// Each command does what its entry says, whatever the row's id: an
// invitation into a room without an id stays an invitation, an edit of a
// course without an id stays an update.
TEST_F(MainWindowTest, CommandsDoWhatTheirEntriesSayEvenForRowsWithoutAnId) {
    devserverForce(R"({"path":"/room/list","count":-1,"body":{"ok":true,"list":[)"
                   R"({"id":"","name":"无编号房间","hostName":"张伟","members":["张伟"]}]}})");
    devserverForce(R"({"path":"/tt/mine","count":-1,"body":{"ok":true,"timetable":{"courses":[)"
                   R"({"title":"离散数学","day":"2","period":"3-4","start":"10:00","end":"11:40",)"
                   R"("place":"A101","teacher":"周老师"}]}}})");
    open({studentLogin("2024001")});
    HWND panel = nullptr;
    auto firstRowShown = [&](const wchar_t* title) {
        return waitFor(
            [&] {
                panel = FindWindowExW(frame_, nullptr, L"ZelListPanel", nullptr);
                if (!panel || !IsWindowVisible(panel) || this->title() != title) return false;
                SendMessageW(panel, WM_NULL, 0, 0);
                const auto* rows = zel::listPanelRows(panel);
                return rows && !rows->empty();
            },
            kWait);
    };

    // 邀请成员 on the room without an id: the invitation dialog, then "/room/invite".
    pressNavigation(80 + 54 * 2 + 27);
    ASSERT_TRUE(firstRowShown(L"房间"));
    int seq = devserverJournalSeq();
    std::thread answer([] {
        HWND menu = waitTopWindow(L"#32768", kWait, GetCurrentProcessId());
        if (!menu) return;
        pickMenuItem(menu, 1); // the only entry
    });
    PostMessageW(panel, WM_RBUTTONDOWN, 0, MAKELPARAM(40, 48 + 20));
    HWND dialog = waitThreadWindow(L"ZelRoomDlg", ui_->threadId(), kWait);
    answer.join();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(textOf(dialog), L"邀请成员");
    HWND area = GetDlgItem(dialog, 502);
    SendMessageW(GetDlgItem(area, 200), BM_CLICK, 0, 0);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(102, BN_CLICKED), 0);
    ASSERT_TRUE(waitFor([&] { return !journalFor("/room/invite", seq).empty(); }, kWait));
    EXPECT_TRUE(journalFor("/room/create", seq).empty());
    EXPECT_EQ(journalFor("/room/invite", seq)[0].body.rfind(R"({"roomId":"","members":[)", 0), 0u);

    // Editing the course without an id: "/tt/course/update", never a new course.
    pressNavigation(80 + 54 * 3 + 27);
    ASSERT_TRUE(firstRowShown(L"日程"));
    seq = devserverJournalSeq();
    PostMessageW(panel, WM_LBUTTONDOWN, 0, MAKELPARAM(40, 48 + 20));
    HWND course = waitThreadWindow(L"ZelCourseDlg", ui_->threadId(), kWait);
    ASSERT_NE(course, nullptr);
    PostMessageW(course, WM_COMMAND, MAKEWPARAM(zel::kCourseSaveButton, BN_CLICKED), 0);
    ASSERT_TRUE(waitFor([&] { return !journalFor("/tt/course/update", seq).empty(); }, kWait));
    EXPECT_TRUE(journalFor("/tt/course/add", seq).empty());
}

} // namespace
