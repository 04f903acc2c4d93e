// Unread counts through the real main window, with events pushed by the
// substitute server: kept per conversation, drawn on the contacts' and
// rooms' rows, summed on the navigation and in the tray tooltip, read by
// screen readers, cleared when the conversation opens, kept across list
// reloads and dropped with a room the user was removed from.
#include "chat_host_win.h"
#include "dialog_shot_win.h"
#include "keyboard_driver_win.h"
#include "nav_press_win.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"

#include "core/json.h"
#include "net/api.h"
#include "ui/chat/chat_panel_win.h"
#include "ui/lists/list_panel_win.h"
#include "ui/main/main_window_win.h"
#include "ui/main/tray_win.h"
#include "ui/messages.h"
#include "ui/window_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

using namespace zeltest;

namespace {

constexpr int kWait = kMustHappenMs;
constexpr const char* kMe = "2024001"; // 张伟

std::atomic<int> g_listLoads{0};
LRESULT CALLBACK countListLoads(int code, WPARAM removal, LPARAM lParam) {
    if (code == HC_ACTION && removal == PM_REMOVE &&
        reinterpret_cast<const MSG*>(lParam)->message == zel::MsgListLoaded::id)
        ++g_listLoads;
    return CallNextHookEx(nullptr, code, removal, lParam);
}

std::string privateFrom(const std::string& name, const std::string& text) {
    return R"({"id":"u","kind":"p2p","text":")" + text +
           R"(","msgType":"text","to":"张伟","fromName":")" + name + R"(","from":{"name":")" +
           name + R"("}})";
}

class ChatUnreadTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        // The picture is taken only when asked for: nothing to start without it.
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        if (name.rfind("Screenshot", 0) == 0 && screenshotFolder().empty())
            GTEST_SKIP() << "ZEL_SCREENSHOT_DIR not set";
        signInStudent(kMe);
        for (const std::string& room :
             zel::jsonArrayItems(zel::jsonArrayText(zel::apiGet("/room/list"), "list")))
            if (zel::jsonString(room, "name") == "算法学习小组")
                room_ = zel::jsonString(room, "id");
        ASSERT_FALSE(room_.empty());
        ui_ = std::make_unique<UiThread>([] { zel::runMainWindow(); });
        frame_ = waitThreadWindow(L"ZelWallMain", ui_->threadId(), kWait);
        ASSERT_NE(frame_, nullptr);
        nav_ = FindWindowExW(frame_, nullptr, L"ZelWallNav", nullptr);
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, countListLoads, nullptr, ui_->threadId());
        ASSERT_TRUE(waitFor([] { return devserverOpenStreams(kMe) >= 1; }, kWait));
    }
    void TearDown() override {
        if (hook_) UnhookWindowsHookEx(hook_);
        if (ui_ && !ui_->finished() && IsWindow(frame_)) PostMessageW(frame_, WM_CLOSE, 0, 0);
        ui_.reset();
        ServerTest::TearDown();
    }

    void pressNavigation(int entry) { pressNavigationEntry(nav_, entry); }
    bool tooltipBecomes(const std::wstring& tip) {
        return waitFor([&] { return zel::trayBalloonRecord().tooltip == tip; }, kWait);
    }
    std::wstring entryName(int entry) {
        AccessibleClient acc(nav_);
        return acc.name(entry + 1);
    }
    HWND list() { return FindWindowExW(frame_, nullptr, L"ZelListPanel", nullptr); }
    // The list's rows, once a load has come in for the title on show.
    bool listShows(const std::wstring& title, std::size_t rows) {
        return waitFor(
            [&] {
                HWND l = list();
                if (!l || !IsWindowVisible(l) || controlText(frame_, zel::kMainTitleLabel) != title)
                    return false;
                SendMessageW(l, WM_NULL, 0, 0);
                const auto* r = zel::listPanelRows(l);
                return r && r->size() >= rows;
            },
            kWait);
    }
    int rowOf(const std::string& key) {
        SendMessageW(list(), WM_NULL, 0, 0);
        const auto* rows = zel::listPanelRows(list());
        for (std::size_t i = 0; rows && i < rows->size(); ++i)
            if ((*rows)[i].key == key) return static_cast<int>(i);
        return -1;
    }
    std::wstring rowName(const std::string& key) {
        AccessibleClient acc(list());
        return acc.name(rowOf(key) + 1);
    }

    std::string room_;
    std::unique_ptr<UiThread> ui_;
    HWND frame_ = nullptr;
    HWND nav_ = nullptr;
    HHOOK hook_ = nullptr;
};

TEST_F(ChatUnreadTest, CountsFollowTheMessagesTheUserHasNotSeen) {
    TestApartment com;
    BoxWatcher boxes;
    // With the group chat on show: three from 王芳, one from 李娜, two in a
    // room, and a group message that the user sees arrive.
    for (const char* text : {"一", "二", "三"})
        devserverPush(kMe, "message", privateFrom("王芳", text));
    devserverPush(kMe, "message", privateFrom("李娜", "在吗"));
    for (int i = 0; i < 2; ++i)
        devserverPush(kMe, "room",
                      R"({"id":"r","roomId":")" + room_ +
                          R"(","text":"开会","msgType":"text","from":{"name":"李娜"}})");
    devserverPush(kMe, "message", R"({"kind":"group","text":"大家好","from":{"name":"王芳"}})");
    devserverPush(kMe, "message", privateFrom("张伟", "我自己的"));
    ASSERT_TRUE(tooltipBecomes(L"泽澜墙 · 6 条未读"));
    EXPECT_EQ(entryName(0), L"全局群聊");
    EXPECT_EQ(entryName(1), L"私聊，在线同学，4 条未读");
    EXPECT_EQ(entryName(2), L"房间，多人聊天，2 条未读");

    // The contacts show each one's count, and keep it when the list reloads.
    pressNavigation(1);
    ASSERT_TRUE(listShows(L"私聊", 2));
    EXPECT_EQ(rowName("王芳"), L"王芳，数据科学与大数据技术，3 条未读");
    EXPECT_EQ(rowName("李娜"), L"李娜，软件工程，1 条未读");
    const int loads = g_listLoads;
    devserverPush(kMe, "online", "{}");
    ASSERT_TRUE(waitFor([&] { return g_listLoads > loads; }, kWait));
    EXPECT_EQ(rowName("王芳"), L"王芳，数据科学与大数据技术，3 条未读");
    // The group is not on show now: its message counts.
    devserverPush(kMe, "message", R"({"kind":"group","text":"有人吗","fromName":"李娜"})");
    ASSERT_TRUE(tooltipBecomes(L"泽澜墙 · 7 条未读"));
    EXPECT_EQ(entryName(0), L"全局群聊，1 条未读");

    // Opening 王芳 clears hers and tells the server as before.
    const int seq = devserverJournalSeq();
    const int row = rowOf("王芳");
    ASSERT_GE(row, 0);
    SendMessageW(list(), WM_LBUTTONDOWN, 0, MAKELPARAM(40, 48 + 64 * row + 20));
    ASSERT_TRUE(tooltipBecomes(L"泽澜墙 · 4 条未读"));
    EXPECT_EQ(controlText(frame_, zel::kMainTitleLabel), L"王芳");
    ASSERT_TRUE(waitFor([&] { return !journalFor("/read", seq).empty(); }, kWait));
    EXPECT_EQ(zel::jsonString(journalFor("/read", seq)[0].body, "from"), "王芳");
    EXPECT_EQ(entryName(1), L"私聊，在线同学，1 条未读");
    // Her next message lands in the open conversation: no count.
    devserverPush(kMe, "message", privateFrom("王芳", "四"));
    devserverPush(kMe, "message", privateFrom("李娜", "人呢"));
    ASSERT_TRUE(tooltipBecomes(L"泽澜墙 · 5 条未读"));
    EXPECT_EQ(entryName(1), L"私聊，在线同学，2 条未读");

    // The room's row has its count; a removal from the room drops it (and
    // the group chat it returns to clears the group's).
    pressNavigation(2);
    ASSERT_TRUE(listShows(L"房间", 2));
    EXPECT_NE(rowName(room_).find(L"，2 条未读"), std::wstring::npos) << rowName(room_);
    devserverPush(kMe, "room-kicked", R"({"roomId":")" + room_ + R"(","roomName":"算法学习小组"})");
    ASSERT_TRUE(boxes.waitSeen(1, kWait));
    EXPECT_EQ(boxes.seen()[0].text, L"你已被移出房间「算法学习小组」");
    ASSERT_TRUE(tooltipBecomes(L"泽澜墙 · 2 条未读"));
    EXPECT_EQ(entryName(0), L"全局群聊");
    EXPECT_EQ(entryName(2), L"房间，多人聊天");
}

TEST_F(ChatUnreadTest, ScreenshotOfTheContactsWithUnreadCounts) {
    const std::string folder = screenshotFolder();
    for (int i = 0; i < 3; ++i)
        devserverPush(kMe, "message", privateFrom("王芳", "在吗"));
    for (int i = 0; i < 120; ++i)
        devserverPush(kMe, "message", privateFrom("李娜", "看群"));
    devserverPush(kMe, "room",
                  R"({"id":"r","roomId":")" + room_ +
                      R"(","text":"开会","msgType":"text","from":{"name":"李娜"}})");
    ASSERT_TRUE(tooltipBecomes(L"泽澜墙 · 124 条未读"));
    pressNavigation(1);
    ASSERT_TRUE(listShows(L"私聊", 2));
    const SIZE saved = saveClientPng(frame_, folder + "/contacts-unread.png");
    EXPECT_GT(saved.cx, 0);
}

} // namespace
