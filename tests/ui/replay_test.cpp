// Live replays against the substitute server: playing through the cache
// folder (one download, then no request), the safe write of a download, and
// deleting with the host check, the menu and the confirmation. A stand-in
// frame receives the results; the opener is replaced so nothing is launched.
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
#include "ui/lists/section_rows.h"
#include "ui/post_win.h"
#include "ui/replays/replay_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace zeltest;
using zel::ListRow;

namespace {

// Upper bound for a step that must happen. The waits poll a condition, so a passing run doesn't
// spend the whole time.
constexpr int kWait = kMustHappenMs;

// Stands in for the main window: hands the download results to their
// handlers and keeps the delete results.
struct Frame {
    HWND hwnd = nullptr;
    // One entry per delete result: the message's WPARAM, which the tests expect to be 0 for
    // success and 1 for failure, and the error text. Entries are never cleared, so a second delete
    // in the same test is found at index 1.
    std::vector<std::pair<WPARAM, std::string>> liveDone;

    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        // Null until the constructor has stored the pointer, so messages sent during CreateWindowW
        // arrive here without a Frame. Only the delete result needs it; the download handlers work
        // from the window handle alone.
        auto* self = reinterpret_cast<Frame*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        switch (m) {
        case zel::MsgOpenDownloaded::id:
            if (auto path = zel::take<zel::MsgOpenDownloaded>(l)) zel::onReplayDownloaded(h, *path);
            return 0;
        case zel::MsgReplayFailed::id:
            if (auto text = zel::take<zel::MsgReplayFailed>(l)) zel::onReplayFailed(h, *text);
            return 0;
        case zel::MsgLiveDone::id: {
            // The payload is taken before self is tested, so it is claimed even when there is no
            // Frame to record it in.
            auto r = zel::take<zel::MsgLiveDone>(l);
            if (self && r) self->liveDone.emplace_back(w, r->error);
            return 0;
        }
        default:
            return DefWindowProcW(h, m, w, l);
        }
    }
    Frame() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZelTestReplayFrame";
        // The result is ignored on purpose of reuse: each test builds a Frame, and from the second
        // one in the same process registration fails because the class exists. The first
        // registration, with the same proc, then serves.
        RegisterClassW(&wc);
        hwnd = CreateWindowW(L"ZelTestReplayFrame", L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                             0, 700, 500, nullptr, nullptr, wc.hInstance, nullptr);
        // The window keeps this raw address, so a Frame must stay where it was constructed. As a
        // fixture member it does.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Frame() { DestroyWindow(hwnd); }
};

// Any failure to read the attributes counts as absent, and a folder of that name would count as
// present.
bool fileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The read's result is dropped, so a file that cannot be read shows up as a mismatch in the
// caller's comparison, not as an error here.
std::string fileBytes(const std::wstring& path) {
    std::string bytes;
    zel::readWholeFile(zel::toUtf8(path), bytes);
    return bytes;
}

class ReplayTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        recordReplayOpens();
        // The largest size_t, which in practice means no limit. A test that wants a failing write
        // lowers it afterwards.
        zel::setReplayWriteLimit(static_cast<std::size_t>(-1));
    }
    // The opener and the write limit live outside the fixture and would carry over into the next
    // test, so both are put back even when a test stopped while the limit was low.
    void TearDown() override {
        zel::setReplayOpener(nullptr);
        zel::setReplayWriteLimit(static_cast<std::size_t>(-1));
        ServerTest::TearDown();
    }

    // The "live" list as the console builds it, and the row with this id.
    ListRow liveRow(const std::string& id, bool admin = false) {
        // The list is fetched anew on each call, through the administrator's or the user's request
        // to match the account signed in.
        const std::string reply = admin ? zel::adminGet("/live/list") : zel::apiGet("/live/list");
        for (const std::string& item : zel::jsonArrayItems(zel::jsonArrayText(reply, "list")))
            if (zel::jsonString(item, "id") == id) return zel::liveRow(item);
        // ASSERT macros cannot be used in a function that returns a value, so a missing id is
        // recorded as a failure and the test goes on with an empty row.
        ADD_FAILURE() << "no replay " << id;
        return {};
    }
    // The replay's bytes as the server serves them (not through the journal's count).
    std::string serverBytes(const ListRow& row) {
        // The tag holds lines, the file name first: "clip.avi\nvideo/x-msvideo\n张伟" gives
        // "clip.avi". Without a line break find returns npos and the whole tag is used.
        const std::string file = row.tag.substr(0, row.tag.find('\n'));
        // This is itself a request to /live/file, so the tests count their journal entries before
        // they call it.
        return zel::userGetResult("/live/file?file=" + zel::urlEncode(file)).body;
    }
    // A fresh start: no cached copy of the row.
    std::wstring uncached(const ListRow& row) {
        // Both the finished copy and the partial one are removed. Files that do not exist are
        // fine, so the results are not checked.
        const std::wstring path = replayCacheFileOf(row);
        DeleteFileW(path.c_str());
        DeleteFileW((path + L".tmp").c_str());
        return path;
    }
    static std::wstring replayCacheFileOf(const ListRow& row) {
        return zel::replayCacheFileOf(row);
    }

    // Plays and reads the warning box it leads to.
    SeenMessageBox playExpectingBox(const ListRow& row) {
        SeenMessageBox seen;
        std::atomic<bool> taken{false};
        // The box is modal and may open inside playReplay, which then cannot return until it is
        // answered. The reader therefore runs on its own thread and starts first. It sets the flag
        // even if no box came; the texts then stay empty and the caller's checks fail.
        std::thread reader([&] {
            takeMessageBox(seen, kWait);
            taken = true;
        });
        zel::playReplay(frame_.hwnd, row, false);
        // A download's failure comes as a message to the frame, which shows the box.
        waitFor([&] { return taken.load(); }, kWait);
        // The reader writes to seen by reference, so it must have ended before seen is returned.
        reader.join();
        return seen;
    }

    // Built before SetUp and destroyed after TearDown, afresh for each test, so liveDone starts
    // empty.
    Frame frame_;
};

TEST_F(ReplayTest, PlaysOnceThroughADownloadAndThenFromTheCache) {
    signIn(studentLogin("2024001"));
    const ListRow row = liveRow("lv1");
    const std::wstring path = uncached(row);
    EXPECT_EQ(path, tempFolder() + L"zel-live\\lv1.mp4");
    const int since = devserverJournalSeq();

    zel::playReplay(frame_.hwnd, row, false);
    ASSERT_TRUE(waitFor([] { return openedReplays().size() == 1; }, kWait));
    EXPECT_EQ(openedReplays()[0], path);
    std::vector<JournalEntry> downloads = journalFor("/live/file", since);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].method, "GET");
    EXPECT_EQ(downloads[0].target.find("file=lv1-ds-review.mp4&token="),
              downloads[0].target.find('?') + 1);
    const std::string bytes = fileBytes(path);
    EXPECT_FALSE(fileExists(path + L".tmp"));

    // Second play: opened at once, no request.
    zel::playReplay(frame_.hwnd, row, false);
    ASSERT_EQ(openedReplays().size(), 2u);
    EXPECT_EQ(openedReplays()[1], path);
    EXPECT_EQ(journalFor("/live/file", since).size(), 1u);
    EXPECT_EQ(bytes, serverBytes(row));
    EXPECT_GT(bytes.size(), 100u);
}

TEST_F(ReplayTest, AFileNameWithSpacesAndChineseIsSentPercentEncoded) {
    signIn(studentLogin("2024001"));
    const ListRow row = liveRow("lv2"); // "lv2 篮球赛 决赛.mp4"
    const std::wstring path = uncached(row);
    const int since = devserverJournalSeq();
    zel::playReplay(frame_.hwnd, row, false);
    ASSERT_TRUE(waitFor([] { return openedReplays().size() == 1; }, kWait));
    std::vector<JournalEntry> downloads = journalFor("/live/file", since);
    ASSERT_EQ(downloads.size(), 1u);
    // The closing "&" shows that the whole encoded name was sent, not just the part before the
    // first space.
    EXPECT_NE(downloads[0].target.find("file=" + zel::urlEncode("lv2 篮球赛 决赛.mp4") + "&"),
              std::string::npos);
    EXPECT_EQ(downloads[0].target.find(' '), std::string::npos);
    EXPECT_EQ(fileBytes(path), serverBytes(row));
}

TEST_F(ReplayTest, AWriteThatFailsLeavesNoFileAndTheNextPlayDownloadsAgain) {
    signIn(studentLogin("2024001"));
    const ListRow row = liveRow("lv3"); // webm
    const std::wstring path = uncached(row);
    // The last nine characters are the backslash and "lv3.webm", so the extension follows the
    // replay's format.
    EXPECT_EQ(path.substr(path.size() - 9), L"\\lv3.webm");
    const int since = devserverJournalSeq();

    zel::setReplayWriteLimit(10); // the disk fills up after 10 bytes
    SeenMessageBox seen = playExpectingBox(row);
    EXPECT_EQ(seen.caption, L"直播回放");
    EXPECT_EQ(seen.text, L"下载失败：无法写入本地文件");
    EXPECT_FALSE(fileExists(path));
    EXPECT_FALSE(fileExists(path + L".tmp"));
    EXPECT_TRUE(openedReplays().empty());

    // An empty leftover is not trusted either.
    HANDLE empty = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(empty, INVALID_HANDLE_VALUE);
    CloseHandle(empty);

    zel::setReplayWriteLimit(static_cast<std::size_t>(-1));
    zel::playReplay(frame_.hwnd, row, false);
    ASSERT_TRUE(waitFor([] { return openedReplays().size() == 1; }, kWait));
    // One request for the failed write and one for this play. A count of 1 would mean the empty
    // file had been taken for a cached copy.
    EXPECT_EQ(journalFor("/live/file", since).size(), 2u);
    EXPECT_EQ(fileBytes(path), serverBytes(row));
}

TEST_F(ReplayTest, ANetworkFailureSaysSoAndWritesNothing) {
    signIn(studentLogin("2024001"));
    const ListRow row = liveRow("lv1");
    const std::wstring path = uncached(row);
    devserverForce(R"({"path":"/live/file","status":500})");
    SeenMessageBox seen = playExpectingBox(row);
    EXPECT_EQ(seen.caption, L"直播回放");
    EXPECT_EQ(seen.text, L"下载失败：网络错误");
    EXPECT_FALSE(fileExists(path));
    // A body cut short is no copy either.
    devserverForce(R"({"path":"/live/file","cut":true})");
    // The failed play before left no cached copy, so this one has to ask the server again.
    seen = playExpectingBox(row);
    EXPECT_EQ(seen.text, L"下载失败：网络错误");
    EXPECT_FALSE(fileExists(path));
    EXPECT_TRUE(openedReplays().empty());
}

TEST_F(ReplayTest, UnsupportedFormatsAndUnsafeIdsSendNothing) {
    signIn(studentLogin("2024001"));
    const int since = devserverJournalSeq();
    SeenMessageBox seen = playExpectingBox({"lv9", L"t", L"", "clip.avi\nvideo/x-msvideo\n张伟"});
    EXPECT_EQ(seen.caption, L"直播回放");
    EXPECT_EQ(seen.text, L"视频格式不支持");

    // An id that is not a single file name is never played: playReplay
    // returns without a box (a box would hold it), a request or a file.
    for (const char* id : {"..\\evil", "../evil", "..", ".", "a\\b", "c:x", "NUL"}) {
        // The file and type are those of a playable mp4, so only the id can be the reason for
        // refusal: separators, dot names, a drive colon and a reserved device name.
        const ListRow row{id, L"t", L"", "x.mp4\nvideo/mp4\n张伟"};
        EXPECT_EQ(zel::replayCacheFileOf(row), L"") << id;
        zel::playReplay(frame_.hwnd, row, false);
    }
    EXPECT_TRUE(journalFor("/live/file", since).empty());
    EXPECT_TRUE(openedReplays().empty());
}

// ---- deleting ----------------------------------------------------------------

// Answers the delete menu with its one command and the confirmation with
// Yes or No; records the confirmation's texts. It gives up waiting once
// told to stop.
struct DeleteAnswerer {
    SeenMessageBox confirmation;
    std::atomic<bool> answered{false};
    std::atomic<bool> stop{false};
    std::thread thread;

    explicit DeleteAnswerer(bool yes) {
        thread = std::thread([this, yes] {
            const DWORD me = GetCurrentProcessId();
            HWND menu = nullptr;
            waitFor([&] { return stop || (menu = findTopWindow(L"#32768", me)) != nullptr; },
                    kWait);
            if (!menu) return;
            pickMenuItem(menu, 1);
            HWND box = nullptr;
            waitFor([&] { return stop || (box = findTopWindow(L"#32770", me)) != nullptr; }, kWait);
            if (!box) return;
            confirmation.caption = textOf(box);
            HWND text = GetDlgItem(box, 0xFFFF); // the box's message text
            if (text) confirmation.text = textOf(text);
            answered = true;
            PostMessageW(box, WM_COMMAND, yes ? IDYES : IDNO, 0);
        });
    }
    ~DeleteAnswerer() { finish(); }
    void finish() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

// Deletes `row` through its menu and the confirmation answered Yes or No,
// and returns the confirmation seen. Under Wine a focus change of the X
// server that the window's thread has not read yet (from a box answered the
// moment it showed) cancels a menu as it opens; the delete then returns
// without a confirmation and is asked for again, as a user would.
SeenMessageBox deleteAnswering(HWND frame, const ListRow& row, bool admin, bool yes) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        DeleteAnswerer answer(yes);
        zel::deleteReplay(frame, row, admin);
        answer.finish();
        if (answer.answered) return answer.confirmation;
    }
    ADD_FAILURE() << "no confirmation";
    return {};
}

TEST_F(ReplayTest, ANonHostUserIsToldAndGetsNoMenu) {
    signIn(studentLogin("2024001")); // 张伟; lv1 is 李娜's
    const ListRow row = liveRow("lv1");
    SeenMessageBox seen;
    std::thread reader([&] { takeMessageBox(seen, kWait); });
    zel::deleteReplay(frame_.hwnd, row, false);
    // No waitFor is needed as in playExpectingBox: the refusal is shown inside deleteReplay, so
    // the box has been answered by the time it returns.
    reader.join();
    EXPECT_EQ(seen.caption, L"直播回放");
    EXPECT_EQ(seen.text, L"仅主播本人或管理员可删除");
    EXPECT_EQ(findTopWindow(L"#32768", GetCurrentProcessId()), nullptr);
    EXPECT_TRUE(journalFor("/live/delete").empty());
}

TEST_F(ReplayTest, TheHostDeletesAfterConfirmingAndNoKeepsIt) {
    const zel::SavedAccount me = studentLogin("2024001");
    signIn(me);
    const ListRow row = liveRow("lv3"); // 张伟's own

    const SeenMessageBox asked = deleteAnswering(frame_.hwnd, row, false, false);
    EXPECT_EQ(asked.caption, L"直播回放");
    EXPECT_EQ(asked.text, L"确认删除回放「英语角第三期」？删除后不可恢复。");
    EXPECT_TRUE(journalFor("/live/delete").empty());

    deleteAnswering(frame_.hwnd, row, false, true);
    ASSERT_TRUE(waitFor([&] { return frame_.liveDone.size() == 1; }, kWait));
    EXPECT_EQ(frame_.liveDone[0].first, 0u);
    EXPECT_EQ(frame_.liveDone[0].second, "");
    std::vector<JournalEntry> sent = journalFor("/live/delete");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, "{\"id\":\"lv3\",\"token\":\"" + me.token + "\"}");
    EXPECT_EQ(zel::apiGet("/live/list").find("\"lv3\""), std::string::npos);
}

TEST_F(ReplayTest, AnAdministratorDeletesAnyReplayAndARefusalIsReported) {
    const zel::SavedAccount admin = adminLogin();
    signIn(admin);
    const ListRow row = liveRow("lv1", true);
    EXPECT_EQ(deleteAnswering(frame_.hwnd, row, true, true).caption, L"直播回放");
    ASSERT_TRUE(waitFor([&] { return frame_.liveDone.size() == 1; }, kWait));
    EXPECT_EQ(frame_.liveDone[0].first, 0u);
    std::vector<JournalEntry> sent = journalFor("/live/delete");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, "{\"id\":\"lv1\",\"adminToken\":\"" + admin.adminToken + "\"}");

    // Deleting it again: the server's refusal comes back as a failed result.
    deleteAnswering(frame_.hwnd, row, true, true);
    ASSERT_TRUE(waitFor([&] { return frame_.liveDone.size() == 2; }, kWait));
    EXPECT_EQ(frame_.liveDone[1].first, 1u);
    EXPECT_EQ(frame_.liveDone[1].second, "回放不存在");
}

} // namespace
