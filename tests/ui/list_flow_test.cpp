// The list panel in the real main window against the substitute server,
// driven with real key presses (SendInput): the selection follows its record
// when a pushed event reloads the list, and Enter then opens the chat of the
// record chosen (the journal says whose), or nothing once it is gone; Ctrl+F,
// the search box and Escape on every list of both logins; the export of the
// administrator lists through the save dialog, which the test answers.
#include "dialog_shot_win.h"
#include "keyboard_driver_win.h"

#include "core/text.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"
#include "ui/keyboard_win.h"
#include "ui/lists/list_panel_win.h"
#include "ui/main/main_window_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace zeltest;

namespace {

constexpr int kWait = kMustHappenMs;
constexpr const char* kMe = "2024001";

// ---- the save dialog ----------------------------------------------------------

// The file name field of a save dialog (the combo box or the edit of the
// Explorer-style dialog), or nullptr for another kind of window.
HWND fileNameField(HWND dialog) {
    if (HWND combo = GetDlgItem(dialog, 0x47C)) return combo; // cmb13
    return GetDlgItem(dialog, 0x480);                         // edt1
}

struct ThreadBoxes {
    std::vector<HWND> found;
};
BOOL CALLBACK collectBox(HWND w, LPARAM out) {
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    if (IsWindowVisible(w) && std::wstring(cls) == L"#32770")
        reinterpret_cast<ThreadBoxes*>(out)->found.push_back(w);
    return TRUE;
}
// A visible dialog of thread `thread` that is (or is not) a save dialog.
HWND threadDialog(DWORD thread, bool saveDialog) {
    ThreadBoxes boxes;
    EnumThreadWindows(thread, collectBox, reinterpret_cast<LPARAM>(&boxes));
    for (HWND w : boxes.found)
        if ((fileNameField(w) != nullptr) == saveDialog) return w;
    return nullptr;
}

std::string fileBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::wstring today() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    wchar_t text[16];
    swprintf(text, 16, L"%04d-%02d-%02d", t.wYear, t.wMonth, t.wDay);
    return text;
}

// A folder of this test's own under the temporary folder, emptied.
std::wstring exportFolder() {
    return tempSubfolder(L"zel-export-" + std::to_wstring(GetCurrentProcessId())) + L"\\";
}

std::vector<std::wstring> filesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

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

    HWND searchBox() { return GetDlgItem(list(), zel::kListSearchEditId); }
    std::vector<std::size_t> shown() {
        SendMessageW(list(), WM_NULL, 0, 0);
        const auto* s = zel::listPanelShown(list());
        return s ? *s : std::vector<std::size_t>{};
    }
    std::wstring listName() {
        AccessibleClient acc(list());
        return acc.name(CHILDID_SELF);
    }
    // Ctrl+F: the keyboard in the search box; then `text` typed into it.
    bool search(const std::wstring& text) {
        pressKey('F', {VK_CONTROL});
        if (!waitFor([&] { return focus() == searchBox(); }, kWait)) return false;
        typeText(text);
        return waitFor([&] { return textOf(searchBox()) == text; }, kWait);
    }
    // The rows whose lines hold `text` as it stands (no folding needed).
    std::vector<std::size_t> rowsHolding(const std::wstring& text) {
        SendMessageW(list(), WM_NULL, 0, 0);
        std::vector<std::size_t> out;
        const auto& rows = *zel::listPanelRows(list());
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].line1.find(text) != std::wstring::npos ||
                rows[i].line2.find(text) != std::wstring::npos)
                out.push_back(i);
        return out;
    }

    // The next answer of "/online": these classmates, in this order.
    static void onlineAre(std::initializer_list<const char*> names,
                          std::initializer_list<const char*> majors = {}) {
        std::string list;
        auto major = majors.begin();
        for (const char* n : names) {
            const char* m = major != majors.end() ? *major++ : "软件工程";
            list += std::string(list.empty() ? "" : ",") + R"({"name":")" + n + R"(","major":")" +
                    m + R"(","online":true})";
        }
        devserverForce(R"({"path":"/online","body":{"ok":true,"list":[)" + list + "]}}");
    }
    // Presses "导出" with its access key; the save dialog that opens proposes
    // `proposed`, and is answered with `path` and Save.
    void exportTo(const std::wstring& proposed, const std::wstring& path) {
        pressKey('E', {VK_MENU});
        HWND dialog = nullptr;
        ASSERT_TRUE(waitFor([&] { return (dialog = threadDialog(ui_->threadId(), true)); }, kWait));
        EXPECT_EQ(textOf(dialog), L"导出");
        HWND name = fileNameField(dialog);
        EXPECT_EQ(textOf(name), proposed);
        SetWindowTextW(name, path.c_str());
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    }
    bool saveDialogGone() {
        return waitFor([&] { return !threadDialog(ui_->threadId(), true); }, kWait);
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

TEST_F(ListFlowTest, EveryListOfAStudentShowsWhatTheSearchBoxFinds) {
    TestApartment com;
    onlineAre({"李娜", "王芳", "刘洋"}, {"软件工程", "数据科学与大数据技术", "AI 创新班"});
    open(studentLogin(kMe));
    ASSERT_TRUE(waitFor([] { return devserverOpenStreams(kMe) > 0; }, kWait));
    pressKey('2', {VK_CONTROL});
    ASSERT_TRUE(titleBecomes(L"私聊"));
    ASSERT_TRUE(waitFor([&] { return rowCount() == 3; }, kWait));

    // Ctrl+F, then full-width letters: the row with "AI" in its second line.
    ASSERT_TRUE(search(L"ａｉ"));
    ASSERT_TRUE(waitFor([&] { return shown() == std::vector<std::size_t>{2}; }, kWait));
    EXPECT_EQ(listName(), L"私聊，显示 1 / 3 行");
    EXPECT_TRUE(zel::keyboardCuesShown(frame_));
    // Down goes on to the row found; Enter opens its chat.
    pressKey(VK_DOWN);
    ASSERT_TRUE(waitFor([&] { return focus() == list() && selectedKey() == "刘洋"; }, kWait));
    int seq = devserverJournalSeq();
    pressKey(VK_RETURN);
    ASSERT_TRUE(titleBecomes(L"刘洋"));
    ASSERT_TRUE(waitFor([&] { return !journalFor("/read", seq).empty(); }, kWait));
    EXPECT_EQ(journalFor("/read", seq)[0].body.rfind("{\"from\":\"刘洋\"", 0), 0u);

    // Another section was shown: the list comes back unfiltered.
    onlineAre({"李娜", "王芳", "刘洋"});
    pressKey('2', {VK_CONTROL});
    ASSERT_TRUE(titleBecomes(L"私聊"));
    ASSERT_TRUE(waitFor([&] { return rowCount() == 3 && shown().size() == 3; }, kWait));
    EXPECT_EQ(textOf(searchBox()), L"");
    EXPECT_EQ(listName(), L"私聊");

    // The filter stays while an event reloads the list.
    ASSERT_TRUE(search(L"王"));
    ASSERT_TRUE(waitFor([&] { return shown() == std::vector<std::size_t>{1}; }, kWait));
    onlineAre({"李娜", "王芳", "王磊", "刘洋"});
    someoneSignsIn();
    ASSERT_TRUE(waitFor([&] { return rowCount() == 4; }, kWait));
    EXPECT_EQ(shown(), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(textOf(searchBox()), L"王");
    // Nothing matching: the list says so; Escape empties the box.
    typeText(L"五");
    ASSERT_TRUE(waitFor([&] { return shown().empty(); }, kWait));
    EXPECT_EQ(listName(), L"私聊，显示 0 / 4 行，没有匹配的行");
    pressKey(VK_ESCAPE);
    ASSERT_TRUE(waitFor([&] { return shown().size() == 4; }, kWait));
    EXPECT_EQ(textOf(searchBox()), L"");
    EXPECT_EQ(focus(), searchBox());

    // Every other list of the login, from the keyboard.
    struct Case {
        WORD digit;
        const wchar_t* title;
        const wchar_t* typed;
        const wchar_t* found; // the same text as the rows hold it
    };
    const Case cases[] = {
        {'3', L"房间", L"篮球", L"篮球"},
        {'4', L"日程", L"(篮球)", L"（篮球）"}, // half-width brackets find full-width ones
        {'5', L"外部消息", L"作业提醒", L"作业提醒"},
        {'7', L"直播回放", L"篮球", L"篮球"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zel::toUtf8(c.title));
        pressKey(c.digit, {VK_CONTROL});
        ASSERT_TRUE(titleBecomes(c.title));
        ASSERT_TRUE(waitFor([&] { return rowCount() > 1; }, kWait));
        EXPECT_EQ(textOf(searchBox()), L""); // emptied with the section before
        const std::vector<std::size_t> expected = rowsHolding(c.found);
        ASSERT_FALSE(expected.empty());
        ASSERT_LT(expected.size(), rowCount());
        ASSERT_TRUE(search(c.typed));
        EXPECT_TRUE(waitFor([&] { return shown() == expected; }, kWait));
    }
}

TEST_F(ListFlowTest, TheAdministratorListsFilterAndExportWhatIsShown) {
    TestApartment com;
    // A roster with a name a spreadsheet would run as a formula.
    devserverForce(
        R"({"path":"/admin/accounts-all","body":{"ok":true,"students":[)"
        R"({"sid":"2024001","name":"张伟","college":"信息工程学院","major":"计算机科学与技术",)"
        R"("className":"计科2401","classCode":"JK2401","sex":"男","online":true,"banned":false},)"
        R"({"sid":"2024002","name":"李娜","college":"信息工程学院","major":"软件工程",)"
        R"("className":"软工2401","classCode":"RG2401","sex":"女","online":false,"banned":true},)"
        R"j({"sid":"2024007","name":"=HYPERLINK(\"http://x.example\",\"点我\")",)j"
        R"("college":"信息工程学院","major":"计算机科学与技术","className":"计科2402",)"
        R"("classCode":"JK2402","sex":"男","online":false,"banned":false}],)"
        R"("canteen":[{"sid":"21","window":"3","label":"二食堂, 麻辣烫","password":"mlt2024",)"
        R"("disabled":false,"online":true,"archived":true}],"compute":[],"devices":[]}})");
    open(adminLogin());
    ASSERT_TRUE(waitFor([&] { return rowCount() > 0; }, kWait)); // the servers first
    pressKey('3', {VK_CONTROL});
    ASSERT_TRUE(titleBecomes(L"名单管理"));
    ASSERT_TRUE(waitFor([&] { return rowCount() == 4; }, kWait));
    HWND exportButton = GetDlgItem(list(), zel::kListExportButtonId);
    ASSERT_TRUE(IsWindowVisible(exportButton));

    // Only the rows shown are exported, each with its record's own fields.
    ASSERT_TRUE(search(L"计科"));
    ASSERT_TRUE(waitFor([&] { return shown() == std::vector<std::size_t>{0, 2}; }, kWait));
    EXPECT_EQ(listName(), L"名单管理，显示 2 / 4 行");
    const std::wstring folder = exportFolder();
    const std::wstring file = folder + L"roster.csv";
    DeleteFileW(file.c_str());
    exportTo(L"名单管理-" + today() + L".csv", file);
    ASSERT_TRUE(saveDialogGone());
    ASSERT_TRUE(waitFor([&] { return !fileBytes(file).empty(); }, kWait));
    const std::string expected =
        "\xEF\xBB\xBF"
        "类型,编号,名称,学院,专业,班级,班级代码,性别,窗口号,主机,端口,优先级,节点类型,在线,状态,"
        "建档,授权\r\n"
        "学生,2024001,张伟,信息工程学院,计算机科学与技术,计科2401,JK2401,男,,,,,,在线,正常,,\r\n"
        "学生,2024007,\"'=HYPERLINK(\"\"http://x.example\"\",\"\"点我\"\")\",信息工程学院,"
        "计算机科学与技术,计科2402,JK2402,男,,,,,,离线,正常,,\r\n";
    EXPECT_EQ(fileBytes(file), expected);

    // Delete acts on the row chosen among those shown: the second one shown
    // is the third row, and its confirmation names it.
    pressKey('F', {VK_CONTROL});
    ASSERT_TRUE(waitFor([&] { return focus() == searchBox(); }, kWait));
    pressKey(VK_DOWN);
    ASSERT_TRUE(waitFor([&] { return focus() == list() && selectedKey() == "2024001"; }, kWait));
    pressKey(VK_DOWN);
    ASSERT_TRUE(waitFor([&] { return selectedKey() == "2024007"; }, kWait));
    const int beforeDelete = devserverJournalSeq();
    pressKey(VK_DELETE);
    HWND confirm = nullptr;
    ASSERT_TRUE(waitFor([&] { return (confirm = threadDialog(ui_->threadId(), false)); }, kWait));
    EXPECT_NE(textOf(GetDlgItem(confirm, 0xFFFF)).find(L"=HYPERLINK"), std::wstring::npos)
        << zel::toUtf8(textOf(GetDlgItem(confirm, 0xFFFF)));
    pressKey('N'); // No: nothing is deleted
    ASSERT_TRUE(waitFor([&] { return !IsWindow(confirm) || !IsWindowVisible(confirm); }, kWait));
    EXPECT_TRUE(journalFor("/admin/roster/delete", beforeDelete).empty());

    // A file that cannot be replaced (another program holds it open): the
    // export says why, and the file stays as it was, with nothing left beside it.
    pressKey('F', {VK_CONTROL});
    ASSERT_TRUE(waitFor([&] { return focus() == searchBox(); }, kWait));
    pressKey(VK_ESCAPE);
    ASSERT_TRUE(waitFor([&] { return shown().size() == 4; }, kWait));
    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    exportTo(L"名单管理-" + today() + L".csv", file);
    // The dialog asks before it replaces a file.
    HWND replace = nullptr;
    ASSERT_TRUE(waitFor([&] { return (replace = threadDialog(ui_->threadId(), false)); }, kWait));
    PostMessageW(replace, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(replace, IDYES)));
    ASSERT_TRUE(waitFor([&] { return !IsWindow(replace) || !IsWindowVisible(replace); }, kWait));
    ASSERT_TRUE(saveDialogGone());
    SeenMessageBox failure;
    ASSERT_TRUE(takeMessageBox(failure, kWait));
    EXPECT_EQ(failure.caption, L"导出");
    EXPECT_EQ(failure.text.rfind(L"导出失败：", 0), 0u) << zel::toUtf8(failure.text);
    EXPECT_NE(failure.text.find(L"正被其他程序使用"), std::wstring::npos)
        << zel::toUtf8(failure.text);
    CloseHandle(held);
    EXPECT_EQ(fileBytes(file), expected);
    EXPECT_EQ(filesIn(folder), (std::vector<std::wstring>{L"roster.csv"}));

    // The online accounts and the servers export too; the replays do not.
    struct Case {
        WORD digit;
        const wchar_t* title;
        const char* header;
    };
    const Case cases[] = {
        {'2', L"在线账号", "账号,姓名,专业,客户端,系统,被控,上线时间,状态\r\n"},
        {'1', L"服务器管理", "类型,编号,名称,主机,端口,在线,在途,负载,模型,授权,上线时间\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zel::toUtf8(c.title));
        pressKey(c.digit, {VK_CONTROL});
        ASSERT_TRUE(titleBecomes(c.title));
        ASSERT_TRUE(waitFor([&] { return rowCount() > 1; }, kWait));
        EXPECT_TRUE(IsWindowVisible(exportButton));
        const std::wstring path = folder + std::wstring(c.title) + L".csv";
        exportTo(std::wstring(c.title) + L"-" + today() + L".csv", path);
        ASSERT_TRUE(saveDialogGone());
        ASSERT_TRUE(waitFor([&] { return !fileBytes(path).empty(); }, kWait));
        const std::string bytes = fileBytes(path);
        EXPECT_EQ(bytes.rfind(std::string("\xEF\xBB\xBF") + c.header, 0), 0u) << bytes;
        // A line per row shown, after the header.
        std::size_t lines = 0;
        for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
             at = bytes.find("\r\n", at + 2))
            ++lines;
        EXPECT_EQ(lines, rowCount() + 1);
        DeleteFileW(path.c_str());
    }
    pressKey('5', {VK_CONTROL});
    ASSERT_TRUE(titleBecomes(L"直播回放"));
    EXPECT_FALSE(IsWindowVisible(exportButton));
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
}

// The picture of a filtered roster for the documentation (docs/admin-roster-filtered.png).
TEST_F(ListFlowTest, Screenshot) {
    const std::string folder = screenshotFolder();
    if (folder.empty()) GTEST_SKIP() << "ZEL_SCREENSHOT_DIR not set";
    ASSERT_EQ(devserverControl("POST", "/roster", R"({"students":2100})").status, 200);
    TestApartment com;
    open(adminLogin());
    ASSERT_TRUE(waitFor([&] { return rowCount() > 0; }, kWait));
    pressKey('3', {VK_CONTROL});
    ASSERT_TRUE(titleBecomes(L"名单管理"));
    ASSERT_TRUE(waitFor([&] { return rowCount() > 2100; }, kWait));
    ASSERT_TRUE(search(L"计科2401"));
    ASSERT_TRUE(waitFor([&] { return shown().size() < 100 && !shown().empty(); }, kWait));
    pressKey(VK_DOWN);
    ASSERT_TRUE(waitFor([&] { return focus() == list(); }, kWait));
    const SIZE saved = saveClientPng(frame_, folder + "/admin-roster-filtered.png");
    EXPECT_GT(saved.cx, 0);
    devserverControl("POST", "/roster", R"({"students":0})");
}

} // namespace
