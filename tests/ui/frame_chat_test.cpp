// The main window with its chat and list panels, live events from the
// substitute server, driven through their messages.
#include "core/endpoint.h"
#include "core/json.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "net/api.h"
#include "net/http.h"
#include "nav_press_win.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"
#include "ui/chat/chat_panel_win.h"
#include "ui/lists/list_panel_win.h"
#include "ui/main/main_window_win.h"
#include "ui/messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace zeltest;
using zel::SavedAccount;

namespace {

constexpr int kWait = kMustHappenMs;

// Lists that reached the main window's thread (taken from its queue).
std::atomic<int> g_listLoads{0};

LRESULT CALLBACK countListLoads(int code, WPARAM removal, LPARAM lParam) {
    if (code == HC_ACTION && removal == PM_REMOVE &&
        reinterpret_cast<const MSG*>(lParam)->message == zel::MsgListLoaded::id)
        ++g_listLoads;
    return CallNextHookEx(nullptr, code, removal, lParam);
}
constexpr const char* kMe = "2024001";   // 张伟
constexpr const char* kPeer = "2024002"; // 李娜

class FrameChatTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        myToken_ = signInStudent(kMe).token;
        ui_ = std::make_unique<UiThread>([] { zel::runMainWindow(); });
        frame_ = waitThreadWindow(L"ZelWallMain", ui_->threadId(), kWait);
        ASSERT_NE(frame_, nullptr);
        chat_ = FindWindowExW(frame_, nullptr, L"ZelChatPanel", nullptr);
        ASSERT_NE(chat_, nullptr);
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, countListLoads, nullptr, ui_->threadId());
        ASSERT_NE(hook_, nullptr);
        // The event stream is up before anything is said.
        ASSERT_TRUE(waitFor([] { return devserverOpenStreams(kMe) >= 1; }, kWait));
    }

    void TearDown() override {
        if (hook_) UnhookWindowsHookEx(hook_);
        if (ui_ && !ui_->finished() && IsWindow(frame_)) PostMessageW(frame_, WM_CLOSE, 0, 0);
        ui_.reset();
        ServerTest::TearDown();
    }

    std::size_t messageCount() {
        SendMessageW(chat_, WM_NULL, 0, 0); // the panel's thread is between messages now
        const auto* list = zel::chatPanelMessages(chat_);
        return list ? list->size() : 0;
    }

    std::wstring lastText() {
        SendMessageW(chat_, WM_NULL, 0, 0);
        const auto* list = zel::chatPanelMessages(chat_);
        return list && !list->empty() ? list->back().displayText : L"";
    }

    // Another student says something, through the server's own API.
    void peerSays(const std::string& body) {
        std::string token = devserverTokenFor(kPeer);
        zel::HttpResult r =
            zel::httpRequest("POST", "/send", zel::addTokenField(body, "token", token));
        ASSERT_EQ(r.status, 200);
    }

    void typeAndSend(const std::wstring& text) {
        setControlText(chat_, zel::kChatInputEdit, text);
        pressButton(chat_, zel::kChatSendButton);
    }

    void pressNavigation(int entry) {
        pressNavigationEntry(FindWindowExW(frame_, nullptr, L"ZelWallNav", nullptr), entry);
    }

    std::string myToken_;
    std::unique_ptr<UiThread> ui_;
    HWND frame_ = nullptr;
    HWND chat_ = nullptr;
    HHOOK hook_ = nullptr;
};

TEST_F(FrameChatTest, GroupMessageAppearsOnlyWhenTheEventComesBack) {
    ASSERT_TRUE(waitFor([&] { return messageCount() > 0; }, kWait)); // demo history
    const std::size_t before = messageCount();

    // With the stream down, the server's broadcast reaches nobody: the panel
    // never adds the sent text by itself.
    devserverDropStreams();
    ASSERT_TRUE(waitFor([] { return devserverOpenStreams(kMe) == 0; }, kWait));
    int seq = devserverJournalSeq();
    typeAndSend(L"没有回声");
    EXPECT_EQ(controlText(chat_, zel::kChatInputEdit), L""); // emptied at once
    auto sends = journalFor("/send", seq);
    ASSERT_TRUE(waitFor([&] { return !journalFor("/send", seq).empty(); }, kWait));
    sends = journalFor("/send", seq);
    EXPECT_EQ(sends[0].body,
              R"({"text":"没有回声","msgType":"text","kind":"group","token":")" + myToken_ + "\"}");

    // Once the stream is back, the echo of the next message is appended, and
    // it is the only message added: the unechoed one never was.
    ASSERT_TRUE(waitFor([] { return devserverOpenStreams(kMe) >= 1; }, kWait));
    typeAndSend(L"大家好");
    ASSERT_TRUE(waitFor([&] { return messageCount() > before; }, kWait));
    EXPECT_EQ(messageCount(), before + 1);
    EXPECT_EQ(lastText(), L"大家好");
}

TEST_F(FrameChatTest, PrivateMessagesAppendAndMarkReadOrReloadContacts) {
    // A private message while the group chat is open reloads the contacts.
    int seq = devserverJournalSeq();
    peerSays(R"({"text":"在吗","msgType":"text","kind":"p2p","to":"张伟"})");
    ASSERT_TRUE(waitFor([&] { return !journalFor("/online", seq).empty(); }, kWait));

    // Open the contacts and the private chat with 李娜 by pressing her row.
    pressNavigation(1);
    HWND list = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            list = FindWindowExW(frame_, nullptr, L"ZelListPanel", nullptr);
            if (!list) return false;
            SendMessageW(list, WM_NULL, 0, 0);
            const auto* rows = zel::listPanelRows(list);
            return rows && !rows->empty();
        },
        kWait));
    int index = -1;
    const auto* rows = zel::listPanelRows(list);
    for (std::size_t i = 0; i < rows->size(); ++i)
        if ((*rows)[i].key == "李娜") index = static_cast<int>(i);
    ASSERT_GE(index, 0);
    EXPECT_TRUE(IsWindowVisible(list));
    SendMessageW(list, WM_RBUTTONDOWN, 0,
                 MAKELPARAM(40, 48 + 64 * index + 20)); // right = left here
    ASSERT_TRUE(waitFor(
        [&] {
            return IsWindowVisible(chat_) && controlText(frame_, zel::kMainTitleLabel) == L"李娜";
        },
        kWait));
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(controlText(frame_, zel::kMainSubtitleLabel), L"私聊");
    ASSERT_TRUE(waitFor([&] { return messageCount() > 0; }, kWait)); // the history holds 在吗

    // Now her message goes into the open conversation and is marked read.
    const std::size_t before = messageCount();
    seq = devserverJournalSeq();
    peerSays(R"({"text":"收到请回复","msgType":"text","kind":"p2p","to":"张伟"})");
    ASSERT_TRUE(waitFor([&] { return messageCount() == before + 1; }, kWait));
    EXPECT_EQ(lastText(), L"收到请回复");
    ASSERT_TRUE(waitFor([&] { return !journalFor("/read", seq).empty(); }, kWait));
    EXPECT_EQ(journalFor("/read", seq)[0].body, R"({"from":"李娜","token":")" + myToken_ + "\"}");

    // My own reply goes out with her name and comes back without a "/read".
    seq = devserverJournalSeq();
    typeAndSend(L"回复了");
    ASSERT_TRUE(waitFor([&] { return messageCount() == before + 2; }, kWait));
    EXPECT_EQ(journalFor("/send", seq)[0].body,
              R"({"text":"回复了","msgType":"text","kind":"p2p","to":"李娜","token":")" + myToken_ +
                  "\"}");
    // Her next message is marked read; that is the only "/read" since my reply.
    peerSays(R"({"text":"好的","msgType":"text","kind":"p2p","to":"张伟"})");
    ASSERT_TRUE(waitFor([&] { return !journalFor("/read", seq).empty(); }, kWait));
    ASSERT_TRUE(waitFor([&] { return messageCount() == before + 3; }, kWait));
    const auto reads = journalFor("/read", seq);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].body, R"({"from":"李娜","token":")" + myToken_ + "\"}");
}

TEST_F(FrameChatTest, MatchPairsTwoStudentsAndOpensThePrivateChat) {
    EXPECT_EQ(controlText(frame_, zel::kMainMatchButton), L"随机匹配");
    pressButton(frame_, zel::kMainMatchButton);
    ASSERT_TRUE(waitFor([&] { return controlText(frame_, zel::kMainMatchButton) == L"取消匹配"; },
                        kWait)); // waiting in the queue

    // A second student asks: the server pairs them and both hear of it.
    std::string token = devserverTokenFor(kPeer);
    zel::HttpResult r =
        zel::httpRequest("POST", "/match", zel::addTokenField("{}", "token", token));
    ASSERT_EQ(r.status, 200);
    ASSERT_TRUE(
        waitFor([&] { return controlText(frame_, zel::kMainTitleLabel) == L"李娜"; }, kWait));
    EXPECT_EQ(controlText(frame_, zel::kMainSubtitleLabel), L"私聊");
    EXPECT_TRUE(IsWindowVisible(chat_));
    EXPECT_EQ(zel::currentPeer(chat_), "李娜");
}

TEST_F(FrameChatTest, RoomCreatedWithChosenMembersAppearsInTheRoomsList) {
    pressNavigation(2);
    HWND list = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            list = FindWindowExW(frame_, nullptr, L"ZelListPanel", nullptr);
            return list && IsWindowVisible(list);
        },
        kWait));
    EXPECT_EQ(controlText(list, 111), L"新建房间");
    int seq = devserverJournalSeq();
    SendMessageW(list, WM_LBUTTONDOWN, 0, MAKELPARAM(300, 20)); // the strip beside the button

    HWND dialog = waitThreadWindow(L"ZelRoomDlg", ui_->threadId(), kWait);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(textOf(dialog), L"新建房间");
    HWND area = GetDlgItem(dialog, 502);
    ASSERT_NE(area, nullptr);
    HWND first = GetDlgItem(area, 200);
    ASSERT_NE(first, nullptr);
    std::wstring label = textOf(first);
    std::wstring member = label.substr(0, label.find(L"  ·  "));
    SendMessageW(first, BM_CLICK, 0, 0);
    SendMessageW(GetDlgItem(area, 300), BM_CLICK, 0, 0); // the robot
    setControlText(dialog, 101, L"周末羽毛球");
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(102, BN_CLICKED), 0);

    ASSERT_TRUE(waitFor([&] { return !journalFor("/room/create", seq).empty(); }, kWait));
    EXPECT_EQ(journalFor("/roster", seq).size(), 1u);
    EXPECT_EQ(journalFor("/room/create", seq)[0].body,
              R"({"name":"周末羽毛球","members":[")" + zel::toUtf8(member) +
                  R"(","AI"],"token":")" + myToken_ + "\"}");
    // The rooms list is reloaded and shows the new room with its three people.
    ASSERT_TRUE(waitFor(
        [&] {
            SendMessageW(list, WM_NULL, 0, 0);
            for (const auto& row : *zel::listPanelRows(list))
                if (row.line1 == L"周末羽毛球") return row.line2.rfind(L"3 人", 0) == 0;
            return false;
        },
        kWait));
}

TEST_F(FrameChatTest, RowMenusInviteIntoARoomAndChangeTheTimetable) {
    // Rooms: a right press offers "邀请成员"; the invitation adds the chosen member.
    pressNavigation(2);
    HWND list = nullptr;
    auto rowsOf = [&] {
        SendMessageW(list, WM_NULL, 0, 0);
        return *zel::listPanelRows(list);
    };
    ASSERT_TRUE(waitFor(
        [&] {
            list = FindWindowExW(frame_, nullptr, L"ZelListPanel", nullptr);
            return list && IsWindowVisible(list) && !rowsOf().empty();
        },
        kWait));
    auto rooms = rowsOf();
    int seq = devserverJournalSeq();
    {
        MenuAnswer answer(1, false);
        PostMessageW(list, WM_RBUTTONDOWN, 0, MAKELPARAM(40, 48 + 20));
        HWND dialog = waitThreadWindow(L"ZelRoomDlg", ui_->threadId(), kWait);
        ASSERT_TRUE(answer.menuSeen.load());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(textOf(dialog), L"邀请成员");
        HWND area = GetDlgItem(dialog, 502);
        // Pick a classmate who is not in the demo room yet (its members: 李娜, 王芳).
        int pick = -1;
        std::wstring name;
        for (int i = 0; pick < 0; ++i) {
            HWND box = GetDlgItem(area, 200 + i);
            if (!box) break;
            std::wstring label = textOf(box);
            name = label.substr(0, label.find(L"  ·  "));
            if (name != L"王芳" && name != L"李娜") pick = i;
        }
        ASSERT_GE(pick, 0);
        SendMessageW(GetDlgItem(area, 200 + pick), BM_CLICK, 0, 0);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(102, BN_CLICKED), 0);
        ASSERT_TRUE(waitFor([&] { return !journalFor("/room/invite", seq).empty(); }, kWait));
        EXPECT_EQ(journalFor("/room/invite", seq)[0].body,
                  R"({"roomId":")" + rooms[0].key + R"(","members":[")" + zel::toUtf8(name) +
                      R"("],"token":")" + myToken_ + "\"}");
    }
    const std::wstring before = rooms[0].line2;
    ASSERT_TRUE(waitFor(
        [&] {
            auto now = rowsOf();
            return !now.empty() && now[0].line2 != before;
        },
        kWait)); // one more member

    // Timetable: mute the first course, then clear everything after confirming.
    pressNavigation(3);
    ASSERT_TRUE(waitFor(
        [&] {
            auto now = rowsOf();
            return controlText(frame_, zel::kMainTitleLabel) == L"日程" && !now.empty() &&
                   now[0].tag != rooms[0].tag;
        },
        kWait));
    EXPECT_EQ(controlText(list, 111), L"添加日程");
    std::wstring firstCourse = rowsOf()[0].line1;
    // A late rooms list (the server announces room changes) does not replace the courses.
    const int loadsBefore = g_listLoads.load();
    devserverPush(kMe, "room-members", R"({"roomId":"x"})");
    ASSERT_TRUE(waitFor([&] { return g_listLoads.load() > loadsBefore; }, kWait));
    ASSERT_EQ(rowsOf()[0].line1, firstCourse);
    seq = devserverJournalSeq();
    {
        MenuAnswer answer(2, false); // 编辑, 静音
        PostMessageW(list, WM_RBUTTONDOWN, 0, MAKELPARAM(40, 48 + 20));
        ASSERT_TRUE(waitFor([&] { return !journalFor("/tt/mute", seq).empty(); }, kWait));
    }
    ASSERT_TRUE(waitFor([&] { return rowsOf()[0].line1 != firstCourse; }, kWait)); // now muted
    seq = devserverJournalSeq();
    {
        MenuAnswer answer(6, true); // past 删除 and the separator: 清空全部
        PostMessageW(list, WM_RBUTTONDOWN, 0, MAKELPARAM(40, 48 + 20));
        ASSERT_TRUE(waitFor([&] { return !journalFor("/tt/clear", seq).empty(); }, kWait));
        answer.thread.join();
        EXPECT_EQ(answer.box.caption, L"清空日程");
    }
    EXPECT_EQ(journalFor("/tt/clear", seq)[0].body, R"({"token":")" + myToken_ + "\"}");
    ASSERT_TRUE(waitFor([&] { return rowsOf().empty(); }, kWait));
}

TEST_F(FrameChatTest, BannedEventEndsTheLogin) {
    std::atomic<bool> seen{false};
    SeenMessageBox box;
    std::thread watcher([&] { seen = takeMessageBox(box, kWait); });
    devserverPush(kMe, "banned", R"({"reason":"发布违规内容"})");
    watcher.join();
    ASSERT_TRUE(seen.load());
    EXPECT_EQ(box.text, L"发布违规内容");
    EXPECT_EQ(box.caption, L"泽澜墙");
    ASSERT_TRUE(ui_->finish(kWait)); // the main window is gone
    std::string file;
    zel::readWholeFile(zel::settingsFilePath(), file);
    EXPECT_TRUE(zel::jsonArrayItems(zel::jsonArrayText(file, "accounts")).empty());
}

} // namespace
