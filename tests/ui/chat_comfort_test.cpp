// Keyboard sending in the chat's input box and message balloons, through the
// real main window against the substitute server.
#include "core/json.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_driver_win.h"
#include "ui/chat/chat_panel_win.h"
#include "ui/main/main_window_win.h"
#include "ui/main/tray_win.h"
#include "ui/messages.h"

#include <gtest/gtest.h>

#include <imm.h>

#include <atomic>
#include <cwchar>
#include <memory>

using namespace zeltest;

namespace {

constexpr int kWait = kMustHappenMs;
constexpr const char* kMe = "2024001"; // 张伟
constexpr WPARAM kShiftDown = 0x5A51;
constexpr WPARAM kShiftUp = 0x5A52;
constexpr WPARAM kComposeStart = 0x5A53; // the input method starts composing "zhong"
constexpr WPARAM kComposeClear = 0x5A54; // ... and drops what it composed
constexpr WPARAM kSettled = 0x5A55;
std::atomic<bool> g_settled{false};
std::atomic<bool> g_composed{false}; // the composition string could be set

// Sets or clears the composition string of the input method of `window`.
bool compose(HWND window, const wchar_t* text) {
    HIMC context = ImmGetContext(window);
    if (!context) return false;
    const DWORD bytes = static_cast<DWORD>(wcslen(text) * sizeof(wchar_t));
    BOOL ok = ImmSetCompositionStringW(context, SCS_SETSTR, const_cast<wchar_t*>(text), bytes,
                                       nullptr, 0);
    if (ok && *text) ok = ImmGetCompositionStringW(context, GCS_COMPSTR, nullptr, 0) > 0;
    ImmReleaseContext(window, context);
    return ok != FALSE;
}

// Runs on the window's thread: holds Shift down (or lets it go) in that
// thread's keyboard state when a marker message passes, so the key state a
// window reads while handling the following messages is the test's; sets or
// clears the input method's composition string there too.
LRESULT CALLBACK shiftMarker(int code, WPARAM removal, LPARAM lParam) {
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        if (m->message == WM_NULL && (m->wParam == kShiftDown || m->wParam == kShiftUp)) {
            BYTE keys[256];
            GetKeyboardState(keys);
            keys[VK_SHIFT] = m->wParam == kShiftDown ? 0x80 : 0;
            SetKeyboardState(keys);
        }
        if (m->message == WM_NULL && m->wParam == kComposeStart)
            g_composed = compose(m->hwnd, L"zhong");
        if (m->message == WM_NULL && m->wParam == kComposeClear) compose(m->hwnd, L"");
        if (m->message == WM_NULL && m->wParam == kSettled) g_settled = true;
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

class ChatComfortTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        token_ = signInStudent(kMe).token;
        ui_ = std::make_unique<UiThread>([] { zel::runMainWindow(); });
        frame_ = waitThreadWindow(L"ZelWallMain", ui_->threadId(), kWait);
        ASSERT_NE(frame_, nullptr);
        chat_ = FindWindowExW(frame_, nullptr, L"ZelChatPanel", nullptr);
        ASSERT_NE(chat_, nullptr);
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, shiftMarker, nullptr, ui_->threadId());
        ASSERT_NE(hook_, nullptr);
        ASSERT_TRUE(waitFor([] { return devserverOpenStreams(kMe) >= 1; }, kWait));
    }
    void TearDown() override {
        if (hook_) UnhookWindowsHookEx(hook_);
        if (ui_ && !ui_->finished() && IsWindow(frame_)) PostMessageW(frame_, WM_CLOSE, 0, 0);
        ui_.reset();
        ServerTest::TearDown();
    }

    HWND input() const { return GetDlgItem(chat_, zel::kChatInputEdit); }
    // A key's character as the input box receives it from the message loop.
    void typeReturn() { PostMessageW(input(), WM_CHAR, L'\r', 1); }
    void settle() { SendMessageW(chat_, WM_NULL, 0, 0); }
    // Waits until the window's thread has taken every message posted so far.
    bool settleQueue() {
        g_settled = false;
        PostMessageW(frame_, WM_NULL, kSettled, 0);
        return waitFor([] { return g_settled.load(); }, kWait);
    }
    std::size_t sends(int since) { return journalFor("/send", since).size(); }

    std::string token_;
    std::unique_ptr<UiThread> ui_;
    HWND frame_ = nullptr;
    HWND chat_ = nullptr;
    HHOOK hook_ = nullptr;
};

TEST_F(ChatComfortTest, EnterSendsAndShiftEnterBreaksTheLine) {
    int seq = devserverJournalSeq();
    setControlText(chat_, zel::kChatInputEdit, L"回车就发");
    typeReturn();
    ASSERT_TRUE(waitFor([&] { return sends(seq) == 1; }, kWait));
    EXPECT_EQ(journalFor("/send", seq)[0].body,
              R"({"text":"回车就发","msgType":"text","kind":"group","token":")" + token_ + "\"}");
    EXPECT_EQ(controlText(chat_, zel::kChatInputEdit), L"");

    // Shift+Enter: a line break in the box, nothing sent.
    seq = devserverJournalSeq();
    setControlText(chat_, zel::kChatInputEdit, L"第一行");
    SendMessageW(input(), EM_SETSEL, 3, 3);
    PostMessageW(input(), WM_NULL, kShiftDown, 0);
    typeReturn();
    PostMessageW(input(), WM_NULL, kShiftUp, 0);
    PostMessageW(input(), WM_CHAR, L'二', 1);
    ASSERT_TRUE(
        waitFor([&] { return controlText(chat_, zel::kChatInputEdit) == L"第一行\r\n二"; }, kWait));
    // Ctrl+Enter arrives as a line feed: a line break too.
    PostMessageW(input(), WM_CHAR, L'\n', 1);
    ASSERT_TRUE(waitFor(
        [&] { return controlText(chat_, zel::kChatInputEdit) == L"第一行\r\n二\r\n"; }, kWait));
    // An input method composing keeps its Enter.
    PostMessageW(input(), WM_IME_STARTCOMPOSITION, 0, 0);
    PostMessageW(input(), WM_NULL, kComposeStart, 0);
    typeReturn();
    PostMessageW(input(), WM_NULL, kComposeClear, 0);
    PostMessageW(input(), WM_IME_ENDCOMPOSITION, 0, 0);
    settle();
    ASSERT_TRUE(settleQueue());
    ASSERT_TRUE(g_composed.load()) << "no composition string could be set";
    EXPECT_EQ(sends(seq), 0u);
    // Then Enter sends the whole text with its line breaks.
    typeReturn();
    ASSERT_TRUE(waitFor([&] { return sends(seq) == 1; }, kWait));
    EXPECT_EQ(zel::jsonString(journalFor("/send", seq)[0].body, "text").rfind("第一行\n二\n", 0),
              0u);
}

TEST_F(ChatComfortTest, APrivateMessageElsewhereRaisesOneBalloonThatOpensTheChat) {
    const int before = zel::trayBalloonRecord().count;
    // The group chat is open: 李娜's private message is not where the user looks.
    // Fields in the order the server writes them (the text before its type).
    const std::string hers = R"({"kind":"p2p","from":{"name":"李娜","sid":"2024002"},)"
                             R"("to":"张伟","text":"下午的实验课改到三点了","msgType":"text"})";
    devserverPush(kMe, "message", hers);
    ASSERT_TRUE(waitFor([&] { return zel::trayBalloonRecord().count == before + 1; }, kWait));
    EXPECT_EQ(zel::trayBalloonRecord().title, L"李娜");
    EXPECT_EQ(zel::trayBalloonRecord().text, L"下午的实验课改到三点了");

    // A second one within ten seconds raises none: a later group message is
    // the marker that both have been handled.
    devserverPush(kMe, "message", hers);
    devserverPush(kMe, "message", R"({"kind":"group","from":{"name":"王芳"},"text":"标记"})");
    ASSERT_TRUE(waitFor(
        [&] {
            SendMessageW(chat_, WM_NULL, 0, 0);
            const auto* list = zel::chatPanelMessages(chat_);
            return list && !list->empty() && list->back().displayText == L"标记";
        },
        kWait));
    EXPECT_EQ(zel::trayBalloonRecord().count, before + 1);

    // A click on the balloon opens her conversation.
    PostMessageW(frame_, zel::MsgTray::id, 1, NIN_BALLOONUSERCLICK);
    ASSERT_TRUE(
        waitFor([&] { return controlText(frame_, zel::kMainTitleLabel) == L"李娜"; }, kWait));
    EXPECT_EQ(controlText(frame_, zel::kMainSubtitleLabel), L"私聊");
    EXPECT_EQ(zel::currentPeer(chat_), "李娜");
}

// An input method's end message that never comes (the input method was
// switched off mid-word, say) does not keep Enter from sending: with nothing
// composed, Enter sends.
TEST_F(ChatComfortTest, EnterSendsAfterAStartWithoutAnEnd) {
    const int seq = devserverJournalSeq();
    setControlText(chat_, zel::kChatInputEdit, L"输入法没有结束");
    PostMessageW(input(), WM_IME_STARTCOMPOSITION, 0, 0);
    typeReturn();
    ASSERT_TRUE(waitFor([&] { return sends(seq) == 1; }, kWait));
    EXPECT_EQ(zel::jsonString(journalFor("/send", seq)[0].body, "text"), "输入法没有结束");
    // While it does compose, Enter is its own; once the word is done, Enter sends.
    setControlText(chat_, zel::kChatInputEdit, L"第二句");
    PostMessageW(input(), WM_NULL, kComposeStart, 0);
    typeReturn();
    ASSERT_TRUE(settleQueue());
    ASSERT_TRUE(g_composed.load());
    EXPECT_EQ(sends(seq), 1u);
    PostMessageW(input(), WM_NULL, kComposeClear, 0);
    typeReturn();
    ASSERT_TRUE(waitFor([&] { return sends(seq) == 2; }, kWait));
}

// A balloon of a room the user has been removed from since opens nothing.
TEST_F(ChatComfortTest, ABalloonOfARoomLeftSinceOpensNothing) {
    const int before = zel::trayBalloonRecord().count;
    devserverPush(kMe, "room",
                  R"({"roomId":"r-gone","roomName":"旧的小组","from":{"name":"李娜"},)"
                  R"("text":"这个房间马上解散","msgType":"text"})");
    ASSERT_TRUE(waitFor([&] { return zel::trayBalloonRecord().count == before + 1; }, kWait));
    devserverPush(kMe, "room-kicked", R"({"roomId":"r-gone","roomName":"旧的小组"})");
    SeenMessageBox box;
    ASSERT_TRUE(takeMessageBox(box, kWait));
    EXPECT_EQ(box.text, L"你已被移出房间「旧的小组」");
    ASSERT_TRUE(waitFor([&] { return !findTopWindow(L"#32770", GetCurrentProcessId()); }, kWait));
    ASSERT_TRUE(settleQueue());
    // The balloon is clicked only now.
    PostMessageW(frame_, zel::MsgTray::id, 1, NIN_BALLOONUSERCLICK);
    ASSERT_TRUE(settleQueue());
    EXPECT_EQ(controlText(frame_, zel::kMainTitleLabel), L"全局群聊");
    EXPECT_EQ(zel::currentRoomId(chat_), "");

    // A balloon of a room still there opens it.
    devserverPush(kMe, "room",
                  R"({"roomId":"r-here","roomName":"在的小组","from":{"name":"李娜"},)"
                  R"("text":"还在","msgType":"text"})");
    ASSERT_TRUE(waitFor([&] { return zel::trayBalloonRecord().count == before + 2; }, kWait));
    PostMessageW(frame_, zel::MsgTray::id, 1, NIN_BALLOONUSERCLICK);
    ASSERT_TRUE(
        waitFor([&] { return controlText(frame_, zel::kMainTitleLabel) == L"在的小组"; }, kWait));
    EXPECT_EQ(zel::currentRoomId(chat_), "r-here");
}

} // namespace
