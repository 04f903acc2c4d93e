// What the rows of the fault matrix share: the nine faults the substitute
// server answers with, the watch over the window's thread (what it took from
// its queue, whether it answers a message within a second), and the fixture
// that runs the main window on a thread of its own and reads how a login
// ends.
//
// The test command runs a quick subset of every table; with ZEL_FAULT_MATRIX
// set the whole of it runs (tools/fault_matrix.sh prints it as a table).
#pragma once

#include "frame_driver_win.h"

#include "core/settings.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "net/api.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"
#include "ui/main/main_window_win.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>

namespace zeltest {

inline constexpr int kWait = kMustHappenMs;
// A reply 20 s late meets the client's 12 s receive time-out; the event
// stream, which sets none, takes the late answer.
inline constexpr int kLateWait = 60000;

// The whole matrix, or the subset of the test command.
inline bool wholeMatrix() {
    return std::getenv("ZEL_FAULT_MATRIX") != nullptr;
}

// ---- the faults -------------------------------------------------------------

// What the caller of the request receives.
enum class Reply {
    Expired, // 401: empty, and the login ends
    Banned,  // 403: empty, and the login ends with the ban notice
    Empty,   // no usable answer
    Text,    // a 200 answer with some text that is not what was asked for
};

struct Fault {
    const char* name;
    const char* rule; // fields of the forced answer after "path"
    Reply reply;
    bool whole; // a 200 answer read to its end (whatever it holds)
    bool late;
    // Why a command that met it failed, as the console says it: "网络错误"
    // for no answer (or one cut short), "服务器返回状态 500", "应答无效"
    // for a whole answer that is not the command's.
    const wchar_t* reason;
};

inline const std::array<Fault, 9> kFaults{{
    {"Status401", R"("status":401)", Reply::Expired, false, false, L""},
    {"Status403", R"("status":403)", Reply::Banned, false, false, L""},
    {"Status500", R"("status":500)", Reply::Empty, false, false, L"服务器返回状态 500"},
    {"NotJson", R"("body":"<html><body>502 Bad Gateway</body></html>")", Reply::Text, true, false,
     L"应答无效"},
    {"EmptyBody", R"("body":"")", Reply::Empty, true, false, L"应答无效"},
    {"CutShort", R"("cut":true)", Reply::Text, false, false, L"网络错误"},
    {"TenMegabytes", R"("size":10485760)", Reply::Text, true, false, L"应答无效"},
    // The real answer, late: the client's 12 s receive time-out may end the
    // exchange first (an empty answer), or the answer is taken as it is.
    {"TwentySecondsLate", R"("delay_ms":20000)", Reply::Empty, false, true, L"网络错误"},
    {"ConnectionClosed", R"("close":true)", Reply::Empty, false, false, L"网络错误"},
}};

inline const Fault& faultNamed(const char* name) {
    for (const Fault& f : kFaults)
        if (std::string(f.name) == name) return f;
    std::abort();
}

inline bool endsLogin(const Fault& f) {
    return f.reply == Reply::Expired || f.reply == Reply::Banned;
}

// The notice that ends a login refused with 401 or 403.
inline const wchar_t* loginEndNotice(const Fault& f) {
    return f.reply == Reply::Banned ? L"账号已被管理员封禁，即将返回登录窗。"
                                    : L"登录状态已过期，请重新登录。";
}

// ---- watching the window's thread ---------------------------------------------

namespace matrix {
// How many times the window's thread took each catalogue message.
inline std::array<std::atomic<int>, 256> g_taken{};

inline LRESULT CALLBACK watchQueue(int code, WPARAM removal, LPARAM lParam) {
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        if (m->message >= WM_APP && m->message < WM_APP + g_taken.size())
            ++g_taken[m->message - WM_APP];
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

inline BOOL CALLBACK describeWindow(HWND w, LPARAM out) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(w)) return TRUE;
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    *reinterpret_cast<std::string*>(out) +=
        " [" + zel::toUtf8(cls) + ": " + zel::toUtf8(textOf(w)) + "]";
    return TRUE;
}
} // namespace matrix

inline int taken(unsigned id) {
    return matrix::g_taken[id - WM_APP].load();
}
inline void forgetTaken() {
    for (auto& n : matrix::g_taken)
        n = 0;
}

// The window's thread answers a message sent with a one second time-out.
inline bool answersWithinASecond(HWND window) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result) != 0;
}

inline HWND messageBoxOnShow() {
    return findTopWindow(L"#32770", GetCurrentProcessId());
}

// The visible top-level windows of this process, for a failure's report.
inline std::string windowsOnShow() {
    std::string out = "on show:";
    EnumWindows(matrix::describeWindow, reinterpret_cast<LPARAM>(&out));
    return out;
}

// ---- the fixture --------------------------------------------------------------

// Runs the console's windows on a thread of their own, forces the row's
// fault on one endpoint and watches the thread while the answer is awaited.
class MatrixFixture : public ServerTest, public FrameDriver {
  protected:
    void TearDown() override {
        // A notice or dialog left open ends with the window it belongs to.
        SeenMessageBox box;
        while (messageBoxOnShow() && takeMessageBox(box, 1000)) {
        }
        if (dialog_ && IsWindow(dialog_)) PostMessageW(dialog_, WM_CLOSE, 0, 0);
        detachFrame();
        if (ui_ && !ui_->finished() && window_) PostMessageW(window_, WM_CLOSE, 0, 0);
        if (ui_) {
            EXPECT_TRUE(ui_->finish(kWait)) << "the window did not close";
        }
        ui_.reset();
        if (watch_) UnhookWindowsHookEx(watch_.exchange(nullptr));
        devserverUnforce();
        ServerTest::TearDown();
    }

    // The row's fault on `path`, with `extra` fields (a delay, say).
    void forceOn(const std::string& path, const Fault& fault, const std::string& extra = "") {
        devserverForce(std::string(R"({"path":")") + path + "\"," + fault.rule + extra + "}");
    }

    // Runs the main window on its own thread, counting what that thread takes
    // from its first message on: the thread hooks itself before its window
    // exists, so an answer that comes back at once is counted too.
    void runWatchedMainWindow() {
        forgetTaken();
        ui_ = std::make_unique<UiThread>([this] {
            watch_ =
                SetWindowsHookExW(WH_GETMESSAGE, matrix::watchQueue, nullptr, GetCurrentThreadId());
            zel::runMainWindow();
        });
        window_ = waitThreadWindow(L"ZelWallMain", ui_->threadId(), kWait);
    }

    // Signs `me` in as the only saved login and shows the main window.
    void openMainWindowAs(const zel::SavedAccount& me) {
        useOwnSettings(settingsJson({me}, devserverBaseUrl()));
        zel::selectAccount(0);
        zel::setThreadIdentity(zel::sessionSnapshot());
        runWatchedMainWindow();
        ASSERT_NE(window_, nullptr);
        ASSERT_NE(watch_.load(), nullptr);
        ASSERT_TRUE(attach(window_));
    }

    // Waits until the window's thread has taken every message posted so far.
    void settleWatched() { ASSERT_TRUE(settle()); }

    // Until `answered` holds: the window's thread keeps answering while the
    // server has not; false when the answer did not come in time. Sets
    // realAnswer_ when a late answer was waited for and taken.
    template <typename F> bool answeredWhileResponsive(const Fault& fault, F&& answered) {
        const auto start = std::chrono::steady_clock::now();
        const auto until = start + std::chrono::milliseconds(kLateWait);
        int checks = 0;
        while (!answered()) {
            if (std::chrono::steady_clock::now() > until) return false;
            if (IsWindow(window_)) {
                // A window that closed or is being hidden meanwhile (a login that
                // went ahead) is not stuck: on a display without a window manager
                // Wine holds the thread up to two seconds after hiding a top-level
                // window, waiting for a withdrawal no one confirms. (A destroyed
                // window is not visible either.)
                const bool answers = answersWithinASecond(window_);
                EXPECT_TRUE(answers || !IsWindowVisible(window_))
                    << "window thread stuck; " << windowsOnShow();
                ++checks;
            }
            Sleep(200);
        }
        const auto took = std::chrono::steady_clock::now() - start;
        // The server answers after 20 s; an end before 19 s is the client's time-out.
        realAnswer_ = fault.late && took >= std::chrono::seconds(19);
        if (fault.late) {
            EXPECT_GE(checks, 5) << "the late answer was not pending for long";
        }
        return true;
    }

    void expectNoMessageBox() {
        EXPECT_EQ(messageBoxOnShow(), nullptr) << "a message for a failure that shows none";
    }

    // A 401 or 403: the notice, then the main window closes and the saved
    // login is gone.
    void expectLoginEnded(const Fault& fault) {
        SeenMessageBox box;
        ASSERT_TRUE(takeMessageBox(box, kLateWait)) << "no notice";
        EXPECT_EQ(box.caption, L"提示");
        EXPECT_EQ(box.text, loginEndNotice(fault));
        ASSERT_TRUE(ui_->finish(kWait)) << "the frame stayed after the notice; " << windowsOnShow();
        EXPECT_TRUE(zel::settings().accounts.empty()) << "the ended login is still saved";
    }

    HWND window_ = nullptr; // the window whose thread is watched
    HWND dialog_ = nullptr; // a dialog the row opened, closed at the end
    std::atomic<HHOOK> watch_{nullptr};
    bool realAnswer_ = false;
};

} // namespace zeltest
