// The rows of the fault matrix for the requests the user makes by a command
// (a send, a record action, a download): for each command, how the window is
// made ready, the command itself, and what a failure and a late real answer
// must show. Every row of every table runs the same way (runRow):
//
//   the main window is signed in and ready (prepare), the row's fault is
//   forced on the command's endpoint, the command is given (trigger); while
//   the answer is awaited the window's thread answers within a second; a 401
//   or 403 ends the login with its notice; any other fault shows what the
//   failure shows (failed), and a late answer that was waited for shows the
//   command done (done). Where the user may move on while a slow answer is
//   awaited (leave), a 10 MB answer is held by the server until the user
//   has.
//
// A table's fixture derives from CommandRows<itself> and names its steps as
// member functions.
#pragma once

#include "fault_matrix_win.h"

#include "ui/messages.h"
#include "ui/replays/replay_win.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zeltest {

enum class Surface { Student, Admin };

template <class Self> struct Command {
    const char* name;
    const char* path; // the endpoint the fault is forced on
    Surface surface;
    unsigned resultId; // the message the command's answer reaches the window with
    void (Self::*prepare)();
    void (Self::*trigger)();
    void (Self::*failed)(); // what a failure shows, and what it must leave as it was
    void (Self::*done)();   // the real answer, taken late
    // Instead of resultId: whether the answer has shown (a command whose
    // answer posts nothing when it went through).
    bool (Self::*answered)() = nullptr;
    // The user moves on while the slow answer is awaited.
    void (Self::*leave)() = nullptr;
    // A 401 or 403 to it ends the login (an event stream's own does not).
    bool refusalEndsLogin = true;
};

template <class Self> struct CommandRow {
    const Command<Self>* command;
    const Fault* fault;
};

template <class Self> std::string commandRowName(const CommandRow<Self>& r) {
    return std::string(r.command->name) + "_" + r.fault->name;
}

// Every row of a table, or (for the test command) the faults `quick` names
// for each command: "*" for all nine.
template <class Self>
std::vector<CommandRow<Self>>
commandRows(const std::vector<Command<Self>>& table,
            const std::vector<std::pair<const char*, const char*>>& quick) {
    std::vector<CommandRow<Self>> rows;
    for (const Command<Self>& c : table)
        for (const Fault& f : kFaults) {
            bool wanted = wholeMatrix();
            for (const auto& [name, fault] : quick)
                if (std::string(name) == c.name &&
                    (std::string(fault) == "*" || std::string(fault) == f.name))
                    wanted = true;
            if (wanted) rows.push_back({&c, &f});
        }
    return rows;
}

// Whether a file whose name begins with `path` exists (the cached copy of a
// replay, or a partial copy a write of it may have left beside it).
inline bool cacheHoldsAnything(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    HANDLE found = FindFirstFileW((path + L"*").c_str(), &data);
    if (found == INVALID_HANDLE_VALUE) return false;
    FindClose(found);
    return true;
}

// Removes every file whose name begins with `path`.
inline void clearCache(const std::wstring& path) {
    const std::wstring folder = path.substr(0, path.rfind(L'\\') + 1);
    WIN32_FIND_DATAW data;
    HANDLE found = FindFirstFileW((path + L"*").c_str(), &data);
    if (found == INVALID_HANDLE_VALUE) return;
    do
        DeleteFileW((folder + data.cFileName).c_str());
    while (FindNextFileW(found, &data));
    FindClose(found);
}

inline constexpr const char* kMe = "2024001"; // 张伟, who signs in as the student

template <class Self>
class CommandRows : public MatrixFixture, public ::testing::WithParamInterface<CommandRow<Self>> {
  protected:
    const Command<Self>& command() const { return *this->GetParam().command; }
    const Fault& fault() const { return *this->GetParam().fault; }
    Self& self() { return static_cast<Self&>(*this); }

    bool slow() const { return fault().late || std::string(fault().name) == "TenMegabytes"; }
    bool leaving() const { return command().leave && slow(); }
    // Why the console says the command failed.
    std::wstring reason() const { return fault().reason; }
    // "操作失败：" and the reason, as the main window's commands say it.
    std::wstring operationFailed() const { return L"操作失败：" + reason(); }

    void runRow() {
        const Command<Self>& c = command();
        const Fault& f = fault();
        me_ = c.surface == Surface::Admin ? adminLogin() : studentLogin(kMe);
        openMainWindowAs(me_);
        if (::testing::Test::HasFatalFailure()) return;
        // What opening loads comes first, answered normally.
        const unsigned opening =
            c.surface == Surface::Admin ? zel::MsgListLoaded::id : zel::MsgChatHistory::id;
        ASSERT_TRUE(waitFor([&] { return taken(opening) > 0; }, kWait));
        (self().*c.prepare)();
        if (::testing::Test::HasFatalFailure()) return;
        settleWatched();
        forgetTaken();
        seq_ = devserverJournalSeq();
        // A 10 MB answer the user moves away from is held until the user has.
        const bool held = leaving() && !f.late;
        forceOn(c.path, f, held ? R"(,"hold":true)" : "");
        (self().*c.trigger)();
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(waitFor([&] { return !journalFor(c.path, seq_).empty(); }, kWait))
            << "the request was not made; " << windowsOnShow();
        if (leaving()) {
            (self().*c.leave)();
            // The window's thread answers while the answer is still held back.
            if (held) {
                EXPECT_TRUE(answersWithinASecond(window_))
                    << "window thread stuck while the answer is held; " << windowsOnShow();
            }
            if (held)
                devserverControl("POST", "/release", R"({"path":")" + std::string(c.path) + "\"}");
            if (::testing::Test::HasFatalFailure()) return;
        }
        if (endsLogin(f) && c.refusalEndsLogin) {
            expectLoginEnded(f);
            return;
        }
        ASSERT_TRUE(answeredWhileResponsive(
            f, [&] { return c.answered ? (self().*c.answered)() : taken(c.resultId) > 0; }))
            << "no answer reached the window; " << windowsOnShow();
        settleWatched();
        if (realAnswer_)
            (self().*c.done)();
        else
            (self().*c.failed)();
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_TRUE(answersWithinASecond(window_)) << "window thread stuck; " << windowsOnShow();
        EXPECT_FALSE(ui_->finished());
        EXPECT_FALSE(zel::authExpired.load());
        EXPECT_FALSE(zel::authBanned.load());
        // Whatever the fault, the server is still there for the next request.
        EXPECT_EQ(devserverControl("GET", "/journal?since=999999").status, 200);
    }

    // The next message box of the window's thread is a warning with this
    // caption and text; it is answered with OK.
    void expectWarning(const std::wstring& caption, const std::wstring& text) {
        const AnsweredBox box = answerBox(IDOK);
        EXPECT_EQ(box.caption, caption);
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.icon, LoadIconW(nullptr, IDI_WARNING));
    }

    // No message box opens for what has been taken so far.
    void expectNoBox() {
        settleWatched();
        expectNoMessageBox();
    }

    // ---- a replay's download (the same for the student and the administrator) ----

    // The replay in `row` is the one played; its cache starts empty.
    void useReplay(const zel::ListRow& row) {
        replayCache_ = zel::replayCacheFileOf(row);
        ASSERT_FALSE(replayCache_.empty());
        clearCache(replayCache_);
    }
    void playReplay() { this->pressRow("", "lv1", false); }
    bool replayAnswered() {
        return taken(zel::MsgReplayFailed::id) > 0 || taken(zel::MsgOpenDownloaded::id) > 0;
    }
    void playFailed() {
        expectWarning(L"直播回放", L"下载失败：网络错误");
        EXPECT_FALSE(cacheHoldsAnything(replayCache_)) << "a partial replay was left in the cache";
        EXPECT_TRUE(openedReplays().empty());
        // Nothing stays claimed: a second play downloads again, and opens.
        const int seq = devserverJournalSeq();
        this->pressRow("", "lv1", false);
        ASSERT_TRUE(waitFor([] { return openedReplays().size() == 1; }, kWait));
        EXPECT_EQ(journalFor("/live/file", seq).size(), 1u);
    }
    void playDone() {
        expectNoBox();
        ASSERT_EQ(openedReplays().size(), 1u);
        EXPECT_EQ(openedReplays()[0], replayCache_);
    }

    void TearDown() override {
        zel::setReplayOpener(nullptr);
        if (!replayCache_.empty()) clearCache(replayCache_);
        MatrixFixture::TearDown();
    }

    int seq_ = 0;
    zel::SavedAccount me_;
    std::wstring replayCache_;
};

} // namespace zeltest
