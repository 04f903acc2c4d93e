// The list panel in the real main window against the substitute server,
// driven with real key presses (SendInput): the selection follows its record
// when a pushed event reloads the list, and Enter then opens the chat of the
// record chosen (the journal says whose), or nothing once it is gone.
#include "keyboard_driver_win.h"

#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"
#include "ui/lists/list_panel_win.h"
#include "ui/main/main_window_win.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace zeltest;

namespace {

constexpr int kWait = kMustHappenMs;
constexpr const char* kMe = "2024001";

class ListFlowTest : public ServerTest {
  protected:
    void TearDown() override {
        if (ui_ && !ui_->finished() && IsWindow(frame_)) PostMessageW(frame_, WM_CLOSE, 0, 0);
        ui_.reset();
        ServerTest::TearDown();
    }

    void open(const zel::SavedAccount& login) {
        useOwnSettings(settingsJson({login}, devserverBaseUrl()));
        zel::selectAccount(0);
        ui_ = std::make_unique<UiThread>([] { zel::runMainWindow(); });
        frame_ = waitThreadWindow(L"ZelWallMain", ui_->threadId(), kWait);
        ASSERT_NE(frame_, nullptr);
        ASSERT_TRUE(bringForward(frame_, kWait));
    }

    HWND focus() { return focusOf(ui_->threadId()); }
    // Tab until the list has the keyboard (at most a dozen presses).
    bool tabIntoList() {
        for (int i = 0; i < 12 && focus() != list(); ++i) {
            HWND before = focus();
            pressKey(VK_TAB);
            if (!waitFor([&] { return focus() != before; }, kWait)) return false;
        }
        return focus() == list();
    }
    std::wstring title() { return controlText(frame_, zel::kMainTitleLabel); }
    bool titleBecomes(const std::wstring& t) {
        return waitFor([&] { return title() == t; }, kWait);
    }
    HWND list() { return FindWindowExW(frame_, nullptr, L"ZelListPanel", nullptr); }
    std::size_t rowCount() {
        HWND l = list();
        if (!l) return 0;
        SendMessageW(l, WM_NULL, 0, 0);
        const auto* rows = zel::listPanelRows(l);
        return rows ? rows->size() : 0;
    }
    int selection() {
        SendMessageW(list(), WM_NULL, 0, 0);
        return zel::listPanelSelection(list());
    }
    std::string selectedKey() {
        SendMessageW(list(), WM_NULL, 0, 0);
        const auto* rows = zel::listPanelRows(list());
        const int s = zel::listPanelSelection(list());
        return rows && s >= 0 && s < static_cast<int>(rows->size()) ? (*rows)[s].key : "";
    }

    // The next answer of "/online": these classmates, in this order.
    static void onlineAre(std::initializer_list<const char*> names) {
        std::string list;
        for (const char* n : names)
            list += std::string(list.empty() ? "" : ",") + R"({"name":")" + n +
                    R"(","major":"软件工程","online":true})";
        devserverForce(R"({"path":"/online","body":{"ok":true,"list":[)" + list + "]}}");
    }
    // An "online" event from the server, which reloads the contacts.
    void someoneSignsIn() { devserverPush(kMe, "online", R"({"sid":"2024009","online":true})"); }

    std::unique_ptr<UiThread> ui_;
    HWND frame_ = nullptr;
};

TEST_F(ListFlowTest, TheSelectionFollowsItsRecordWhenAnEventReloadsTheList) {
    TestApartment com;
    onlineAre({"李娜", "王芳", "刘洋"});
    open(studentLogin(kMe));
    ASSERT_TRUE(waitFor([] { return devserverOpenStreams(kMe) > 0; }, kWait));
    pressKey('2', {VK_CONTROL});
    ASSERT_TRUE(titleBecomes(L"私聊"));
    ASSERT_TRUE(tabIntoList());
    ASSERT_TRUE(waitFor([&] { return rowCount() == 3 && selection() == 0; }, kWait));
    pressKey(VK_DOWN);
    ASSERT_TRUE(waitFor([&] { return selectedKey() == "王芳"; }, kWait));

    // 陈静 signs in and is listed before 王芳: the selection moves with 王芳.
    WinEventRecorder events;
    onlineAre({"李娜", "陈静", "王芳", "刘洋"});
    someoneSignsIn();
    ASSERT_TRUE(waitFor([&] { return rowCount() == 4; }, kWait));
    EXPECT_EQ(selection(), 2);
    EXPECT_EQ(selectedKey(), "王芳");
    EXPECT_TRUE(WinEventRecorder::waitFocus(list(), 3, kWait)); // read again where she is now
    // Enter opens the chat with her, not with whoever took her place.
    int seq = devserverJournalSeq();
    pressKey(VK_RETURN);
    ASSERT_TRUE(titleBecomes(L"王芳"));
    ASSERT_TRUE(waitFor([&] { return !journalFor("/read", seq).empty(); }, kWait));
    EXPECT_EQ(journalFor("/read", seq)[0].body.rfind("{\"from\":\"王芳\"", 0), 0u);

    // Back to the list, 王芳 chosen; she signs out. Nothing is chosen then,
    // a screen reader is moved to the list itself, and Enter opens nothing.
    onlineAre({"李娜", "王芳", "刘洋"});
    pressKey('2', {VK_CONTROL});
    ASSERT_TRUE(titleBecomes(L"私聊"));
    ASSERT_TRUE(tabIntoList());
    ASSERT_TRUE(waitFor([&] { return rowCount() == 3 && selection() == 0; }, kWait));
    pressKey(VK_DOWN);
    ASSERT_TRUE(waitFor([&] { return selectedKey() == "王芳"; }, kWait));
    WinEventRecorder::seen().clear();
    onlineAre({"李娜", "刘洋"});
    someoneSignsIn();
    ASSERT_TRUE(waitFor([&] { return rowCount() == 2; }, kWait));
    EXPECT_EQ(selection(), -1);
    EXPECT_TRUE(WinEventRecorder::waitFocus(list(), CHILDID_SELF, kWait));
    seq = devserverJournalSeq();
    pressKey(VK_RETURN);
    // Down then chooses the first row again, as in a list without a selection.
    pressKey(VK_DOWN);
    ASSERT_TRUE(waitFor([&] { return selectedKey() == "李娜"; }, kWait));
    EXPECT_EQ(title(), L"私聊");
    EXPECT_TRUE(journalFor("/read", seq).empty());
    EXPECT_TRUE(journalFor("/history", seq).empty());
}

} // namespace
