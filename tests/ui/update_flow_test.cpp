// "检查更新" of the servers list, through the real main window of an
// administrator: the check's boxes, the question, the refused downloads with
// their progress, a download far too large; and the whole update of a
// console run as its own process in a folder whose name a command
// interpreter would misread: replaced by the signed stand-in build, put back
// and started again when the new build dies at once, kept running when its
// file cannot be replaced, and left alone when its administrator signs out
// during the download.
#include "core/json.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"
#include "ui/lists/list_panel_win.h"
#include "ui/login/login_window_win.h"
#include "ui/main/main_window_win.h"
#include "ui/main/shell_win.h"
#include "update/update_env_win.h"
#include "update/update_files.h"
#include "update/update_guard.h"

#include <psapi.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace zeltest;

namespace {

constexpr int kWait = kMustHappenMs;
// The script pauses, copies and starts the new build: generous on a busy machine.
constexpr int kUpdateWait = 90000;

const wchar_t* const kUpToDate = L"当前已是最新版本 v1.8.8";
const wchar_t* const kCheckCaption = L"检查更新";
const wchar_t* const kQuestionCaption = L"更新主控";
const wchar_t* const kServersSubtitle = L"算力节点与直属设备";

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring folderOf(const std::wstring& path) {
    return path.substr(0, path.rfind(L'\\'));
}

std::wstring ownFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return folderOf(path);
}

// The files an update puts beside the executable in `folder`: its held
// download (update-new-<random>.part), the build set aside, and the names
// earlier builds used (the download, its partial file and a script), which
// none may leave any more.
std::vector<std::wstring> updateFilesIn(const std::wstring& folder) {
    std::vector<std::wstring> found;
    for (const std::wstring& name : listFolder(folder))
        if (name == L"update-old.exe" || name == L"update.bat" ||
            zel::isUpdateLeftoverName(zel::toUtf8(name)))
            found.push_back(name);
    return found;
}

std::size_t workingSet() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.WorkingSetSize;
}

// ---- message boxes of a process, told apart by their captions ---------------

struct BoxSearch {
    DWORD pid;              // 0: any process
    const wchar_t* caption; // nullptr: any
    HWND found;
};

BOOL CALLBACK matchBox(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<BoxSearch*>(param);
    wchar_t cls[16] = {};
    GetClassNameW(window, cls, 16);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (!IsWindowVisible(window) || wcscmp(cls, L"#32770") != 0 || (s->pid && pid != s->pid))
        return TRUE;
    if (s->caption && textOf(window) != s->caption) return TRUE;
    s->found = window;
    return FALSE;
}

BOOL CALLBACK collectText(HWND child, LPARAM param) {
    wchar_t cls[16] = {};
    GetClassNameW(child, cls, 16);
    if (_wcsicmp(cls, L"Static") == 0) {
        const std::wstring text = textOf(child);
        auto* out = reinterpret_cast<std::wstring*>(param);
        if (!text.empty()) *out += (out->empty() ? L"" : L"\n") + text;
    }
    return TRUE;
}

// Waits for a message box of process `pid` (with `caption`, when given),
// reads it and answers it with `button` (IDOK, IDYES, IDNO).
bool answerBox(SeenMessageBox& seen, int button, DWORD pid, const wchar_t* caption = nullptr,
               int timeoutMs = kWait) {
    BoxSearch s{pid, caption, nullptr};
    if (!waitFor(
            [&] {
                s.found = nullptr;
                EnumWindows(matchBox, reinterpret_cast<LPARAM>(&s));
                return s.found != nullptr;
            },
            timeoutMs))
        return false;
    HWND box = s.found;
    seen.caption = textOf(box);
    seen.text.clear();
    EnumChildWindows(box, collectText, reinterpret_cast<LPARAM>(&seen.text));
    PostMessageW(box, WM_COMMAND, WPARAM(button), 0);
    return waitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, timeoutMs);
}

// Right-presses the first row of `list` and picks the first menu entry,
// "检查更新". The press is repeated while the rows have not come yet.
bool chooseCheckUpdate(HWND list, DWORD pid) {
    return waitFor(
        [&] {
            PostMessageW(list, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(40, 48 + 20));
            HWND menu = waitTopWindow(L"#32768", 2000, pid);
            if (!menu) return false;
            pickMenuItem(menu, 1);
            return waitFor([&] { return !IsWindow(menu) || !IsWindowVisible(menu); }, kWait);
        },
        kWait);
}

// ---- the main window in this process --------------------------------------

class UpdateFlowTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        keys_ = UpdateKeys::load();
        ASSERT_TRUE(keys_.complete()) << "update-keys of the build are missing";
        folder_ = ownFolder();
        ASSERT_TRUE(updateFilesIn(folder_).empty()) << "update files left by an earlier run";
        signInAdmin();
        ui_ = std::make_unique<UiThread>([] { zel::runMainWindow(); });
        frame_ = waitThreadWindow(L"ZelWallMain", ui_->threadId(), kWait);
        ASSERT_NE(frame_, nullptr);
        list_ = FindWindowExW(frame_, nullptr, L"ZelListPanel", nullptr);
        ASSERT_NE(list_, nullptr);
        // The servers list is on show with its rows.
        ASSERT_TRUE(waitFor(
            [&] {
                SendMessageW(list_, WM_NULL, 0, 0);
                const auto* rows = zel::listPanelRows(list_);
                return rows && !rows->empty();
            },
            kWait));
        EXPECT_EQ(subtitle(), kServersSubtitle);
    }

    void TearDown() override {
        if (ui_ && !ui_->finished() && IsWindow(frame_)) PostMessageW(frame_, WM_CLOSE, 0, 0);
        ui_.reset();
        for (const std::wstring& name : updateFilesIn(folder_))
            DeleteFileW((folder_ + L"\\" + name).c_str());
        devserverControl("POST", "/update", R"({"flood":null})");
        ServerTest::TearDown();
    }

    // The feed announces the signed stand-in; `more` adds or overrides fields.
    void announce(const std::string& more = "") {
        std::string body = R"({"hasUpdate":true,"latest":"1.9.0","notes":"修复若干问题",)"
                           R"("mode":"good","slow_ms":0,"signature":")" +
                           keys_.releaseSig + R"(","file":")" +
                           zel::jsonEscape(ZEL_BINARY_DIR "/update_standin.exe") + "\"" + more +
                           "}";
        ControlReply r = devserverControl("POST", "/update", body);
        ASSERT_EQ(r.status, 200) << r.body;
    }

    // "检查更新" from the first row, and the box it leads to.
    SeenMessageBox check(int button, const wchar_t* caption = nullptr) {
        SeenMessageBox box;
        EXPECT_TRUE(chooseCheckUpdate(list_, GetCurrentProcessId()));
        EXPECT_TRUE(answerBox(box, button, GetCurrentProcessId(), caption));
        return box;
    }

    std::wstring subtitle() { return controlText(frame_, zel::kMainSubtitleLabel); }

    zeltest::UpdateKeys keys_;
    std::wstring folder_;
    std::unique_ptr<UiThread> ui_;
    HWND frame_ = nullptr;
    HWND list_ = nullptr;
};

TEST_F(UpdateFlowTest, NoUpdateAndNoAnswerBothSayUpToDate) {
    const std::string token = login_.adminToken;
    struct Case {
        const char* name;
        const char* feed;  // the check's answer, or "" for none
        const char* force; // a forced answer of the check, or ""
        bool deadServer;   // the server cannot be reached at all
    };
    const Case cases[] = {
        {"no update", R"({"hasUpdate":false,"latest":"1.8.8"})", "", false},
        {"refused", R"({"hasUpdate":true,"latest":"1.9.0"})",
         R"({"path":"/admin/version","status":500})", false},
        {"unreachable", R"({"hasUpdate":true,"latest":"1.9.0"})", "", true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(devserverControl("POST", "/update", c.feed).status, 200);
        if (*c.force) devserverForce(c.force);
        if (c.deadServer) zel::setServerBaseUrl("http://127.0.0.1:9/im");
        const int seq = devserverJournalSeq();
        SeenMessageBox box = check(IDOK);
        zel::setServerBaseUrl(devserverBaseUrl());
        EXPECT_EQ(box.caption, kCheckCaption) << c.name;
        EXPECT_EQ(box.text, kUpToDate) << c.name;
        const auto checks = journalFor("/admin/version", seq);
        if (c.deadServer) {
            EXPECT_TRUE(checks.empty()) << c.name;
        } else {
            ASSERT_EQ(checks.size(), 1u) << c.name;
            EXPECT_EQ(checks[0].method, "GET");
            EXPECT_EQ(checks[0].target, "/im/admin/version?channel=master&current=1.8.8"
                                        "&adminToken=" +
                                            zel::urlEncode(token))
                << c.name;
        }
        EXPECT_TRUE(journalFor("/admin/download/master", seq).empty()) << c.name;
    }
}

TEST_F(UpdateFlowTest, NoToTheQuestionSendsNothing) {
    const int seq = devserverJournalSeq();
    struct Case {
        const char* notes;
        const wchar_t* want;
    };
    const Case cases[] = {
        {"修复若干问题", L"发现新版本 v1.9.0\n修复若干问题\n是否立即下载更新并重启？"},
        // Without notes the question keeps its empty line.
        {"", L"发现新版本 v1.9.0\n\n是否立即下载更新并重启？"},
    };
    for (const Case& c : cases) {
        announce(std::string(R"(,"notes":")") + c.notes + "\"");
        SeenMessageBox box = check(IDNO);
        EXPECT_EQ(box.caption, kQuestionCaption);
        EXPECT_EQ(box.text, c.want);
        EXPECT_FALSE(zel::updateDownloadRunning());
    }
    // A last check round trip: had No started anything, it would show by now.
    announce(R"(,"hasUpdate":false)");
    EXPECT_EQ(check(IDOK).text, kUpToDate);
    EXPECT_TRUE(journalFor("/admin/download/master", seq).empty());
    EXPECT_EQ(journalFor("/admin/version", seq).size(), 3u);
    EXPECT_FALSE(zel::updateDownloadRunning());
    EXPECT_EQ(subtitle(), kServersSubtitle);
    EXPECT_TRUE(updateFilesIn(folder_).empty());
}

TEST_F(UpdateFlowTest, RefusedDownloadsLeaveNoFile) {
    struct Case {
        const char* name;
        std::string feed;  // fields over the announced stand-in
        const char* force; // a forced answer of the download, or ""
        const wchar_t* want;
    };
    const wchar_t* const refused = L"更新包签名校验失败，已取消更新";
    const wchar_t* const broken = L"更新包下载失败：网络错误";
    const wchar_t* const older = L"更新包版本不高于当前版本，已取消更新";
    const Case cases[] = {
        {"an older build, genuinely signed",
         R"(,"signature":")" + keys_.olderSig + R"(","file":")" +
             zel::jsonEscape(ZEL_BINARY_DIR "/update_standin_old.exe") + "\"",
         "", older},
        {"tampered", R"(,"mode":"tampered")", "", refused},
        {"unsigned", R"(,"mode":"unsigned")", "", refused},
        {"signed by another key", R"(,"signature":")" + keys_.otherSig + "\"", "", refused},
        {"cut short", "", R"({"path":"/admin/download/master","cut":true})", broken},
        {"refused", "", R"({"path":"/admin/download/master","status":500})", broken},
    };
    for (const Case& c : cases) {
        announce(c.feed);
        if (*c.force) devserverForce(c.force);
        const int seq = devserverJournalSeq();
        SeenMessageBox question = check(IDYES, kQuestionCaption);
        EXPECT_EQ(question.caption, kQuestionCaption) << c.name;
        SeenMessageBox box;
        ASSERT_TRUE(answerBox(box, IDOK, GetCurrentProcessId(), kCheckCaption)) << c.name;
        EXPECT_EQ(box.text, c.want) << c.name;
        EXPECT_EQ(journalFor("/admin/download/master", seq).size(), 1u) << c.name;
        EXPECT_TRUE(updateFilesIn(folder_).empty()) << c.name;
        // The download is over: the line is as before and another may start.
        EXPECT_FALSE(zel::updateDownloadRunning()) << c.name;
        EXPECT_EQ(subtitle(), kServersSubtitle) << c.name;
        EXPECT_TRUE(IsWindow(frame_)) << c.name;
    }
}

TEST_F(UpdateFlowTest, ProgressShowsAndASecondYesStartsNothing) {
    // A slow download of a changed file: it runs long enough to be watched
    // and is refused at its end.
    announce(R"(,"mode":"tampered","slow_ms":8000)");
    const int seq = devserverJournalSeq();
    check(IDYES, kQuestionCaption);
    ASSERT_TRUE(waitFor([] { return zel::updateDownloadRunning(); }, kWait));

    // The subtitle carries the percent of the announced length.
    std::vector<int> seen;
    const std::wstring lead = std::wstring(kServersSubtitle) + L"  ·  正在下载更新 ";
    ASSERT_TRUE(waitFor(
        [&] {
            const std::wstring now = subtitle();
            if (now.rfind(lead, 0) == 0 && now.size() > lead.size() && now.back() == L'%') {
                const int percent = std::stoi(now.substr(lead.size()));
                if (seen.empty() || seen.back() != percent) seen.push_back(percent);
            }
            return !seen.empty() && seen.back() > 0 && seen.back() < 100;
        },
        kWait))
        << zel::toUtf8(subtitle());

    // Meanwhile another check is answered Yes: no second download, and a
    // box says why.
    SeenMessageBox again = check(IDYES, kQuestionCaption);
    EXPECT_EQ(again.caption, kQuestionCaption);
    SeenMessageBox busy;
    ASSERT_TRUE(answerBox(busy, IDOK, GetCurrentProcessId(), kCheckCaption));
    EXPECT_EQ(busy.text, L"更新正在下载中");
    // Still the first one: it was running when Yes was answered.
    EXPECT_TRUE(zel::updateDownloadRunning());
    EXPECT_EQ(journalFor("/admin/download/master", seq).size(), 1u);

    SeenMessageBox box;
    ASSERT_TRUE(answerBox(box, IDOK, GetCurrentProcessId(), kCheckCaption, kUpdateWait));
    EXPECT_EQ(box.text, L"更新包签名校验失败，已取消更新");
    EXPECT_EQ(journalFor("/admin/download/master", seq).size(), 1u);
    EXPECT_EQ(journalFor("/admin/version", seq).size(), 2u);
    EXPECT_EQ(subtitle(), kServersSubtitle);
    EXPECT_FALSE(zel::updateDownloadRunning());
    EXPECT_TRUE(updateFilesIn(folder_).empty());
}

// A server (or anything on the way of an http:// address) announces 2 GiB
// and trickles: refused at once, and nothing of it is kept in memory.
TEST_F(UpdateFlowTest, AHugeDownloadIsRefusedAtOnce) {
    announce(R"(,"flood":{"announce":2147483648,"piece":65536,"pause_ms":5})");
    const int seq = devserverJournalSeq();
    check(IDYES, kQuestionCaption);
    const std::size_t before = workingSet();
    SeenMessageBox box;
    BoxSearch s{GetCurrentProcessId(), kCheckCaption, nullptr};
    ASSERT_TRUE(waitFor(
        [&] {
            EnumWindows(matchBox, reinterpret_cast<LPARAM>(&s));
            return s.found != nullptr;
        },
        kWait))
        << "no box for the download";
    const std::size_t after = workingSet();
    ASSERT_TRUE(answerBox(box, IDOK, GetCurrentProcessId(), kCheckCaption));
    EXPECT_EQ(box.text, L"更新包下载失败：文件过大");
    EXPECT_LT(after, before + 4 * 1024 * 1024) << before << " -> " << after;
    EXPECT_EQ(journalFor("/admin/download/master", seq).size(), 1u);
    EXPECT_FALSE(zel::updateDownloadRunning());
    EXPECT_EQ(subtitle(), kServersSubtitle);
    EXPECT_TRUE(updateFilesIn(folder_).empty());
}

// ---- the whole update of a console of its own ---------------------------------

struct OwnedProcess {
    PROCESS_INFORMATION pi{};
    ~OwnedProcess() {
        if (!pi.hProcess) return;
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
};

// A console that trusts the test key, run as zelwall.exe in a folder of its
// own, signed in as an administrator with the servers list on show.
class ConsoleUpdateTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        keys_ = UpdateKeys::load();
        ASSERT_TRUE(keys_.complete()) << "update-keys of the build are missing";
        // Blanks, brackets, Chinese, and what a command interpreter expands
        // or treats as an operator: %, &, ^, !.
        CreateDirectoryW(buildPath("uitest").c_str(), nullptr);
        folder_ = buildPath("uitest") + L"\\泽澜墙 更新 %PATH% 100% & ^ ! (新)";
        removeTree(folder_);
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
        exe_ = folder_ + L"\\zelwall.exe";
        ASSERT_TRUE(CopyFileW(buildPath("zelwall_testkey.exe").c_str(), exe_.c_str(), FALSE));
        ASSERT_TRUE(readBytes(exe_, console_));
        ASSERT_TRUE(zel::writeFileReplacing(zel::toUtf8(folder_ + L"\\master-settings.json"),
                                            settingsJson({adminLogin()}, devserverBaseUrl())));
        ControlReply r = devserverControl(
            "POST", "/update",
            R"({"hasUpdate":true,"latest":"1.9.0","notes":"修复若干问题","mode":"good","signature":")" +
                keys_.releaseSig + R"(","file":")" +
                zel::jsonEscape(ZEL_BINARY_DIR "/update_standin.exe") + "\"}");
        ASSERT_EQ(r.status, 200) << r.body;
        // The stand-in leaves its marker beside itself, and gives its sign.
        SetEnvironmentVariableW(L"ZEL_UPDATE_STANDIN_MARKER", nullptr);
        SetEnvironmentVariableW(L"ZEL_UPDATE_STANDIN_SILENT", nullptr);
        SetEnvironmentVariableW(L"ZEL_BASE_URL", nullptr);
    }

    // A console of a test that failed half-way (one started again by an
    // update, say) would hold the single-instance marker for the next.
    void TearDown() override {
        for (const wchar_t* cls : {L"ZelWallLogin", L"ZelWallMain"})
            while (HWND stray = findTopWindow(cls)) {
                DWORD pid = 0;
                GetWindowThreadProcessId(stray, &pid);
                if (pid == GetCurrentProcessId()) break;
                HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
                if (!process) break;
                TerminateProcess(process, 1);
                WaitForSingleObject(process, kWait);
                CloseHandle(process);
            }
        SetEnvironmentVariableW(L"ZEL_UPDATE_STANDIN_SILENT", nullptr);
        ServerTest::TearDown();
    }

    // Starts the console and signs in with the saved login.
    void startConsole(OwnedProcess& console) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring command = L"\"" + exe_ + L"\"";
        ASSERT_TRUE(CreateProcessW(exe_.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, folder_.c_str(), &si, &console.pi));
        const DWORD pid = console.pi.dwProcessId;
        HWND login = waitTopWindow(L"ZelWallLogin", kUpdateWait, pid);
        ASSERT_NE(login, nullptr);
        SendMessageW(GetDlgItem(login, zel::kLoginSavedList), LB_SETCURSEL, 0, 0);
        pressButton(login, zel::kLoginEnterButton);
        frame_ = waitTopWindow(L"ZelWallMain", kWait, pid);
        ASSERT_NE(frame_, nullptr);
        list_ = FindWindowExW(frame_, nullptr, L"ZelListPanel", nullptr);
        ASSERT_NE(list_, nullptr);
    }

    // "检查更新", answered Yes.
    void acceptUpdate(DWORD pid) {
        ASSERT_TRUE(chooseCheckUpdate(list_, pid));
        SeenMessageBox question;
        ASSERT_TRUE(answerBox(question, IDYES, pid, kQuestionCaption));
        EXPECT_EQ(question.text, L"发现新版本 v1.9.0\n修复若干问题\n是否立即下载更新并重启？");
    }

    // The console has ended, and the new build has started in its place.
    void expectReplaced(OwnedProcess& console) {
        ASSERT_EQ(WaitForSingleObject(console.pi.hProcess, kUpdateWait), WAIT_OBJECT_0)
            << "the console did not end";
        const std::wstring marker = folder_ + L"\\update-standin.marker";
        ASSERT_TRUE(waitFor(
            [&] {
                std::string bytes;
                return readBytes(marker, bytes) && !bytes.empty() && bytes.back() == '\n';
            },
            kUpdateWait))
            << "the new build did not start";
        std::string now;
        ASSERT_TRUE(readBytes(exe_, now));
        EXPECT_TRUE(now == keys_.standin) << "zelwall.exe does not hold the new build";
        const std::string line = readText(marker);
        EXPECT_EQ(line.rfind("started ", 0), 0u) << line;
        EXPECT_NE(line.find(zel::toUtf8(exe_)), std::string::npos) << line;
        // The old build waits aside for the new one to remove it (the
        // stand-in does not); nothing else is left.
        EXPECT_EQ(updateFilesIn(folder_), std::vector<std::wstring>{L"update-old.exe"});
        std::string aside;
        ASSERT_TRUE(readBytes(folder_ + L"\\update-old.exe", aside));
        EXPECT_TRUE(aside == console_);
    }

    zeltest::UpdateKeys keys_;
    std::wstring folder_;
    std::wstring exe_;
    std::string console_; // bytes of the console build
    HWND frame_ = nullptr;
    HWND list_ = nullptr;
};

TEST_F(ConsoleUpdateTest, ReplacesItselfWithTheSignedBuild) {
    OwnedProcess console;
    ASSERT_NO_FATAL_FAILURE(startConsole(console));
    const int seq = devserverJournalSeq();
    ASSERT_NO_FATAL_FAILURE(acceptUpdate(console.pi.dwProcessId));
    ASSERT_NO_FATAL_FAILURE(expectReplaced(console));
    EXPECT_EQ(journalFor("/admin/download/master", seq).size(), 1u);

    // A console build started from that file removes the build set aside.
    ASSERT_TRUE(CopyFileW(buildPath("zelwall_testkey.exe").c_str(), exe_.c_str(), FALSE));
    OwnedProcess next;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring command = L"\"" + exe_ + L"\"";
    ASSERT_TRUE(CreateProcessW(exe_.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               folder_.c_str(), &si, &next.pi));
    EXPECT_TRUE(waitFor([&] { return updateFilesIn(folder_).empty(); }, kUpdateWait))
        << "update-old.exe was not removed";
}

// zelwall.exe held open by another program (without delete sharing): the
// swap fails, the console says so and runs on with its file untouched, and
// once the file is free the update goes through.
TEST_F(ConsoleUpdateTest, AHeldExecutableCancelsTheUpdateAndTheConsoleRunsOn) {
    OwnedProcess console;
    ASSERT_NO_FATAL_FAILURE(startConsole(console));
    const DWORD pid = console.pi.dwProcessId;
    HANDLE held = CreateFileW(exe_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ASSERT_NO_FATAL_FAILURE(acceptUpdate(pid));
    SeenMessageBox box;
    const bool answered = answerBox(box, IDOK, pid, kCheckCaption, kUpdateWait);
    CloseHandle(held);
    ASSERT_TRUE(answered) << "no box for the failed swap";
    EXPECT_EQ(box.text, L"无法替换主控程序，已取消更新");

    // The console runs on: its window answers, its file is as it was, the
    // download is gone and no marker shows a new start.
    EXPECT_EQ(WaitForSingleObject(console.pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutW(frame_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kWait, &result), 0);
    std::string now;
    ASSERT_TRUE(readBytes(exe_, now));
    EXPECT_TRUE(now == console_);
    EXPECT_TRUE(updateFilesIn(folder_).empty());
    EXPECT_FALSE(exists(folder_ + L"\\update-standin.marker"));

    // With the file free, the next update goes through.
    ASSERT_NO_FATAL_FAILURE(acceptUpdate(pid));
    ASSERT_NO_FATAL_FAILURE(expectReplaced(console));
}

// The new build dies before its window shows (a stand-in that ends at once):
// the console that ended for it puts itself back under its name and starts
// again, saying so.
TEST_F(ConsoleUpdateTest, ANewBuildThatDiesAtOnceBringsTheOldOneBack) {
    SetEnvironmentVariableW(L"ZEL_UPDATE_STANDIN_SILENT", L"1"); // inherited by the stand-in
    OwnedProcess console;
    ASSERT_NO_FATAL_FAILURE(startConsole(console));
    SetEnvironmentVariableW(L"ZEL_UPDATE_STANDIN_SILENT", nullptr);
    ASSERT_NO_FATAL_FAILURE(acceptUpdate(console.pi.dwProcessId));
    ASSERT_EQ(WaitForSingleObject(console.pi.hProcess, kUpdateWait), WAIT_OBJECT_0)
        << "the console did not end";

    // The console started again (a process of its own) says what happened,
    // then shows its login window.
    SeenMessageBox box;
    ASSERT_TRUE(answerBox(box, IDOK, 0, kCheckCaption, kUpdateWait)) << "no box after the restore";
    EXPECT_EQ(box.text, L"新版本未能启动，已恢复原版本");
    HWND login = waitTopWindow(L"ZelWallLogin", kUpdateWait);
    ASSERT_NE(login, nullptr) << "the old build did not start again";
    DWORD restored = 0;
    GetWindowThreadProcessId(login, &restored);
    EXPECT_NE(restored, console.pi.dwProcessId);

    std::string now;
    ASSERT_TRUE(readBytes(exe_, now));
    EXPECT_TRUE(now == console_) << "zelwall.exe does not hold the old build";
    EXPECT_TRUE(updateFilesIn(folder_).empty());
    // The stand-in started once, and was not taken for a build that came up.
    const std::string line = readText(folder_ + L"\\update-standin.marker");
    EXPECT_EQ(line.rfind("started ", 0), 0u) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;

    // The restored console works: it closes like any.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, restored);
    PostMessageW(login, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(process, kWait), WAIT_OBJECT_0);
    CloseHandle(process);
}

// The administrator's main window ends during the download (here it is
// closed; a sign-out ends it the same way): the download is abandoned, its
// file goes, nothing is swapped, and the next login can update at once. A
// download that a crash left behind went when the console started.
TEST_F(ConsoleUpdateTest, AWindowEndingDuringTheDownloadAbandonsIt) {
    const std::vector<std::wstring> crashed = {L"update-new.exe.part",
                                               L"update-new-0123456789abcdef0123456789abcdef.part"};
    for (const std::wstring& name : crashed)
        ASSERT_TRUE(writeBytes(folder_ + L"\\" + name, "cut off"));
    ASSERT_TRUE(writeBytes(folder_ + L"\\notes.txt", "kept"));
    OwnedProcess console;
    ASSERT_NO_FATAL_FAILURE(startConsole(console));
    const DWORD pid = console.pi.dwProcessId;
    EXPECT_TRUE(updateFilesIn(folder_).empty());
    EXPECT_EQ(readText(folder_ + L"\\notes.txt"), "kept");

    ASSERT_EQ(devserverControl("POST", "/update", R"({"slow_ms":8000})").status, 200);
    const int seq = devserverJournalSeq();
    ASSERT_NO_FATAL_FAILURE(acceptUpdate(pid));
    ASSERT_TRUE(waitFor([&] { return !updateFilesIn(folder_).empty(); }, kWait))
        << "no download under way";
    PostMessageW(frame_, WM_CLOSE, 0, 0);
    HWND login = waitTopWindow(L"ZelWallLogin", kWait, pid);
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(waitFor([&] { return updateFilesIn(folder_).empty(); }, kWait))
        << "the abandoned download stayed";
    std::string now;
    ASSERT_TRUE(readBytes(exe_, now));
    EXPECT_TRUE(now == console_);

    // Signed in again, the update starts at once and goes through.
    ASSERT_EQ(devserverControl("POST", "/update", R"({"slow_ms":0})").status, 200);
    SendMessageW(GetDlgItem(login, zel::kLoginSavedList), LB_SETCURSEL, 0, 0);
    pressButton(login, zel::kLoginEnterButton);
    frame_ = waitTopWindow(L"ZelWallMain", kWait, pid);
    ASSERT_NE(frame_, nullptr);
    list_ = FindWindowExW(frame_, nullptr, L"ZelListPanel", nullptr);
    ASSERT_NE(list_, nullptr);
    ASSERT_NO_FATAL_FAILURE(acceptUpdate(pid));
    ASSERT_NO_FATAL_FAILURE(expectReplaced(console));
    EXPECT_EQ(journalFor("/admin/download/master", seq).size(), 2u);
}

} // namespace
