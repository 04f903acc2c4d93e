// The chat panel window against the substitute server: conversations, their
// requests, live messages from the event stream (dispatched by a stand-in for
// the main window), the block button and scrolling.
#include "ui/chat/chat_panel_win.h"

#include "chat_host_win.h"
#include "dialog_shot_win.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"

#include "core/endpoint.h"
#include "core/json.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "net/api.h"
#include "net/http.h"
#include "ui/chat/attachments_win.h"
#include "ui/chat/chat_message.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

using namespace zeltest;

namespace {

constexpr int kWait = kMustHappenMs;

// Results the panel takes from its queue, counted by kind.
std::atomic<int> g_histories{0};
std::atomic<int> g_blockStatuses{0};
std::atomic<int> g_appends{0};

// Runs on the test's own thread each time a message is fetched from the queue, so a counter rises
// just before the panel's window procedure gets that message. It counts what arrives, also results
// the panel then drops as belonging to an earlier conversation.
LRESULT CALLBACK countResults(int code, WPARAM removal, LPARAM lParam) {
    // A peek that leaves the message in the queue calls the hook as well; counting removals alone
    // keeps one result from being counted twice.
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        if (m->message == zel::MsgChatHistory::id) ++g_histories;
        if (m->message == zel::MsgChatBlockStatus::id) ++g_blockStatuses;
        if (m->message == zel::MsgChatAppend::id) ++g_appends;
    }
    // The first argument is ignored by Windows, so the hook handle need not be known here.
    return CallNextHookEx(nullptr, code, removal, lParam);
}

// A request made as another student, straight to the server.
std::string postAs(const std::string& token, std::string_view path, std::string_view body) {
    // The token is passed in by hand, so the signed-in session stays that of the user whose panel
    // is under test.
    return zel::httpRequest("POST", path, zel::addTokenField(body, "token", token)).body;
}

// The field order matters: tests compare whole request bodies as strings. "明天见" gives
// {"text":"明天见","msgType":"text","kind":"group"}, and withToken then adds the token.
std::string groupText(const std::string& text) {
    return "{\"text\":" + jsonQuoted(text) + ",\"msgType\":\"text\",\"kind\":\"group\"}";
}

std::string privateText(const std::string& text, const std::string& to) {
    return "{\"text\":" + jsonQuoted(text) +
           ",\"msgType\":\"text\",\"kind\":\"p2p\",\"to\":" + jsonQuoted(to) + "}";
}

// One message object as the server sends it.
std::string messageJson(const std::string& from, const std::string& text, int64_t ts = 0) {
    // Meant for appendMessage, which bypasses the server: such a message exists in the panel's
    // list alone and is gone after the next history load. The timestamp is written as a quoted
    // string.
    return "{\"id\":\"t\",\"kind\":\"group\",\"text\":" + jsonQuoted(text) +
           ",\"msgType\":\"text\",\"ts\":\"" + std::to_string(ts) +
           "\",\"from\":{\"name\":" + jsonQuoted(from) + ",\"major\":\"测试\"}}";
}

// The panel lives on the test's thread, so nothing reaches it unless that thread pumps messages;
// the wait helpers below do this through waitFor. Only the event stream, the box watcher and
// background requests run elsewhere.
class ChatPanelTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        // Signing in comes first: the host takes the user's sid and name from the session, and
        // withToken needs this token for the expected bodies.
        me_ = signInStudent("2024001"); // 张伟
        host_ = std::make_unique<ChatHost>(760, 560);
        panel_ = host_->panel;
        // Limited to this thread, which is the one that created the panel.
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, countResults, nullptr, GetCurrentThreadId());
        // The counters are globals and would otherwise carry over from the test before; each test
        // counts from zero.
        g_histories = 0;
        g_blockStatuses = 0;
        g_appends = 0;
    }

    void TearDown() override {
        if (hook_) UnhookWindowsHookEx(hook_);
        // The host goes before the watcher and the server: its destructor joins the stream thread
        // and destroys the windows, and a box shown until then still finds someone to close it.
        host_.reset();
        boxes_.reset();
        ServerTest::TearDown();
    }

    HWND input() const { return GetDlgItem(panel_, zel::kChatInputEdit); }
    HWND blockButton() const { return GetDlgItem(panel_, zel::kChatBlockButton); }
    std::wstring blockLabel() const { return textOf(blockButton()); }

    void type(const std::wstring& text) { SetWindowTextW(input(), text.c_str()); }

    // Waits for exactly n. It returns at once if the list already has n entries, so a reload that
    // leaves the count unchanged needs waitHistories instead.
    bool waitCount(std::size_t n) {
        return waitFor([&] { return host_->messageCount() == n; }, kWait);
    }
    // n is the total since SetUp, not since the last call: a test that has opened one conversation
    // and reloaded it once waits for 2.
    bool waitHistories(int n) {
        return waitFor([&] { return g_histories >= n; }, kWait);
    }
    // Take `since` from devserverJournalSeq() before the action. A journal entry shows that the
    // request reached the server, not that the panel has handled the answer.
    bool waitJournal(const std::string& path, std::size_t n, int since) {
        return waitFor([&] { return journalFor(path, since).size() >= n; }, kWait);
    }
    std::string withToken(const std::string& body) const {
        return zel::addTokenField(body, "token", me_.token);
    }

    zel::SavedAccount me_;
    std::unique_ptr<ChatHost> host_;
    // Created with the fixture, before SetUp, so the watcher is already running when the first
    // panel exists. A modal box would otherwise block the test's thread with nobody to close it.
    std::unique_ptr<BoxWatcher> boxes_ = std::make_unique<BoxWatcher>();
    HWND panel_ = nullptr;
    HHOOK hook_ = nullptr;
};

TEST_F(ChatPanelTest, GroupMessageShowsOnlyWhenTheServerEventComesBack) {
    zel::openGroup(panel_);
    ASSERT_TRUE(waitCount(3)); // the demo group history
    EXPECT_EQ(host_->message(0).senderName, L"李娜");
    EXPECT_EQ(zel::chatHeaderLine(host_->message(1)), L"AI · 机器人");
    EXPECT_FALSE(IsWindowVisible(blockButton()));

    // Without the event stream the sent text never shows: the panel adds nothing itself.
    int since = devserverJournalSeq();
    type(L"晚上好 \"各位\"\r\n第二行");
    pressButton(panel_, zel::kChatSendButton);
    EXPECT_EQ(textOf(input()), L"");
    ASSERT_TRUE(waitJournal("/send", 1, since));
    // The edit box holds the line break as \r\n, but the request carries a plain \n, written in
    // JSON as backslash and n. The raw string literal spells out those escapes as they are sent.
    EXPECT_EQ(journalFor("/send", since)[0].body,
              withToken(R"({"text":"晚上好 \"各位\"\n第二行","msgType":"text","kind":"group"})"));
    EXPECT_EQ(host_->messageCount(), 3u);

    // The server has it: a reload shows it as the user's own, and nothing
    // was added to the list in between.
    zel::loadHistory(panel_);
    ASSERT_TRUE(waitCount(4));
    EXPECT_EQ(g_appends, 0);
    EXPECT_TRUE(host_->message(3).mine);
    EXPECT_EQ(host_->message(3).displayText, L"晚上好 \"各位\"\n第二行");

    // With the stream the server's event brings the next one in.
    ASSERT_TRUE(host_->startEvents());
    // A fresh starting point, so that entry [0] below is this send and not the first one.
    since = devserverJournalSeq();
    type(L"明天见");
    pressButton(panel_, zel::kChatSendButton);
    ASSERT_TRUE(waitCount(5));
    // One append for one send: the echo from the server is the sole source of the new line, and it
    // is not shown twice.
    EXPECT_EQ(g_appends, 1);
    EXPECT_EQ(host_->events.back(), "message");
    EXPECT_TRUE(host_->message(4).mine);
    EXPECT_EQ(host_->message(4).displayText, L"明天见");
    EXPECT_EQ(host_->message(4).timeText.size(), 5u); // hh:mm
    EXPECT_EQ(journalFor("/send", since)[0].body, withToken(groupText("明天见")));
    EXPECT_TRUE(host_->reads.empty());
}

// A send that fails never loses the text: the reason is shown and the text
// goes back into the box, before anything the user has typed meanwhile.
TEST_F(ChatPanelTest, AFailedSendSaysWhyAndGivesTheTextBack) {
    zel::openGroup(panel_);
    ASSERT_TRUE(waitCount(3));
    struct Case {
        const char* force;
        const wchar_t* notice;
    } cases[] = {
        {R"({"path":"/send","status":500})", L"发送失败：服务器返回状态 500"},
        {R"({"path":"/send","body":{"ok":false,"error":"你已被禁言"}})", L"发送失败：你已被禁言"},
        {R"({"path":"/send","cut":true})", L"发送失败：网络错误"},
    };
    std::size_t seen = 0;
    for (const Case& c : cases) {
        devserverForce(c.force);
        type(L"要发的话");
        pressButton(panel_, zel::kChatSendButton);
        ASSERT_TRUE(boxes_->waitSeen(++seen, kWait)) << c.force;
        EXPECT_EQ(boxes_->seen().back().caption, L"消息");
        EXPECT_EQ(boxes_->seen().back().text, c.notice);
        EXPECT_TRUE(waitFor([&] { return textOf(input()) == L"要发的话"; }, kWait)) << c.force;
    }
    // Typed meanwhile: the new text stays, on a line after the failed one.
    devserverForce(R"({"path":"/send","delay_ms":1500,"status":500})");
    type(L"第一句");
    pressButton(panel_, zel::kChatSendButton);
    EXPECT_EQ(textOf(input()), L"");
    type(L"第二句");
    ASSERT_TRUE(boxes_->waitSeen(++seen, kWait));
    EXPECT_EQ(textOf(input()), L"第一句\r\n第二句");
    type(L"");
    // A send that works stays silent and leaves the box empty.
    type(L"好的");
    const int since = devserverJournalSeq();
    pressButton(panel_, zel::kChatSendButton);
    ASSERT_TRUE(waitJournal("/send", 1, since));
    zel::loadHistory(panel_); // once this is back, the send's answer has long been handled
    ASSERT_TRUE(waitFor([&] { return host_->messageCount() >= 4; }, kWait));
    EXPECT_EQ(boxes_->seen().size(), seen);
    EXPECT_EQ(textOf(input()), L"");
}

TEST_F(ChatPanelTest, PrivateChatSendsToThePeerAndTakesLiveMessages) {
    const zel::SavedAccount lina = studentLogin("2024002");
    const zel::SavedAccount fang = studentLogin("2024003");
    ASSERT_TRUE(host_->startEvents());
    int since = devserverJournalSeq();
    zel::openPrivate(panel_, "李娜");
    EXPECT_EQ(zel::currentPeer(panel_), "李娜");
    EXPECT_TRUE(IsWindowVisible(blockButton()));
    EXPECT_EQ(blockLabel(), L"拉黑");
    ASSERT_TRUE(waitCount(2));
    EXPECT_FALSE(host_->message(0).mine);
    EXPECT_TRUE(host_->message(1).mine);
    auto history = journalFor("/history", since);
    ASSERT_EQ(history.size(), 1u);
    // rfind with position 0 tests for a prefix, leaving out the token's value that follows. The
    // percent codes are the UTF-8 bytes of 李娜, three for each character.
    EXPECT_EQ(history[0].target.rfind("/im/history?kind=p2p&peer=%E6%9D%8E%E5%A8%9C&token=", 0),
              0u);
    ASSERT_TRUE(waitJournal("/block/status", 1, since));

    // Own message: sent with "to", shown when the server echoes it, no read mark.
    type(L"实验报告发你了");
    pressButton(panel_, zel::kChatSendButton);
    ASSERT_TRUE(waitCount(3));
    EXPECT_EQ(journalFor("/send", since)[0].body, withToken(privateText("实验报告发你了", "李娜")));
    EXPECT_TRUE(host_->message(2).mine);
    EXPECT_TRUE(host_->reads.empty());

    // The peer writes into the open conversation: appended, then marked as read.
    since = devserverJournalSeq();
    // Travels the whole way: the server's event reaches the stream thread, is posted to the frame,
    // and dispatch appends it and then sends the read mark.
    postAs(lina.token, "/send", privateText("收到，谢谢", "张伟"));
    ASSERT_TRUE(waitCount(4));
    EXPECT_EQ(zel::chatHeaderLine(host_->message(3)), L"李娜 · 软件工程");
    EXPECT_EQ(host_->message(3).displayText, L"收到，谢谢");
    // The read mark is posted from a background task after the append, so the message can be
    // visible before the request is in the journal.
    ASSERT_TRUE(waitJournal("/read", 1, since));
    EXPECT_EQ(journalFor("/read", since)[0].body, withToken(R"({"from":"李娜"})"));

    // Someone else writes: the conversation stays, the contacts reload.
    postAs(fang.token, "/send", privateText("图书馆见？", "张伟"));
    ASSERT_TRUE(waitFor([&] { return !host_->sections.empty(); }, kWait));
    EXPECT_EQ(host_->sections[0], "contacts");
    EXPECT_EQ(host_->messageCount(), 4u);
}

TEST_F(ChatPanelTest, RoomChatSendsTheRoomBodyAndTakesOnlyItsOwnEvents) {
    std::string roomId, otherRoom;
    for (const std::string& room :
         zel::jsonArrayItems(zel::jsonArrayText(zel::apiGet("/room/list"), "list"))) {
        // The server hands out the room ids, so the test finds them by the names of its demo
        // rooms.
        if (zel::jsonString(room, "name") == "算法学习小组") roomId = zel::jsonString(room, "id");
        if (zel::jsonString(room, "name") == "篮球约球群") otherRoom = zel::jsonString(room, "id");
    }
    ASSERT_FALSE(roomId.empty());
    ASSERT_FALSE(otherRoom.empty());
    const zel::SavedAccount liu = studentLogin("2024004"); // before the stream: no "online" here
    ASSERT_TRUE(host_->startEvents());
    int since = devserverJournalSeq();
    zel::openRoom(panel_, roomId);
    EXPECT_EQ(zel::currentRoomId(panel_), roomId);
    EXPECT_EQ(zel::currentPeer(panel_), "");
    EXPECT_FALSE(IsWindowVisible(blockButton()));
    ASSERT_TRUE(waitCount(2));
    EXPECT_EQ(host_->message(1).displayText, L"好的，我准备两道例题。");
    EXPECT_TRUE(host_->message(0).mine);

    type(L"今晚 8 点见");
    pressButton(panel_, zel::kChatSendButton);
    ASSERT_TRUE(waitCount(3));
    // A room message names its room by roomId and has neither "kind" nor "to".
    EXPECT_EQ(journalFor("/room/send", since)[0].body,
              withToken("{\"text\":\"今晚 8 点见\",\"msgType\":\"text\",\"roomId\":" +
                        jsonQuoted(roomId) + "}"));
    EXPECT_TRUE(host_->message(2).mine);

    // A message in another room (with its robot's answer) leaves this one alone.
    const std::size_t roomEvents = std::count(host_->events.begin(), host_->events.end(), "room");
    postAs(liu.token, "/room/send",
           "{\"text\":\"周六打球\",\"msgType\":\"text\",\"roomId\":" + jsonQuoted(otherRoom) + "}");
    ASSERT_TRUE(waitFor(
        [&] {
            // Waits for two more events, the message and the robot's answer: with 1 so far it
            // waits for 3. Checking the list earlier could pass merely because nothing had
            // arrived. The cast keeps the comparison signed, as std::count returns a signed
            // number.
            return std::count(host_->events.begin(), host_->events.end(), "room") >=
                   static_cast<std::ptrdiff_t>(roomEvents + 2);
        },
        kWait));
    EXPECT_EQ(host_->messageCount(), 3u);
    EXPECT_TRUE(host_->sections.empty());
}

TEST_F(ChatPanelTest, BlockAndUnblockChangeTheButtonAndConfirmTheState) {
    int since = devserverJournalSeq();
    zel::openPrivate(panel_, "李娜");
    // Status results add up over the test: the first comes from opening the chat, the second from
    // confirming the block, the third from confirming the unblock.
    ASSERT_TRUE(waitFor([] { return g_blockStatuses >= 1; }, kWait));
    EXPECT_EQ(blockLabel(), L"拉黑");

    since = devserverJournalSeq();
    pressButton(panel_, zel::kChatBlockButton);
    ASSERT_TRUE(waitFor([&] { return blockLabel() == L"解除拉黑"; }, kWait));
    EXPECT_TRUE(zel::chatPanelBlockedByMe(panel_));
    EXPECT_EQ(journalFor("/block", since)[0].body, withToken(R"({"peer":"李娜"})"));
    // The new state is confirmed by reading it again.
    ASSERT_TRUE(waitJournal("/block/status", 1, since));
    ASSERT_TRUE(waitFor([] { return g_blockStatuses >= 2; }, kWait));
    // Checked again after the confirming answer was taken, which could have turned the label back.
    EXPECT_EQ(blockLabel(), L"解除拉黑");
    // Asks the server directly, so the label is not the only evidence of the block.
    EXPECT_TRUE(zel::jsonBool(zel::apiGet(zel::blockStatusPath("李娜")), "blockedByMe"));

    since = devserverJournalSeq();
    pressButton(panel_, zel::kChatBlockButton);
    ASSERT_TRUE(waitFor([&] { return blockLabel() == L"拉黑"; }, kWait));
    EXPECT_FALSE(zel::chatPanelBlockedByMe(panel_));
    EXPECT_EQ(journalFor("/unblock", since)[0].body, withToken(R"({"peer":"李娜"})"));
    ASSERT_TRUE(waitFor([] { return g_blockStatuses >= 3; }, kWait));
    EXPECT_EQ(blockLabel(), L"拉黑");
    EXPECT_FALSE(zel::jsonBool(zel::apiGet(zel::blockStatusPath("李娜")), "blockedByMe"));

    // A refusal is shown and changes nothing.
    devserverForce(R"({"path":"/block","body":{"ok":false,"error":"操作太频繁"}})");
    pressButton(panel_, zel::kChatBlockButton);
    ASSERT_TRUE(boxes_->waitSeen(1, kWait));
    EXPECT_EQ(boxes_->seen()[0].caption, L"消息");
    EXPECT_EQ(boxes_->seen()[0].text, L"操作失败：操作太频繁");
    EXPECT_EQ(blockLabel(), L"拉黑");
    EXPECT_FALSE(zel::chatPanelBlockedByMe(panel_));
}

TEST_F(ChatPanelTest, LateBlockStatusOfAnEarlierPeerIsDropped) {
    // The two peers need different states: with both unblocked, a late answer wrongly applied
    // would leave the same label and go unnoticed.
    zel::apiPost("/block", R"({"peer":"王芳"})"); // blocked by me: the button reads 解除拉黑
    devserverForce(R"({"path":"/block/status","delay_ms":1500,"count":1})");
    zel::openPrivate(panel_, "李娜"); // its status answers late, and says "not blocked"
    zel::openPrivate(panel_, "王芳");
    // Both answers must have come in before the check. 王芳's arrives first and 李娜's about 1.5
    // seconds later; the hook counts the late one too, although the panel drops it. If the panel
    // applied it, the label would read 拉黑.
    ASSERT_TRUE(waitFor([] { return g_blockStatuses >= 2; }, kWait));
    EXPECT_EQ(zel::currentPeer(panel_), "王芳");
    EXPECT_EQ(blockLabel(), L"解除拉黑");
    EXPECT_TRUE(zel::chatPanelBlockedByMe(panel_));
}

TEST_F(ChatPanelTest, PrivateChatWithoutPeerShowsAnInertBlockButton) {
    int since = devserverJournalSeq();
    zel::openPrivate(panel_, "");
    EXPECT_TRUE(IsWindowVisible(blockButton()));
    EXPECT_EQ(blockLabel(), L"拉黑");
    pressButton(panel_, zel::kChatBlockButton);
    // The second way to a status request besides opening a chat; with no peer it must not send one
    // either.
    zel::refreshBlockStatus(panel_);
    ASSERT_TRUE(waitHistories(1));
    // The condition never holds, so this simply pumps messages for 300 ms, giving an unwanted
    // block request time to show up in the journal.
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(journalFor("/block", since).empty());
    EXPECT_TRUE(journalFor("/block/status", since).empty());
    // The history is still asked for once, even without a peer.
    EXPECT_EQ(journalFor("/history", since).size(), 1u);
}

TEST_F(ChatPanelTest, HistoryReplacesTheListAndOpeningEmptiesIt) {
    zel::openGroup(panel_);
    ASSERT_TRUE(waitCount(3));
    // Added to the panel alone; the server does not know this message, so the reload below must
    // remove it.
    zel::appendMessage(panel_, messageJson("李娜", "额外的一条"));
    ASSERT_TRUE(waitCount(4));
    zel::loadHistory(panel_);
    // The first history came from openGroup, the second from loadHistory.
    ASSERT_TRUE(waitHistories(2));
    ASSERT_EQ(host_->messageCount(), 3u);
    EXPECT_EQ(host_->message(2).displayText, L"收到，数据结构作业有人做完了吗？");

    zel::openPrivate(panel_, "李娜");
    EXPECT_EQ(host_->messageCount(), 0u); // emptied at once, before the history arrives
    ASSERT_TRUE(waitCount(2));

    // A history that arrives after the user moved on belongs to the old conversation.
    devserverForce(R"({"path":"/history","delay_ms":1500,"count":1})");
    zel::openGroup(panel_);
    std::string roomId;
    for (const std::string& room :
         zel::jsonArrayItems(zel::jsonArrayText(zel::apiGet("/room/list"), "list")))
        if (zel::jsonString(room, "name") == "算法学习小组") roomId = zel::jsonString(room, "id");
    zel::openRoom(panel_, roomId);
    // The five are the group, its reload, 李娜's chat, the room, and last the delayed group history.
    // That one holds three messages, so the count of 2 below shows that it did not replace the
    // room's list.
    ASSERT_TRUE(waitHistories(5));
    EXPECT_EQ(host_->messageCount(), 2u);
    EXPECT_EQ(host_->message(0).displayText, L"今晚八点讨论动态规划。");
}

TEST_F(ChatPanelTest, ListOpensAtTheNewestFollowsAtTheBottomAndHoldsWhileReading) {
    const zel::SavedAccount lina = studentLogin("2024002");
    // The padding runs through 0, 20, 40 and 60 characters, so the messages differ in length and
    // the list grows well beyond the panel's height.
    for (int i = 0; i < 30; ++i)
        postAs(lina.token, "/send",
               groupText("第 " + std::to_string(i) + " 条：" + std::string(i % 4 * 20, 'x')));
    zel::openGroup(panel_);
    // 3 demo messages and the 30 just sent.
    ASSERT_TRUE(waitCount(33));
    zel::ChatPanelScroll s = zel::chatPanelScroll(panel_);
    EXPECT_GT(s.maxOffset, 0);
    EXPECT_EQ(s.offset, s.maxOffset); // opens at the newest
    // One past the index of the last message in view: with 33 messages the last index is 32.
    EXPECT_EQ(s.lastVisible, 33u);
    HWND bar = GetDlgItem(panel_, zel::kChatScrollBar);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(bar, SB_CTL, &si);
    EXPECT_EQ(si.nPos, s.offset);

    // Reading older messages: new ones do not move the view.
    SendMessageW(panel_, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA * 3), 0);
    const zel::ChatPanelScroll reading = zel::chatPanelScroll(panel_);
    EXPECT_LT(reading.offset, reading.maxOffset);
    zel::appendMessage(panel_, messageJson("王芳", "新消息一"));
    ASSERT_TRUE(waitCount(34));
    s = zel::chatPanelScroll(panel_);
    EXPECT_EQ(s.offset, reading.offset);
    EXPECT_EQ(s.firstVisible, reading.firstVisible);
    // The range grew by the new message while the offset stayed, so the message was added below
    // the view.
    EXPECT_GT(s.maxOffset, reading.maxOffset);

    // A narrower panel wraps differently but keeps the message the user reads at the top.
    RECT rc;
    GetClientRect(host_->frame, &rc);
    MoveWindow(panel_, 0, 0, rc.right - 160, rc.bottom, TRUE);
    // MoveWindow has the panel laid out before it returns, so no wait is needed. The first visible
    // message is compared instead of the offset, as new line wrapping changes the heights above
    // it.
    EXPECT_EQ(zel::chatPanelScroll(panel_).firstVisible, reading.firstVisible);
    MoveWindow(panel_, 0, 0, rc.right, rc.bottom, TRUE);

    // Back at the bottom (scroll bar), the view follows new messages again.
    SendMessageW(panel_, WM_VSCROLL, SB_BOTTOM, reinterpret_cast<LPARAM>(bar));
    s = zel::chatPanelScroll(panel_);
    EXPECT_EQ(s.offset, s.maxOffset);
    zel::appendMessage(panel_, messageJson("王芳", "新消息二"));
    ASSERT_TRUE(waitCount(35));
    s = zel::chatPanelScroll(panel_);
    EXPECT_EQ(s.offset, s.maxOffset);
    EXPECT_EQ(s.lastVisible, 35u);
    GetScrollInfo(bar, SB_CTL, &si);
    EXPECT_EQ(si.nPos, s.offset);

    // The input box has the focus: over the messages its wheel scrolls the list,
    // over the box itself it stays with the box.
    SetFocus(input());
    POINT overList{100, 100};
    // WM_MOUSEWHEEL carries the pointer's position in screen coordinates, unlike most mouse
    // messages.
    ClientToScreen(panel_, &overList);
    RECT box;
    GetWindowRect(input(), &box);
    const POINT overInput{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    // Sent to the input box both times, as the wheel goes to the window with the focus; only the
    // position differs, and that alone must decide which part scrolls.
    SendMessageW(input(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA),
                 MAKELPARAM(overInput.x, overInput.y));
    EXPECT_EQ(zel::chatPanelScroll(panel_).offset, s.offset);
    SendMessageW(input(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA),
                 MAKELPARAM(overList.x, overList.y));
    EXPECT_LT(zel::chatPanelScroll(panel_).offset, s.offset);
    // Back to the bottom, so that s.offset is again the starting point for the steps below.
    SendMessageW(panel_, WM_VSCROLL, SB_BOTTOM, reinterpret_cast<LPARAM>(bar));

    // Line and page steps of the bar move the view up.
    SendMessageW(panel_, WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(bar));
    EXPECT_LT(zel::chatPanelScroll(panel_).offset, s.offset);
    SendMessageW(panel_, WM_VSCROLL, SB_PAGEUP, reinterpret_cast<LPARAM>(bar));
    // The line step and the page step together must exceed 100, so a page that moved no further
    // than a line would fail here.
    EXPECT_LT(zel::chatPanelScroll(panel_).offset, s.offset - 100);
    SendMessageW(panel_, WM_VSCROLL, SB_TOP, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(zel::chatPanelScroll(panel_).offset, 0);
    EXPECT_EQ(zel::chatPanelScroll(panel_).firstVisible, 0u);
}

TEST_F(ChatPanelTest, InputRulesAndTheMicrophone) {
    int since = devserverJournalSeq();
    zel::openGroup(panel_);
    // This press has no check of its own; the count of exactly two sends further down shows that
    // it sent nothing.
    pressButton(panel_, zel::kChatSendButton); // empty: nothing
    type(L"   ");
    pressButton(panel_, zel::kChatSendButton); // blanks are sent as they are
    ASSERT_TRUE(waitJournal("/send", 1, since));
    // Setting the text by program is not held back by an edit box's typing limit, so all 1100
    // characters get in and the cut must show in the request.
    type(std::wstring(1100, L'字'));
    pressButton(panel_, zel::kChatSendButton);
    ASSERT_TRUE(waitJournal("/send", 2, since));
    auto sends = journalFor("/send", since);
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0].body, withToken(groupText("   ")));
    std::string cut;
    for (int i = 0; i < 1023; ++i)
        cut += "字";
    // The limit of 1023 counts characters, not bytes: each 字 takes three bytes in UTF-8, so the
    // text sent is 3069 bytes long.
    EXPECT_EQ(sends[1].body, withToken(groupText(cut)));

    pressButton(panel_, zel::kChatMicrophoneButton);
    ASSERT_TRUE(boxes_->waitSeen(1, kWait));
    EXPECT_EQ(boxes_->seen()[0].caption, L"泽澜墙");
    EXPECT_EQ(boxes_->seen()[0].text, L"语音收发将在后续版本支持");
    EXPECT_EQ(journalFor("/send", since).size(), 2u);
}

// ---- screenshot for the documentation (only with ZEL_SCREENSHOT_DIR) ------------

std::wstring g_shotPath;
// Stands in for the file dialog, which would wait for a user: it answers at once with the path the
// test has set.
bool shotChooser(HWND, zel::AttachmentKind, std::wstring& path) {
    path = g_shotPath;
    return true;
}

std::wstring tempFile(const std::wstring& name, std::size_t bytes) {
    return writeWholeFile(tempFolder() + name, std::string(bytes, '\x5a'));
}

TEST_F(ChatPanelTest, ScreenshotOfTheGroupChat) {
    const std::string folder = screenshotFolder();
    if (folder.empty()) GTEST_SKIP() << "ZEL_SCREENSHOT_DIR not set";
    // The old host is destroyed before the larger one is made. The hook belongs to the thread, not
    // to the window, and goes on working for the new panel.
    host_.reset();
    host_ = std::make_unique<ChatHost>(900, 640);
    panel_ = host_->panel;
    const zel::SavedAccount lina = studentLogin("2024002");
    const zel::SavedAccount fang = studentLogin("2024003");

    zel::apiPost("/send", groupText("我做完了，晚上把思路发到群里。"));
    zel::setAttachmentFileChooser(shotChooser);
    zel::openGroup(panel_);
    // 1572864 bytes are 1.5 MB, so the file's size is a believable one in the picture.
    g_shotPath = tempFile(L"数据结构复习提纲.pdf", 1572864);
    pressButton(panel_, zel::kChatFileButton);
    // An empty upload line means that the upload has ended; the next file is chosen only then,
    // since both share g_shotPath.
    ASSERT_TRUE(waitFor([&] { return zel::chatPanelUploadLine(panel_).empty(); }, kWait));
    g_shotPath = tempFile(L"板书.png", 4096);
    pressButton(panel_, zel::kChatPictureButton);
    ASSERT_TRUE(waitFor([&] { return zel::chatPanelUploadLine(panel_).empty(); }, kWait));
    // The chooser outlives this test unless it is taken out, and later tests would get this path.
    zel::setAttachmentFileChooser(nullptr);
    postAs(lina.token, "/send", groupText("@AI 数据结构期末考哪些章节？"));
    postAs(fang.token, "/send", groupText("谢谢分享！提纲很有用。"));

    zel::loadHistory(panel_);
    // 3 demo messages, the text sent first, 2 attachments and 2 posts by the others make 8; the
    // ninth is the answer to the @AI question.
    ASSERT_TRUE(waitCount(9));
    const SIZE saved = saveClientPng(panel_, folder + "\\chat-group.png");
    EXPECT_GT(saved.cx, 0);
    // shown() counts a box as soon as it is found, before it is read, so even one still being
    // closed would be noticed.
    EXPECT_EQ(boxes_->shown(), 0);
}

} // namespace
