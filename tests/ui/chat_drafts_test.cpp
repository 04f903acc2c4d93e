// Every conversation keeps what was typed for it, through the real main
// window against the substitute server: a switch never carries text to
// another conversation, and a send that fails after a switch gives its text
// back to the conversation it was written for.
#include "chat_host_win.h"
#include "nav_press_win.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_driver_win.h"
#include "ui/chat/chat_panel_win.h"
#include "ui/lists/list_panel_win.h"
#include "ui/main/main_window_win.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zeltest;

namespace {

constexpr int kWait = kMustHappenMs;
constexpr const char* kMe = "2024001"; // 张伟

class ChatDraftsTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        token_ = signInStudent(kMe).token;
        ui_ = std::make_unique<UiThread>([] { zel::runMainWindow(); });
        frame_ = waitThreadWindow(L"ZelWallMain", ui_->threadId(), kWait);
        ASSERT_NE(frame_, nullptr);
        chat_ = FindWindowExW(frame_, nullptr, L"ZelChatPanel", nullptr);
        ASSERT_NE(chat_, nullptr);
    }
    void TearDown() override {
        if (ui_ && !ui_->finished() && IsWindow(frame_)) PostMessageW(frame_, WM_CLOSE, 0, 0);
        ui_.reset();
        ServerTest::TearDown();
    }

    HWND input() const { return GetDlgItem(chat_, zel::kChatInputEdit); }
    std::wstring boxText() { return controlText(chat_, zel::kChatInputEdit); }
    void pressEnter() { SendMessageW(input(), WM_CHAR, L'\r', 1); }
    DWORD caret() {
        DWORD start = 0, end = 0;
        SendMessageW(input(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        return start == end ? start : 0xFFFFFFFF;
    }

    void pressNavigation(int entry) {
        pressNavigationEntry(FindWindowExW(frame_, nullptr, L"ZelWallNav", nullptr), entry);
    }

    bool showGroup() {
        pressNavigation(0);
        return waitFor(
            [&] {
                return IsWindowVisible(chat_) &&
                       controlText(frame_, zel::kMainTitleLabel) == L"全局群聊";
            },
            kWait);
    }

    // The contacts, then a press on the peer's row.
    bool showPrivate(const std::wstring& peer) {
        pressNavigation(1);
        HWND list = nullptr;
        int row = -1;
        const bool listed = waitFor(
            [&] {
                list = FindWindowExW(frame_, nullptr, L"ZelListPanel", nullptr);
                if (!list || !IsWindowVisible(list)) return false;
                SendMessageW(list, WM_NULL, 0, 0);
                const auto* rows = zel::listPanelRows(list);
                for (std::size_t i = 0; rows && i < rows->size(); ++i)
                    if ((*rows)[i].line1 == peer) row = static_cast<int>(i);
                return row >= 0;
            },
            kWait);
        if (!listed) return false;
        SendMessageW(list, WM_LBUTTONDOWN, 0, MAKELPARAM(40, 48 + 64 * row + 20));
        return waitFor(
            [&] {
                return IsWindowVisible(chat_) && controlText(frame_, zel::kMainTitleLabel) == peer;
            },
            kWait);
    }

    std::string token_;
    std::unique_ptr<UiThread> ui_;
    HWND frame_ = nullptr;
    HWND chat_ = nullptr;
};

TEST_F(ChatDraftsTest, TextStaysWithItsConversationAndAFailedSendGoesBackToIt) {
    BoxWatcher boxes;
    ASSERT_TRUE(showPrivate(L"李娜"));
    setControlText(chat_, zel::kChatInputEdit, L"给李娜的悄悄话");
    SendMessageW(input(), EM_SETSEL, 3, 3);

    // In the group the box is empty, and Enter sends nothing of it: the next
    // thing the server hears is what was typed there.
    ASSERT_TRUE(showGroup());
    EXPECT_EQ(boxText(), L"");
    int seq = devserverJournalSeq();
    pressEnter();
    setControlText(chat_, zel::kChatInputEdit, L"大家好");
    pressEnter();
    ASSERT_TRUE(waitFor([&] { return !journalFor("/send", seq).empty(); }, kWait));
    const auto sends = journalFor("/send", seq);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].body,
              R"({"text":"大家好","msgType":"text","kind":"group","token":")" + token_ + "\"}");

    // Back with 李娜: her text is there, the caret where it was. The group's
    // half-written line waits for the group.
    setControlText(chat_, zel::kChatInputEdit, L"群里还没说完");
    ASSERT_TRUE(showPrivate(L"李娜"));
    EXPECT_EQ(boxText(), L"给李娜的悄悄话");
    EXPECT_EQ(caret(), 3u);
    ASSERT_TRUE(showGroup());
    EXPECT_EQ(boxText(), L"群里还没说完");
    setControlText(chat_, zel::kChatInputEdit, L"");

    // A send to 李娜 that fails once the user has gone to the group: the
    // notice says where the text went, the group's box stays empty, and
    // 李娜's draft has it.
    ASSERT_TRUE(showPrivate(L"李娜"));
    devserverForce(R"({"path":"/send","delay_ms":1500,"status":500})");
    seq = devserverJournalSeq();
    pressEnter();
    EXPECT_EQ(boxText(), L"");
    ASSERT_TRUE(showGroup());
    ASSERT_TRUE(boxes.waitSeen(1, kWait));
    EXPECT_EQ(boxes.seen()[0].caption, L"消息");
    EXPECT_EQ(boxes.seen()[0].text,
              L"发送失败：服务器返回状态 500\r\n\r\n未发出的文字已放回「李娜」的草稿。");
    EXPECT_EQ(journalFor("/send", seq)[0].body,
              R"({"text":"给李娜的悄悄话","msgType":"text","kind":"p2p","to":"李娜","token":")" +
                  token_ + "\"}");
    EXPECT_EQ(boxText(), L"");
    ASSERT_TRUE(showPrivate(L"李娜"));
    EXPECT_EQ(boxText(), L"给李娜的悄悄话");
}

} // namespace
