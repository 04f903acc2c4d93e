// The main window used from the keyboard alone, with real key presses
// (SendInput) against the substitute server: a student's flow (the
// navigation, a list row opening a private chat, a message typed and sent,
// the history read, a row's menu opened with the menu key, a course deleted
// with Delete, Ctrl+digits and an access key) and an administrator's (the
// roster's rows, their menu at the row, Delete with its confirmation, Enter
// as a left press, the replays' menu at the row), what a screen reader reads
// there, and that it can do nothing under a message box; keys that are no
// access keys (Alt+F4) press nothing, and access keys leave the keyboard
// where it was.
#include "keyboard_driver_win.h"

#include "core/text.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"
#include "ui/chat/chat_panel_win.h"
#include "ui/keyboard_win.h"
#include "ui/lists/list_panel_win.h"
#include "ui/main/main_window_win.h"
#include "ui/main/shell_win.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace zeltest;

namespace {

constexpr int kWait = kMustHappenMs;

std::wstring className(HWND w) {
    wchar_t cls[64] = {};
    if (w) GetClassNameW(w, cls, 64);
    return cls;
}

// The text a window of the window's thread holds when it is destroyed, seen
// on that thread just before it goes.
HWND g_watchedBox = nullptr;
std::wstring g_textAtDestroy;
bool g_destroySeen = false;

LRESULT CALLBACK seeDestroy(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == WM_DESTROY && call->hwnd == g_watchedBox) {
        wchar_t text[256] = {};
        GetWindowTextW(call->hwnd, text, 256);
        g_textAtDestroy = text;
        g_destroySeen = true;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

class TextAtDestroy {
  public:
    TextAtDestroy(DWORD threadId, HWND box) {
        g_watchedBox = box;
        g_textAtDestroy.clear();
        g_destroySeen = false;
        hook_ = SetWindowsHookExW(WH_CALLWNDPROC, seeDestroy, nullptr, threadId);
    }
    ~TextAtDestroy() {
        if (hook_) UnhookWindowsHookEx(hook_);
        g_watchedBox = nullptr;
    }
    TextAtDestroy(const TextAtDestroy&) = delete;
    TextAtDestroy& operator=(const TextAtDestroy&) = delete;
    bool hooked() const { return hook_ != nullptr; }
    bool seen() const { return g_destroySeen; }
    const std::wstring& text() const { return g_textAtDestroy; }

  private:
    HHOOK hook_ = nullptr;
};

class KeyboardFlowTest : public ServerTest {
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
        nav_ = FindWindowExW(frame_, nullptr, L"ZelWallNav", nullptr);
        ASSERT_NE(nav_, nullptr);
        ASSERT_TRUE(bringForward(frame_, kWait));
    }

    HWND focus() { return focusOf(ui_->threadId()); }
    bool focusBecomes(HWND expected) {
        return waitFor([&] { return focus() == expected; }, kWait);
    }
    bool focusClassBecomes(const wchar_t* cls) {
        return waitFor([&] { return className(focus()) == cls; }, kWait);
    }
    std::wstring title() { return controlText(frame_, zel::kMainTitleLabel); }
    bool titleBecomes(const std::wstring& t) {
        return waitFor([&] { return title() == t; }, kWait);
    }
    HWND list() { return FindWindowExW(frame_, nullptr, L"ZelListPanel", nullptr); }
    HWND chat() { return FindWindowExW(frame_, nullptr, L"ZelChatPanel", nullptr); }
    std::size_t rowCount() {
        HWND l = list();
        if (!l) return 0;
        SendMessageW(l, WM_NULL, 0, 0);
        const auto* rows = zel::listPanelRows(l);
        return rows ? rows->size() : 0;
    }
    std::vector<zel::ListRow> rows() {
        SendMessageW(list(), WM_NULL, 0, 0);
        const auto* shown = zel::listPanelRows(list());
        return shown ? *shown : std::vector<zel::ListRow>{};
    }
    int selection() {
        SendMessageW(list(), WM_NULL, 0, 0);
        return zel::listPanelSelection(list());
    }
    // Tab until the focus is in a window of class `cls` (at most `limit` presses).
    bool tabTo(const wchar_t* cls, int limit = 16) {
        for (int i = 0; i < limit; ++i) {
            if (className(focus()) == cls) return true;
            HWND before = focus();
            pressKey(VK_TAB);
            if (!waitFor([&] { return focus() != before; }, kWait)) return false;
        }
        return className(focus()) == cls;
    }
    // The popup menu opened next, with its items' texts.
    HWND waitMenu() { return waitTopWindow(L"#32768", kWait, GetCurrentProcessId()); }
    std::vector<std::wstring> menuTexts(HWND menuWindow) {
        std::vector<std::wstring> out;
        HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
        const int n = menu ? GetMenuItemCount(menu) : 0;
        for (int i = 0; i < n; ++i) {
            wchar_t text[64] = {};
            GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
            out.push_back(text);
        }
        return out;
    }
    HWND waitBox() { return waitThreadWindow(L"#32770", ui_->threadId(), kWait); }
    bool gone(HWND w) {
        return waitFor([&] { return !IsWindow(w) || !IsWindowVisible(w); }, kWait);
    }

    std::unique_ptr<UiThread> ui_;
    HWND frame_ = nullptr;
    HWND nav_ = nullptr;
};

TEST_F(KeyboardFlowTest, AStudentFromTheKeyboardAlone) {
    devserverForce(R"({"path":"/online","count":-1,"body":{"ok":true,"list":[)"
                   R"({"name":"李娜","major":"软件工程","online":true},)"
                   R"({"name":"王芳","major":"数据科学与大数据技术","online":true},)"
                   R"({"name":"刘洋","major":"人工智能","online":true}]}})");
    TestApartment com;
    open(studentLogin("2024001"));
    ASSERT_EQ(title(), L"全局群聊");
    EXPECT_FALSE(zel::keyboardCuesShown(frame_)); // until the keyboard is used

    // Tab reaches the navigation first; Down moves along it, Enter opens.
    pressKey(VK_TAB);
    ASSERT_TRUE(focusBecomes(nav_));
    EXPECT_TRUE(waitFor([&] { return zel::keyboardCuesShown(frame_); }, kWait));
    pressKey(VK_DOWN);
    pressKey(VK_RETURN);
    ASSERT_TRUE(titleBecomes(L"私聊"));
    {
        // The navigation as a screen reader reads it.
        AccessibleClient acc(nav_);
        ASSERT_HRESULT_SUCCEEDED(acc.result());
        EXPECT_EQ(acc.childCount(), 8);
        EXPECT_EQ(acc.name(2), L"私聊，在线同学");
        EXPECT_EQ(acc.name(1), L"全局群聊");
        EXPECT_EQ(acc.selection(), 2);
        EXPECT_EQ(acc.focus(), 2);
    }

    // Into the list, past its search box; its rows are read by name; Down,
    // then Enter as a left press.
    pressKey(VK_TAB);
    ASSERT_TRUE(focusBecomes(GetDlgItem(list(), zel::kListSearchEditId)));
    pressKey(VK_TAB);
    ASSERT_TRUE(focusBecomes(list()));
    ASSERT_TRUE(waitFor([&] { return rowCount() == 3; }, kWait));
    ASSERT_TRUE(waitFor([&] { return selection() == 0; }, kWait));
    {
        AccessibleClient acc(list());
        ASSERT_HRESULT_SUCCEEDED(acc.result());
        EXPECT_EQ(acc.name(CHILDID_SELF), L"私聊");
        EXPECT_EQ(acc.childCount(), 3);
        EXPECT_EQ(acc.name(1), L"李娜，软件工程");
        EXPECT_EQ(acc.name(2), L"王芳，数据科学与大数据技术");
        EXPECT_EQ(acc.focus(), 1);
    }
    pressKey(VK_DOWN);
    ASSERT_TRUE(waitFor([&] { return selection() == 1; }, kWait));
    const int seq = devserverJournalSeq();
    pressKey(VK_RETURN);
    // The requests a left press on 王芳 makes: the history, and the messages marked read.
    ASSERT_TRUE(titleBecomes(L"王芳"));
    EXPECT_TRUE(waitFor([&] { return !journalFor("/read", seq).empty(); }, kWait));
    ASSERT_FALSE(journalFor("/read", seq).empty());
    EXPECT_EQ(journalFor("/read", seq)[0].body.rfind("{\"from\":\"王芳\"", 0), 0u);
    // The keyboard follows into the chat: its history.
    ASSERT_TRUE(focusBecomes(chat()));

    // The history's messages by sender, time and text; Home and End move through them.
    ASSERT_TRUE(waitFor(
        [&] {
            SendMessageW(chat(), WM_NULL, 0, 0);
            const auto* m = zel::chatPanelMessages(chat());
            return m && !m->empty();
        },
        kWait));
    {
        AccessibleClient acc(chat());
        ASSERT_HRESULT_SUCCEEDED(acc.result());
        EXPECT_EQ(acc.name(CHILDID_SELF), L"聊天记录");
        const long n = acc.childCount();
        ASSERT_GT(n, 0);
        bool found = false;
        for (long i = 1; i <= n; ++i)
            found = found || acc.name(i).find(L"周末一起去图书馆吗？") != std::wstring::npos;
        EXPECT_TRUE(found);
        WinEventRecorder events;
        pressKey(VK_HOME);
        EXPECT_TRUE(WinEventRecorder::waitFocus(chat(), 1, kWait));
        EXPECT_EQ(acc.focus(), 1);
        pressKey(VK_END, {VK_CONTROL});
        EXPECT_TRUE(WinEventRecorder::waitFocus(chat(), n, kWait));
    }

    // Tab on to the input box; the typed text goes out with Enter.
    ASSERT_TRUE(tabTo(L"Edit"));
    const int beforeSend = devserverJournalSeq();
    typeText(L"你好");
    pressKey(VK_RETURN);
    ASSERT_TRUE(waitFor([&] { return !journalFor("/send", beforeSend).empty(); }, kWait));
    const std::string body = journalFor("/send", beforeSend)[0].body;
    EXPECT_NE(body.find("\"text\":\"你好\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"to\":\"王芳\""), std::string::npos) << body;

    // Alt+S presses "发送" and leaves the keyboard in the input box: what is
    // typed next goes on into it.
    HWND input = GetDlgItem(chat(), zel::kChatInputEdit);
    ASSERT_EQ(focus(), input);
    const int beforeAltS = devserverJournalSeq();
    typeText(L"按键发送");
    ASSERT_TRUE(waitFor([&] { return textOf(input) == L"按键发送"; }, kWait));
    pressKey('S', {VK_MENU});
    ASSERT_TRUE(waitFor([&] { return !journalFor("/send", beforeAltS).empty(); }, kWait));
    EXPECT_NE(journalFor("/send", beforeAltS)[0].body.find("\"text\":\"按键发送\""),
              std::string::npos);
    typeText(L"接着写");
    EXPECT_TRUE(waitFor([&] { return textOf(input) == L"接着写"; }, kWait))
        << zel::toUtf8(textOf(input));
    EXPECT_EQ(focus(), input);
    SendMessageW(input, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));

    // Ctrl+3 from the input box: the rooms; the keyboard goes along to the list.
    pressKey('3', {VK_CONTROL});
    ASSERT_TRUE(titleBecomes(L"房间"));
    ASSERT_TRUE(focusBecomes(list()));
    ASSERT_TRUE(waitFor([&] { return rowCount() == 2; }, kWait));
    ASSERT_TRUE(waitFor([&] { return selection() == 0; }, kWait));
    // The menu key opens the row's menu at the row, its commands with their letters.
    pressKey(VK_APPS);
    HWND menu = waitMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTexts(menu), (std::vector<std::wstring>{L"邀请成员(&I)"}));
    RECT menuRect{}, listRect{};
    GetWindowRect(menu, &menuRect);
    GetWindowRect(list(), &listRect);
    EXPECT_GE(menuRect.top, listRect.top + 48);
    EXPECT_LE(menuRect.top, listRect.top + 48 + 56);
    EXPECT_LE(menuRect.left, listRect.left + 60);
    // The letter chooses: the invitation of the room's members opens.
    const int beforeInvite = devserverJournalSeq();
    pressKey('I');
    HWND dialog = waitThreadWindow(L"ZelRoomDlg", ui_->threadId(), kWait);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(journalFor("/roster", beforeInvite).empty());
    pressKey(VK_ESCAPE);
    ASSERT_TRUE(gone(dialog));

    // Ctrl+4: the timetable. Delete asks, and Enter confirms the deletion.
    pressKey('4', {VK_CONTROL});
    ASSERT_TRUE(titleBecomes(L"日程"));
    ASSERT_TRUE(waitFor([&] { return rowCount() > 0; }, kWait));
    const std::size_t courses = rowCount();
    const std::string firstCourse = rows()[0].key;
    ASSERT_TRUE(focusBecomes(list()));
    ASSERT_TRUE(waitFor([&] { return selection() == 0; }, kWait));
    const int beforeDelete = devserverJournalSeq();
    pressKey(VK_DELETE);
    HWND box = waitBox();
    ASSERT_NE(box, nullptr);
    pressKey(VK_RETURN);
    ASSERT_TRUE(gone(box));
    ASSERT_TRUE(
        waitFor([&] { return !journalFor("/tt/course/delete", beforeDelete).empty(); }, kWait));
    EXPECT_NE(journalFor("/tt/course/delete", beforeDelete)[0].body.find(firstCourse),
              std::string::npos);
    EXPECT_TRUE(waitFor([&] { return rowCount() == courses - 1; }, kWait));

    // Alt+R: the header's refresh button by its access key.
    const int beforeRefresh = devserverJournalSeq();
    pressKey('R', {VK_MENU});
    EXPECT_TRUE(waitFor([&] { return !journalFor("/tt/mine", beforeRefresh).empty(); }, kWait));

    // A draft in the group chat, then Alt+F4: F4 is no "S", so the window
    // closes with the draft unsent, still in the box as the box goes.
    pressKey('1', {VK_CONTROL});
    ASSERT_TRUE(titleBecomes(L"全局群聊"));
    ASSERT_TRUE(tabTo(L"Edit"));
    HWND draftBox = focus();
    typeText(L"写了一半");
    ASSERT_TRUE(waitFor([&] { return textOf(draftBox) == L"写了一半"; }, kWait));
    TextAtDestroy watch(ui_->threadId(), draftBox);
    ASSERT_TRUE(watch.hooked());
    const int beforeClose = devserverJournalSeq();
    pressKey(VK_F4, {VK_MENU});
    ASSERT_TRUE(ui_->finish(kWait));
    EXPECT_TRUE(watch.seen());
    EXPECT_EQ(watch.text(), L"写了一半");
    EXPECT_TRUE(journalFor("/send", beforeClose).empty());
}

TEST_F(KeyboardFlowTest, AnAdministratorFromTheKeyboardAlone) {
    TestApartment com;
    open(adminLogin());
    ASSERT_EQ(title(), L"服务器管理");
    // The servers' rows first: a late answer for them would replace the roster's.
    ASSERT_TRUE(waitFor([&] { return rowCount() > 0; }, kWait));
    pressKey('3', {VK_CONTROL});
    ASSERT_TRUE(titleBecomes(L"名单管理"));
    ASSERT_TRUE(waitFor([&] { return rowCount() > 5 && rows()[1].line1 == L"李娜"; }, kWait));

    // Tab: the navigation, the list's header button "新建账号", later its rows.
    pressKey(VK_TAB);
    ASSERT_TRUE(focusBecomes(nav_));
    pressKey(VK_TAB);
    HWND header = GetDlgItem(list(), zel::kListHeaderButtonId);
    ASSERT_TRUE(focusBecomes(header));
    // Enter on it: its menu under the button, with the letters of its commands.
    pressKey(VK_RETURN);
    HWND headerMenu = waitMenu();
    ASSERT_NE(headerMenu, nullptr);
    EXPECT_EQ(
        menuTexts(headerMenu),
        (std::vector<std::wstring>{L"新建学生(&S)", L"建档食堂窗口(&C)", L"新建算力机账号(&P)"}));
    RECT menuRect{}, buttonRect{};
    GetWindowRect(headerMenu, &menuRect);
    GetWindowRect(header, &buttonRect);
    EXPECT_EQ(menuRect.top, buttonRect.bottom);
    EXPECT_EQ(menuRect.left, buttonRect.left);
    pressKey(VK_ESCAPE);
    ASSERT_TRUE(gone(headerMenu));
    ASSERT_TRUE(focusBecomes(header));
    // On past the export button and the search box to the rows.
    pressKey(VK_TAB);
    ASSERT_TRUE(focusBecomes(GetDlgItem(list(), zel::kListExportButtonId)));
    pressKey(VK_TAB);
    ASSERT_TRUE(focusBecomes(GetDlgItem(list(), zel::kListSearchEditId)));
    pressKey(VK_TAB);
    ASSERT_TRUE(focusBecomes(list()));
    ASSERT_TRUE(waitFor([&] { return selection() == 0; }, kWait));
    {
        // The list's accessible object reports its rows.
        AccessibleClient acc(list());
        ASSERT_HRESULT_SUCCEEDED(acc.result());
        EXPECT_EQ(acc.name(CHILDID_SELF), L"名单管理");
        EXPECT_EQ(acc.childCount(), static_cast<long>(rowCount()));
        const std::vector<zel::ListRow> rs = rows();
        EXPECT_EQ(acc.name(1), rs[0].line1 + L"，" + rs[0].line2);
        ASSERT_EQ(rs[1].line1, L"李娜");
        EXPECT_EQ(acc.name(2), L"李娜，" + rs[1].line2);
    }

    // Shift+F10, the menu key's other half: the student's menu at the row,
    // with access letters; Esc leaves it.
    pressKey(VK_F10, {VK_SHIFT});
    HWND menu = waitMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTexts(menu), (std::vector<std::wstring>{L"编辑(&E)", L"删除(&D)", L"封禁(&B)",
                                                          L"设为算力机账号(&P)"}));
    pressKey(VK_ESCAPE);
    ASSERT_TRUE(gone(menu));

    // Enter: a left press, the student's edit dialog; Esc closes it unsaved.
    pressKey(VK_DOWN);
    ASSERT_TRUE(waitFor([&] { return selection() == 1; }, kWait));
    pressKey(VK_RETURN);
    HWND dialog = waitThreadWindow(L"ZelRosterDlg", ui_->threadId(), kWait);
    ASSERT_NE(dialog, nullptr);
    pressKey(VK_ESCAPE);
    ASSERT_TRUE(gone(dialog));
    ASSERT_TRUE(focusBecomes(list()));

    // Delete: the menu's "删除" with its confirmation; No keeps the student, Yes deletes.
    int seq = devserverJournalSeq();
    pressKey(VK_DELETE);
    HWND box = waitBox();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(textOf(GetDlgItem(box, 0xFFFF)).find(L"李娜"), std::wstring::npos);
    {
        // While the box is open, the views under it are unavailable to a
        // screen reader and refuse to act: no row pressed, no section opened.
        AccessibleClient listAcc(list()), navAcc(nav_);
        ASSERT_HRESULT_SUCCEEDED(listAcc.result());
        ASSERT_HRESULT_SUCCEEDED(navAcc.result());
        EXPECT_TRUE(listAcc.state(CHILDID_SELF) & STATE_SYSTEM_UNAVAILABLE);
        EXPECT_TRUE(listAcc.state(3) & STATE_SYSTEM_UNAVAILABLE);
        EXPECT_TRUE(navAcc.state(1) & STATE_SYSTEM_UNAVAILABLE);
        EXPECT_EQ(listAcc.get()->accDoDefaultAction(AccessibleClient::child(3)), E_ACCESSDENIED);
        EXPECT_EQ(listAcc.get()->accSelect(SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION,
                                           AccessibleClient::child(3)),
                  E_ACCESSDENIED);
        EXPECT_EQ(navAcc.get()->accDoDefaultAction(AccessibleClient::child(1)), E_ACCESSDENIED);
        EXPECT_EQ(selection(), 1);
    }
    pressKey('N'); // the box's own access key for No
    ASSERT_TRUE(gone(box));
    EXPECT_TRUE(journalFor("/admin/roster/delete", seq).empty());
    {
        AccessibleClient listAcc(list());
        EXPECT_TRUE(waitFor(
            [&] { return !(listAcc.state(CHILDID_SELF) & STATE_SYSTEM_UNAVAILABLE); }, kWait));
        EXPECT_EQ(title(), L"名单管理");
        EXPECT_EQ(findTopWindow(L"ZelRosterDlg", GetCurrentProcessId()), nullptr);
        EXPECT_EQ(selection(), 1);
    }
    pressKey(VK_DELETE);
    box = waitBox();
    ASSERT_NE(box, nullptr);
    pressKey(VK_RETURN); // Yes, the box's first button
    ASSERT_TRUE(gone(box));
    ASSERT_TRUE(waitFor([&] { return !journalFor("/admin/roster/delete", seq).empty(); }, kWait));
    EXPECT_NE(journalFor("/admin/roster/delete", seq)[0].body.find("\"sid\":\"2024002\""),
              std::string::npos);

    // Ctrl+1 from the list: the servers again, the keyboard still in the list.
    pressKey('1', {VK_CONTROL});
    ASSERT_TRUE(titleBecomes(L"服务器管理"));
    EXPECT_TRUE(focusBecomes(list()));

    // Ctrl+5: the replays. Delete and the menu key open a replay's menu at
    // the row, wherever the pointer is, its command with its letter.
    pressKey('5', {VK_CONTROL});
    ASSERT_TRUE(titleBecomes(L"直播回放"));
    ASSERT_TRUE(waitFor(
        [&] { return rowCount() > 0 && rows()[0].tag.find('\n') != std::string::npos; }, kWait));
    ASSERT_TRUE(focusBecomes(list()));
    ASSERT_TRUE(waitFor([&] { return selection() == 0; }, kWait));
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 4, GetSystemMetrics(SM_CYSCREEN) - 4);
    RECT listRect{};
    GetWindowRect(list(), &listRect);
    for (WORD key : {static_cast<WORD>(VK_DELETE), static_cast<WORD>(VK_APPS)}) {
        pressKey(key);
        HWND replayMenu = waitMenu();
        ASSERT_NE(replayMenu, nullptr) << key;
        EXPECT_EQ(menuTexts(replayMenu), (std::vector<std::wstring>{L"删除(&D)"})) << key;
        GetWindowRect(replayMenu, &menuRect);
        EXPECT_GE(menuRect.top, listRect.top + 48) << key;
        EXPECT_LE(menuRect.top, listRect.top + 48 + 56) << key;
        EXPECT_LE(menuRect.left, listRect.left + 60) << key;
        pressKey(VK_ESCAPE);
        ASSERT_TRUE(gone(replayMenu));
    }
    // The letter chooses: the confirmation names the replay; No keeps it.
    const std::wstring replay = rows()[0].line1;
    seq = devserverJournalSeq();
    pressKey(VK_APPS);
    HWND replayMenu = waitMenu();
    ASSERT_NE(replayMenu, nullptr);
    pressKey('D');
    box = waitBox();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(textOf(GetDlgItem(box, 0xFFFF)).find(replay), std::wstring::npos);
    pressKey('N');
    ASSERT_TRUE(gone(box));
    EXPECT_TRUE(journalFor("/live/delete", seq).empty());
}

} // namespace
