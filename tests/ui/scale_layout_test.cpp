// Every window of the console at 100, 125, 150, 175 and 200 %: nothing
// overlaps, nothing reaches past its parent, every text fits its control in
// the control's font, every owner-drawn row holds its two lines, and every
// top-level window lies wholly on the work area.
//
// The display scale is Wine's LogPixels, which a program reads when it
// starts: ScaleTable sets it for each scale in turn and runs this program
// again with ScaleLayout.EveryWindow, which opens every window at the scale
// it was started with (and is skipped when run on its own).
#include "core/settings.h"
#include "ui/posted_records.h"
#include "ui/schedule/course_rules.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"
#include "ui/admin/record_dialog_win.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_panel_win.h"
#include "ui/frame/frame_layout.h"
#include "ui/frame/frame_state_win.h"
#include "ui/layout_check_win.h"
#include "ui/lists/list_layout.h"
#include "ui/lists/list_panel_win.h"
#include "ui/login/account_dialog_win.h"
#include "ui/login/login_rules.h"
#include "ui/login/login_window_win.h"
#include "ui/main/main_window_win.h"
#include "ui/admin/model_panel_win.h"
#include "ui/messages.h"
#include "ui/post_win.h"
#include "ui/rdp/device_panel_win.h"
#include "ui/rdp/rdp_panel_win.h"
#include "ui/rooms/room_dialog_win.h"
#include "ui/schedule/course_dialog_win.h"
#include "ui/services/local_panel_win.h"
#include "ui/window_placement.h"
#include "ui/window_scale_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace zeltest;

namespace {

// Each wait in this file is bounded by this one limit, so a window that never appears or a load
// that never arrives ends as a failed check, not a hang.
constexpr int kWait = kMustHappenMs;
// In DPI, where 96 is 100 %: 120 is 96 × 1.25 and 192 is 96 × 2. ScaleTable runs each entry, and
// EveryWindow relies on that: it leaves out the main windows when a smaller entry draws them at
// the same DPI.
constexpr int kScales[] = {96, 120, 144, 168, 192};
// Carries the scale from runAtScale to the child program. When it is absent, ScaleLayout skips
// itself, so an ordinary run of all tests does not check the windows at a scale nobody set.
constexpr char kScaleVariable[] = "ZEL_SCALE_DPI";

// ---- the scale of the display ---------------------------------------------------

constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";

// LogPixels as it was, put back when the table is done.
class LogPixelsGuard {
  public:
    // A failed read leaves present_ false, and the destructor then deletes the value instead of
    // writing back the 0 that had_ started with. It has to run before the first set(), or it would
    // remember the table's own value.
    LogPixelsGuard() {
        DWORD size = sizeof had_;
        present_ = RegGetValueW(HKEY_CURRENT_USER, kDesktopKey, L"LogPixels", RRF_RT_REG_DWORD,
                                nullptr, &had_, &size) == ERROR_SUCCESS;
    }
    // Runs on the early return of a failed ASSERT as well, so a table that stops halfway still
    // puts the setting back.
    ~LogPixelsGuard() {
        if (present_)
            set(static_cast<int>(had_));
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktopKey, L"LogPixels");
    }
    // A copy would restore the setting a second time, when it is destroyed, possibly while the
    // table is still running.
    LogPixelsGuard(const LogPixelsGuard&) = delete;
    LogPixelsGuard& operator=(const LogPixelsGuard&) = delete;

    // Writes the registry only. Programs already running keep their DPI, which is why each scale
    // needs a newly started process.
    static bool set(int dpi) {
        const DWORD value = static_cast<DWORD>(dpi);
        return RegSetKeyValueW(HKEY_CURRENT_USER, kDesktopKey, L"LogPixels", REG_DWORD, &value,
                               sizeof value) == ERROR_SUCCESS;
    }

  private:
    DWORD had_ = 0;
    bool present_ = false;
};

// This program again, with one test and the scale in its environment; what
// it prints is printed here once it has ended.
DWORD runAtScale(int dpi) {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // The quotes keep a path with spaces together as one argument. The string is not const because
    // CreateProcessW may write into the command line buffer it is given.
    std::wstring command =
        L"\"" + std::wstring(exe) + L"\" --gtest_filter=ScaleLayout.EveryWindow --gtest_color=no";
    // Wine maps drive Z: to the root of the Unix file system by default, so the build directory's
    // path can follow it directly. Each scale has a log of its own: 120 DPI writes scale-120.log.
    const std::wstring logPath =
        zel::toWide("Z:" ZEL_BINARY_DIR "/scale-" + std::to_string(dpi) + ".log");
    // TRUE makes the log handle inheritable. The child can write to it only because of this
    // together with the TRUE for handle inheritance passed to CreateProcessW.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE log = CreateFileW(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The codes from 999 up tell failures of the launch from those of the tests: 999 is no log
    // file, 1000 no process, and 1001 a child whose exit code was not read. Each is non-zero, so
    // the table's comparison with 0 fails.
    if (log == INVALID_HANDLE_VALUE) return 999;
    // The child gets a copy of this process's environment, as CreateProcessW is given none of its
    // own. The variable must therefore be set before the start, and it can be removed right after
    // it.
    SetEnvironmentVariableA(kScaleVariable, std::to_string(dpi).c_str());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // Without this flag the three handles below are ignored and the child's output would not reach
    // the log.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = log;
    si.hStdError = log;
    PROCESS_INFORMATION pi{};
    const BOOL started =
        CreateProcessW(exe, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA(kScaleVariable, nullptr);
    // The child holds its own inherited handle, so closing this one does not cut off its output.
    CloseHandle(log);
    if (!started) return 1000;
    // Stays 1001 when the wait runs out. The 1002 below becomes the exit code of the ended child
    // and is not read back here.
    DWORD code = 1001;
    // Well within the limit of this test, so the scale is always put back.
    if (WaitForSingleObject(pi.hProcess, 45000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 1002);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Sharing for writing is needed because an ended child can hold its log open a moment longer:
    // TerminateProcess returns before the process is fully gone, and opening without that sharing
    // would then fail.
    HANDLE read = CreateFileW(logPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (read != INVALID_HANDLE_VALUE) {
        char buffer[4096];
        DWORD got = 0;
        // At the end of the file ReadFile succeeds with 0 bytes, so the loop has to test the count
        // as well as the result.
        while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got)
            std::fwrite(buffer, 1, got, stdout);
        std::fflush(stdout);
        CloseHandle(read);
    }
    return code;
}

// The parent half of the check. It opens no window itself: it sets the scale, starts the child and
// judges it by its exit code, which for a gtest program is 0 when no test failed.
TEST(ScaleTable, EveryWindowHoldsAtEveryScale) {
    LogPixelsGuard guard;
    for (int dpi : kScales) {
        // An ASSERT, since a child started after a failed write would run at the wrong scale. The
        // child's result below is only an EXPECT, so one bad scale does not hide the next ones.
        ASSERT_TRUE(LogPixelsGuard::set(dpi));
        EXPECT_EQ(runAtScale(dpi), 0u) << "at " << dpi << " DPI (see the output above)";
    }
}

// ---- messages a window's thread takes ---------------------------------------------

std::atomic<int> g_listsLoaded{0}, g_histories{0}, g_modelLoads{0}, g_rdpStatus{0}, g_markers{0};
// Tells settle's WM_NULL from one that anything else may post.
constexpr WPARAM kMarker = 0x5CA1;

// Runs on the watched thread as GetMessage or PeekMessage hands out a message, while the test
// reads the counters from its own thread, hence the atomics. It counts a message when it is taken,
// before it is handled, so a counter that has moved does not yet mean that the window has changed.
// Callers follow it with settle.
LRESULT CALLBACK watchQueue(int code, WPARAM removal, LPARAM lParam) {
    // PeekMessage can look at a message without removing it. Counting only removals keeps such a
    // message from being counted twice.
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        if (m->message == zel::MsgListLoaded::id) ++g_listsLoaded;
        if (m->message == zel::MsgChatHistory::id) ++g_histories;
        if (m->message == zel::MsgModelConfigLoaded::id) ++g_modelLoads;
        // Both remote desktop panels share this counter, so a caller waits in the same way
        // whichever of the two it opened.
        if (m->message == zel::MsgRdpStatusLoaded::id ||
            m->message == zel::MsgDevRdpStatusLoaded::id)
            ++g_rdpStatus;
        if (m->message == WM_NULL && m->wParam == kMarker) ++g_markers;
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

// Holds the message hook on one thread for as long as the object lives. The counters are global
// and are not reset here, so users compare with a value read earlier instead of expecting a fixed
// number.
class QueueWatch {
  public:
    // No module handle is needed, because the hook procedure and the watched thread belong to this
    // same process.
    explicit QueueWatch(DWORD thread)
        : hook_(SetWindowsHookExW(WH_GETMESSAGE, watchQueue, nullptr, thread)) {}
    ~QueueWatch() {
        if (hook_) UnhookWindowsHookEx(hook_);
    }
    QueueWatch(const QueueWatch&) = delete;
    QueueWatch& operator=(const QueueWatch&) = delete;
    bool ok() const { return hook_ != nullptr; }

  private:
    HHOOK hook_;
};

// Waits until `window`'s thread has taken every message posted so far.
bool settle(HWND window) {
    // Read before posting: the window's thread might take the marker at once, and a count read
    // afterwards would already include it and never be exceeded. Posted messages are taken in
    // order, so the marker comes after those posted earlier. A QueueWatch must be on that thread,
    // or the counter never moves and this returns false after kWait.
    const int before = g_markers.load();
    PostMessageW(window, WM_NULL, kMarker, 0);
    return waitFor([&] { return g_markers.load() > before; }, kWait);
}

// ---- what a check adds to the controls' own ----------------------------------------

// A top-level window lies wholly on the work area of its monitor.
void checkOnWorkArea(HWND root, LayoutCheck& check) {
    // Right and bottom edges are exclusive, so touching is allowed: on a work area 1920 wide
    // starting at 0, a window whose right edge is 1920 passes and one at 1921 is reported.
    RECT outer;
    GetWindowRect(root, &outer);
    const zel::Rect area = zel::workAreaOf(root);
    if (outer.left < area.x || outer.top < area.y || outer.right > area.x + area.width ||
        outer.bottom > area.y + area.height)
        check.add(describe(root) + " " + rectText(outer) + " is not wholly on the work area (" +
                  std::to_string(area.width) + "x" + std::to_string(area.height) + ")");
}

// The ink of a text a view draws with DrawText into `box` (client
// coordinates), unclipped.
RECT inkIn(HFONT font, const std::wstring& text, UINT format, const zel::Rect& box) {
    // inkBox measures from the box's own corner, so the result is moved by the box's position: ink
    // from 2 to 50 in a box at x = 16 becomes 18 to 66.
    const RECT ink = inkBox(font, text, format, box.width, box.height);
    // A text without ink becomes an empty rectangle at the box's corner, which passes inside()
    // whenever that corner lies in the area asked about.
    if (ink.right <= ink.left) return RECT{box.x, box.y, box.x, box.y};
    return RECT{ink.left + box.x, ink.top + box.y, ink.right + box.x, ink.bottom + box.y};
}

bool inside(const RECT& ink, const zel::Rect& r) {
    return ink.left >= r.x && ink.top >= r.y && ink.right <= r.x + r.width &&
           ink.bottom <= r.y + r.height;
}

// DT_NOPREFIX makes an ampersand in a name count as a character. Otherwise DrawText would swallow
// it and underline the next letter, and the measured ink would differ.
constexpr UINT kLine = DT_LEFT | DT_SINGLELINE | DT_NOPREFIX;

// The navigation: the profile band's two lines and every entry's title and
// subtitle fit their bands, one above the other, and every entry is inside
// the panel.
void checkNavigation(HWND frame, LayoutCheck& check) {
    // Missing parts are added as a problem and end the check, so the remaining windows are still
    // looked at.
    HWND nav = FindWindowExW(frame, nullptr, L"ZelWallNav", nullptr);
    const zel::FrameState* f = zel::frameStateOf(frame);
    if (!nav || !f) {
        check.add("no navigation");
        return;
    }
    const zel::Scale s = zel::windowScale(nav);
    RECT rc;
    GetClientRect(nav, &rc);
    // A generous width and height for measuring, so that a text too large for its band shows its
    // full extent and is caught by the comparison with the band. The offsets given with it are
    // written out here, not asked of the panel, so they must follow any change in where the panel
    // draws its lines.
    const int big = s(400);
    const zel::Session me = zel::sessionSnapshot();
    const zel::Rect profile{0, 0, rc.right, zel::navigationProfileHeight(s)};
    const RECT name =
        inkIn(zel::titleFont(nav), zel::toWide(me.name), kLine, {s(16), s(16), big, big});
    const RECT sid = inkIn(zel::smallFont(nav), L"账号：" + zel::toWide(me.sid), kLine,
                           {s(16), s(46), big, big});
    // The first line may touch the second but not reach into it: a name ending at 40 over a number
    // starting at 40 passes, one ending at 41 does not.
    if (!inside(name, profile) || !inside(sid, profile) || name.bottom > sid.top)
        check.add("the profile band's lines do not fit it");
    for (std::size_t i = 0; i < f->sections.size(); ++i) {
        const zel::Rect band = zel::navigationEntry(i, rc.right, s);
        const std::string entry =
            "navigation entry " + std::to_string(i) + " (" + f->sections[i].title + ")";
        if (band.y + band.height > rc.bottom)
            check.add(entry + " ends at " + std::to_string(band.y + band.height) +
                      ", below the panel's " + std::to_string(rc.bottom));
        const RECT title = inkIn(zel::bodyFont(nav), zel::toWide(f->sections[i].title), kLine,
                                 {s(20), band.y + s(9), big, big});
        if (!inside(title, band)) check.add(entry + ": its title is not inside its band");
        // With no subtitle there is nothing for the title to run into, and the title's own check
        // is already done.
        if (f->sections[i].subtitle.empty()) continue;
        const RECT sub = inkIn(zel::smallFont(nav), zel::toWide(f->sections[i].subtitle), kLine,
                               {s(20), band.y + s(31), big, big});
        if (!inside(sub, band)) check.add(entry + ": its subtitle is not inside its band");
        if (title.bottom > sub.top) check.add(entry + ": its title runs into its subtitle");
    }
}

// The list panel's cards: each holds its two lines and ends before the next;
// the header button ends above the first card.
void checkListCards(HWND list, LayoutCheck& check) {
    // Rebuilds a layout from the panel's current size, DPI, row count and scroll offset, then
    // compares the measured ink with the places that layout gives. A window without list rows to
    // offer is passed over.
    const std::vector<zel::ListRow>* rows = zel::listPanelRows(list);
    if (!rows) return;
    RECT rc;
    GetClientRect(list, &rc);
    zel::ListLayout l;
    zel::listSetView(l, rc.right, rc.bottom, zel::windowDpi(list));
    zel::listSetRowCount(l, rows->size());
    zel::scrollTo(l.scroll, zel::listPanelScrollOffset(list));
    HWND button = GetDlgItem(list, zel::kListHeaderButtonId);
    if (button && IsWindowVisible(button) && !rows->empty()) {
        const RECT b = rectInParent(button);
        const zel::Rect first = zel::listCardGeometry(l, 0).card;
        // Adding the scroll offset gives the card's place before scrolling. With an offset of 30,
        // a card now at 20 counts as being at 50, so a list scrolled under its button is not
        // reported.
        if (b.bottom > first.y + l.scroll.offset)
            check.add("the header button reaches into the first card");
    }
    // With the ellipsis a line too long for its place is shortened to that width, so long text
    // alone is no problem; what is left to find is mainly a line too tall.
    const UINT format = kLine | DT_END_ELLIPSIS;
    const zel::ListVisibleRange shown = zel::listVisibleRange(l);
    // The range is half open, last not included, and covers only the cards in view.
    for (std::size_t i = shown.first; i < shown.last; ++i) {
        const zel::ListCardGeometry g = zel::listCardGeometry(l, i);
        const std::string card = "card " + std::to_string(i);
        const RECT one = inkIn(zel::bodyFont(list), (*rows)[i].line1, format, g.line1);
        const RECT two = inkIn(zel::smallFont(list), (*rows)[i].line2, format, g.line2);
        if (!inside(one, g.line1) || !inside(two, g.line2))
            check.add(card + ": a line's text does not fit its place");
        if (!inside(one, g.card) || !inside(two, g.card) || one.bottom > two.top)
            check.add(card + ": its lines do not fit the card one above the other");
        // The last row has no next card. The neighbour may lie outside the visible range, which
        // does not matter as its place is computed from its index.
        if (i + 1 < rows->size() &&
            g.card.y + g.card.height > zel::listCardGeometry(l, i + 1).card.y)
            check.add(card + " runs into the next one");
    }
}

// The chat history: each message's sender line, bubble and time line hold
// their texts and end before the next message begins.
void checkChat(HWND chat, LayoutCheck& check) {
    // Works like the list check, but the height of a bubble depends on how its text wraps, so the
    // layout needs a function that measures text in the panel's font.
    const std::vector<zel::ChatMessage>* messages = zel::chatPanelMessages(chat);
    if (!messages) return;
    RECT rc;
    GetClientRect(chat, &rc);
    // A memory DC is enough, because DT_CALCRECT only computes the rectangle and draws nothing.
    HDC measureDc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(measureDc, zel::bodyFont(chat));
    zel::ChatListLayout l;
    // The function holds the DC's handle, so it may be called only until DeleteDC below. The
    // geometry read later comes from the finished layout and is not given it.
    const zel::MeasureText measure = [measureDc](std::wstring_view text, int wrap) {
        RECT r{0, 0, wrap, 0};
        DrawTextW(measureDc, text.data(), static_cast<int>(text.size()), &r,
                  DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_CALCRECT);
        // DrawText can widen the rectangle beyond the width it was given, for one very wide
        // character for example. The limit keeps the reported width within wrap.
        return zel::TextExtent{std::min<int>(r.right - r.left, wrap), r.bottom - r.top};
    };
    const int dpi = zel::windowDpi(chat);
    zel::chatLayoutSetView(l, *messages, rc.right, rc.bottom, dpi,
                           GetSystemMetricsForDpi(SM_CXVSCROLL, static_cast<UINT>(dpi)), measure);
    // The DC gets its original font back before it is deleted, so the panel's font is not left
    // selected in it.
    SelectObject(measureDc, old);
    DeleteDC(measureDc);
    for (std::size_t i = 0; i < messages->size(); ++i) {
        const zel::ChatMessage& m = (*messages)[i];
        const zel::ChatItemGeometry g = zel::chatItemGeometry(l, m, i);
        const std::string item = "message " + std::to_string(i);
        const RECT time = inkIn(zel::smallFont(chat), m.timeText, kLine, g.time);
        if (!inside(time, g.time)) check.add(item + ": its time does not fit its line");
        // Not every message has a sender line; without one there is no header rectangle worth
        // checking.
        if (g.hasHeader) {
            const RECT header = inkIn(zel::smallFont(chat), zel::chatHeaderLine(m),
                                      kLine | DT_END_ELLIPSIS, g.header);
            if (!inside(header, g.header)) check.add(item + ": its sender line does not fit");
            if (g.header.y + g.header.height > g.bubble.y)
                check.add(item + ": its sender line runs into the bubble");
        }
        if (g.bubble.y + g.bubble.height > g.time.y)
            check.add(item + ": its bubble runs into its time line");
        if (i + 1 < messages->size()) {
            const zel::ChatItemGeometry next = zel::chatItemGeometry(l, (*messages)[i + 1], i + 1);
            // The next message starts with its sender line when it has one and with its bubble
            // otherwise. Comparing with the bubble alone would miss a time line that runs into the
            // sender line.
            const int nextTop = next.hasHeader ? next.header.y : next.bubble.y;
            if (g.time.y + g.time.height > nextTop) check.add(item + " runs into the next one");
        }
    }
}

// ---- the windows ---------------------------------------------------------------------

// A plain top-level window of the content area's size: the main window's
// client area less the navigation and the header at this scale, for the
// views the main window shows.
LRESULT CALLBACK hostProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Ends the message loop in checkHosted, and so its thread: WM_CLOSE goes to DefWindowProcW,
    // which destroys the window, and that brings this message.
    if (m == WM_DESTROY) PostQuitMessage(0);
    if (zel::releaseUndelivered(m, lp)) return 0;
    return DefWindowProcW(w, m, wp, lp);
}

// Adjusting an empty rectangle leaves just the frame, with negative left and top, so right minus
// left is the width of both borders together. A frame of 16 by 39 at 96 DPI would leave a client
// area of 984 by 641, from which frameLayout takes the content part.
zel::Rect contentArea(int dpi) {
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, static_cast<UINT>(dpi));
    const zel::Scale s{dpi};
    const int clientW = s(1000) - (frame.right - frame.left);
    const int clientH = s(680) - (frame.bottom - frame.top);
    return zel::frameLayout(clientW, clientH, s).content;
}

// Opens windows on threads of their own and gathers what is wrong with them in problems_. The
// checks only add to that list, so a test visits all its windows and has to look at the list
// itself at the end.
class WindowsAtAScale : public ServerTest {
  protected:
    std::string at(const std::string& what) const {
        return what + " at " + std::to_string(dpi_) + " DPI";
    }
    void report(const std::vector<std::string>& found) {
        problems_.insert(problems_.end(), found.begin(), found.end());
    }
    // Joins three sources into one list: the general control checks, the work area, and whatever
    // `more` adds for texts that a view draws itself.
    void checkWindow(HWND root, const std::string& what,
                     const std::function<void(LayoutCheck&)>& more = {}) {
        LayoutCheck check{at(what), layoutProblems(root, at(what))};
        checkOnWorkArea(root, check);
        if (more) more(check);
        report(check.problems);
    }

    // A dialog run by `run` over an owner on a thread of its own, handed to
    // `body` once `ready` holds, then closed.
    void withDialog(const wchar_t* cls, const std::string& what,
                    const std::function<void(HWND owner)>& run,
                    const std::function<bool(HWND)>& ready, const std::function<void(HWND)>& body) {
        // The dialog call blocks until the dialog closes, so it gets its own thread, while `body`
        // runs on the test's thread and reaches the dialog through messages. The owner is
        // destroyed only after the call has returned.
        UiThread ui([run] {
            HWND owner = makeOwnerWindow(60, 40, 900, 640);
            run(owner);
            DestroyWindow(owner);
        });
        HWND dialog = waitThreadWindow(cls, ui.threadId(), kWait);
        // Leaves this helper only, not the test that called it, so the dialogs after this one are
        // still tried.
        ASSERT_NE(dialog, nullptr) << what;
        // An empty function means there is nothing to wait for. When the wait fails, the dialog is
        // still checked and closed.
        if (ready) {
            EXPECT_TRUE(waitFor([&] { return ready(dialog); }, kWait)) << what;
        }
        body(dialog);
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        EXPECT_TRUE(ui.finish(kWait)) << what;
    }
    void checkDialog(const wchar_t* cls, const std::string& what,
                     const std::function<void(HWND owner)>& run,
                     const std::function<bool(HWND)>& ready = {}) {
        withDialog(cls, what, run, ready, [&](HWND dialog) { checkWindow(dialog, what); });
    }

    // A view made by `make` in a host of the content area's size, checked
    // once `loaded` holds, then closed.
    void checkHosted(const std::string& what, const std::function<HWND(HWND host)>& make,
                     std::atomic<int>* loads = nullptr,
                     const std::function<void(HWND, LayoutCheck&)>& more = {}) {
        // Registering the same class name again fails, so the static keeps the result of the one
        // registration for each later call.
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = hostProc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"ZelTestContentHost";
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        const zel::Rect area = contentArea(dpi_);
        // Set on the window's thread and read on the test's. They are declared before `ui`, which
        // refers to them, so `ui` is destroyed first.
        std::atomic<HWND> host{nullptr}, view{nullptr};
        // Read before the thread starts, so a load that finishes very quickly still counts as new.
        const int before = loads ? loads->load() : 0;
        UiThread ui([&] {
            QueueWatch watch(GetCurrentThreadId()); // before the view starts loading
            HWND h = CreateWindowExW(0, L"ZelTestContentHost", L"host", WS_POPUP | WS_VISIBLE, 0, 0,
                                     area.width, area.height, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
            HWND v = make(h);
            if (v) placeWindowForTest(v, area.width, area.height);
            // Stored before `host`, because the test waits for `host` alone: once that is set,
            // `view` already has its final value, null included.
            view = v;
            host = h;
            MSG msg;
            // GetMessageW returns 0 for WM_QUIT and -1 for an error; the comparison ends the loop
            // on both.
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                zel::dispatchOrRelease(msg);
            }
        });
        ASSERT_TRUE(waitFor([&] { return host.load() != nullptr; }, kWait)) << what;
        {
            ASSERT_NE(view.load(), nullptr) << what;
            if (loads) {
                EXPECT_TRUE(waitFor([&] { return loads->load() > before; }, kWait)) << what;
            }
            // The load counter moves when the message is taken, so this waits until its handler
            // has finished too and the view shows what was loaded.
            EXPECT_TRUE(settle(host));
        }
        LayoutCheck check{at(what), layoutProblems(host, at(what))};
        if (more) more(view, check);
        report(check.problems);
        PostMessageW(host, WM_CLOSE, 0, 0);
        EXPECT_TRUE(ui.finish(kWait)) << what;
    }

    // The host does not lay out its children, so the view is given the full content size by hand.
    static void placeWindowForTest(HWND view, int width, int height) {
        MoveWindow(view, 0, 0, width, height, TRUE);
        ShowWindow(view, SW_SHOW);
    }

    // The main window of the login in the settings, each section in turn
    // (not the account entry, which is a dialog checked on its own).
    void checkMainWindow(const std::string& who, int sections) {
        // Goes through the sections by real clicks in the navigation. For each one it notes the
        // counters, clicks, waits for the data that section loads, lets the thread finish handling
        // it, and only then measures.
        g_markers = 0;
        UiThread ui([] { zel::runMainWindow(); });
        HWND frame = waitThreadWindow(L"ZelWallMain", ui.threadId(), kWait);
        ASSERT_NE(frame, nullptr);
        {
            // This watch is set from the test's thread once the frame exists, as the thread's id
            // is needed first. Its block ends before WM_CLOSE is posted, so the hook is removed
            // while the window's thread still runs.
            QueueWatch watch(ui.threadId());
            ASSERT_TRUE(watch.ok());
            HWND nav = FindWindowExW(frame, nullptr, L"ZelWallNav", nullptr);
            const zel::Scale s = zel::windowScale(frame);
            for (int i = 0; i < sections; ++i) {
                // Noted before the click, or an answer that arrives at once would already be
                // included and the wait below would run out.
                const int lists = g_listsLoaded.load(), histories = g_histories.load(),
                          models = g_modelLoads.load(), rdp = g_rdpStatus.load();
                // The middle of entry i.
                const zel::Rect band = zel::navigationEntry(static_cast<std::size_t>(i), 100, s);
                // Only the vertical place of the band is used, so the width of 100 passed above
                // has no effect. A band at 90 with a height of 60 is clicked at 120.
                const int y = band.y + band.height / 2;
                SendMessageW(nav, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(s(20), y));
                SendMessageW(nav, WM_LBUTTONUP, 0, MAKELPARAM(s(20), y));
                // The two mouse messages are sent and so already handled; this waits for whatever
                // they posted before the current section is read.
                ASSERT_TRUE(settle(frame));
                const zel::FrameState* f = zel::frameStateOf(frame);
                ASSERT_NE(f, nullptr);
                // A copy, so the wait and the labels below keep to this section's name whatever
                // the frame does meanwhile.
                const std::string id = f->currentId;
                // What the section loads has arrived.
                EXPECT_TRUE(waitFor(
                    [&] {
                        if (id == "group") return g_histories.load() > histories;
                        if (id == "model") return g_modelLoads.load() > models;
                        if (id == "rdp") return g_rdpStatus.load() > rdp;
                        // No counter is watched for this section, so it goes straight on to the
                        // check. A section not named here is expected to load a list.
                        if (id == "local") return true;
                        return g_listsLoaded.load() > lists;
                    },
                    kWait))
                    << id;
                ASSERT_TRUE(settle(frame));
                checkWindow(frame, who + " main window, section " + id, [&](LayoutCheck& check) {
                    checkNavigation(frame, check);
                    // A panel can exist while another section is shown, so only a visible one is
                    // measured.
                    if (HWND list = zel::listPanelOf(*f); list && IsWindowVisible(list))
                        checkListCards(list, check);
                    if (HWND chat = zel::chatPanelOf(*f); chat && IsWindowVisible(chat))
                        checkChat(chat, check);
                });
            }
        }
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_TRUE(ui.finish(kWait));
    }

    int dpi_ = 96;
    std::vector<std::string> problems_;
};

class ScaleLayout : public WindowsAtAScale {
  protected:
    // The skip comes before the base SetUp, which is then not run at all in an ordinary run. When
    // the variable is there, dpi_ is set first and serves as the label and as the scale of the
    // hosted views.
    void SetUp() override {
        const char* asked = std::getenv(kScaleVariable);
        if (!asked) GTEST_SKIP() << "runs inside ScaleTable.EveryWindowHoldsAtEveryScale";
        dpi_ = std::atoi(asked);
        WindowsAtAScale::SetUp();
    }
};

// Runs in the child started by runAtScale. It takes the login window, then the dialogs, the single
// views and the main windows, signing in as the student or the administrator before the windows
// that are opened for each.
TEST_F(ScaleLayout, EveryWindow) {
    // If the setting did not take, each later check would pass or fail at a scale other than the
    // one it names, so the test stops here.
    ASSERT_EQ(static_cast<int>(GetDpiForSystem()), dpi_) << "the display did not take the scale";
    const zel::SavedAccount student = studentLogin("2024001");
    const zel::SavedAccount other = studentLogin("2024002"); // online, for the contacts
    const zel::SavedAccount admin = adminLogin();

    // The login window with saved logins, then its form with a message.
    useOwnSettings(settingsJson({student, admin}, devserverBaseUrl()));
    {
        UiThread ui([] { zel::runLoginWindow(); });
        HWND login = waitThreadWindow(L"ZelWallLogin", ui.threadId(), kWait);
        ASSERT_NE(login, nullptr);
        checkWindow(login, "login window, saved logins");
        pressButton(login, zel::kLoginOtherButton);
        pressButton(login, zel::kLoginAdminCheck);
        pressButton(login, zel::kLoginSubmitButton); // empty fields: a message
        // Makes sure the empty form really produced its message, since the check that follows is
        // meant to measure the form with that text in it.
        EXPECT_FALSE(controlText(login, zel::kLoginStatus).empty());
        checkWindow(login, "login window, form");
        PostMessageW(login, WM_CLOSE, 0, 0);
        EXPECT_TRUE(ui.finish(kWait));
    }

    // The dialogs.
    signIn(student);
    // The wait for a first list entry keeps the dialog from being measured while its list is still
    // empty.
    checkDialog(
        L"ZelAccDlg", "devices dialog",
        [](HWND owner) { zel::showAccountDialog(owner, zel::AccMode::Devices); },
        [](HWND d) { return SendMessageW(GetDlgItem(d, zel::kAccList), LB_GETCOUNT, 0, 0) > 0; });
    checkDialog(L"ZelAccDlg", "password dialog",
                [](HWND owner) { zel::showAccountDialog(owner, zel::AccMode::Password); });
    checkDialog(L"ZelCourseDlg", "course dialog",
                [](HWND owner) { zel::runCourseDialog(owner, zel::Course{}); });
    // The dialog threads below use this vector by reference. It outlives them because checkDialog
    // waits for the thread to finish before it returns.
    std::vector<zel::Candidate> candidates;
    for (const char* name : {"王芳", "李娜", "刘洋", "陈静", "杨磊", "赵敏", "黄强"})
        candidates.push_back(zel::Candidate{name, "计算机科学与技术"});
    checkDialog(L"ZelRoomDlg", "room dialog",
                [&](HWND owner) { zel::runRoomDialog(owner, candidates, false); });
    checkDialog(L"ZelRoomDlg", "invitation dialog",
                [&](HWND owner) { zel::runRoomDialog(owner, candidates, true); });
    signIn(admin);
    checkDialog(
        L"ZelAccDlg", "accounts dialog",
        [](HWND owner) { zel::showAccountDialog(owner, zel::AccMode::Accounts); },
        [](HWND d) { return SendMessageW(GetDlgItem(d, zel::kAccList), LB_GETCOUNT, 0, 0) > 0; });
    checkDialog(L"ZelRosterDlg", "student dialog",
                [](HWND owner) { zel::runStudentDialog(owner, false, std::nullopt); });
    checkDialog(L"ZelCanteenDlg", "canteen dialog",
                [](HWND owner) { zel::runCanteenDialog(owner, false, std::nullopt); });
    checkDialog(L"ZelComputeDlg", "compute machine dialog",
                [](HWND owner) { zel::runComputeDialog(owner, false, std::nullopt); });

    // The views of the content area, at this scale.
    checkHosted(
        "model panel", [](HWND host) { return zel::createModelPanel(host); }, &g_modelLoads);
    checkHosted("local services panel", [](HWND host) { return zel::svc::createLocalPanel(host); });
    checkHosted(
        "list panel",
        [](HWND host) {
            // The rows are set directly and nothing is loaded, which is why no counter is passed
            // for this view.
            HWND list = zel::createListPanel(host);
            zel::setListButton(list, L"新建账号", true);
            std::vector<zel::ListRow> rows;
            for (int i = 0; i < 12; ++i)
                rows.push_back({"gpu-" + std::to_string(i),
                                L"gpu-0" + std::to_wstring(i) + L" · 图书馆 4090 主机",
                                L"10.20.1.8:8081 · 在线 · 负载 12%", ""});
            zel::setListRows(list, std::move(rows));
            return list;
        },
        nullptr, [](HWND list, LayoutCheck& check) { checkListCards(list, check); });
    {
        // The test server is told about the device before the panel is made, so the panel finds it
        // online when it asks for its status.
        const ControlReply r = devserverControl(
            "POST", "/rdp",
            R"({"deviceId":"lab-3","agentOnline":true,"listed":"实验室 3 号机","width":320,"height":180,"fps":15,"frames":1})");
        EXPECT_EQ(r.status, 200) << r.body;
        checkHosted(
            "device remote desktop",
            [](HWND host) {
                return zel::devrdp::createDevicePanel(host, "lab-3", L"实验室 3 号机");
            },
            &g_rdpStatus);
    }
    signIn(student);
    checkHosted(
        "chat panel",
        [](HWND host) {
            HWND chat = zel::createChatPanel(host);
            zel::openGroup(chat);
            return chat;
        },
        &g_histories, [](HWND chat, LayoutCheck& check) { checkChat(chat, check); });
    // Static, so the lambda below can fill it without capturing it. It is emptied once checkHosted
    // has closed the window, not at the program's end.
    static std::unique_ptr<zel::ContentView> rdpView; // lives while its window does
    checkHosted(
        "remote desktop panel",
        [](HWND host) {
            rdpView = zel::makeRdpView(host);
            return rdpView ? rdpView->window() : nullptr;
        },
        &g_rdpStatus);
    rdpView.reset();

    // The main windows, each section: at this scale unless the display is too
    // small for it, and then at the largest that fits, which an earlier scale
    // of the table may have checked already.
    RECT workArea;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    // Gives the DPI the main window is really drawn at. At 192 DPI its 1000 by 680 design would
    // need 2000 by 1360, so on a work area of 1920 by 1080 the result is smaller than 192.
    auto frameDpi = [&](int dpi) {
        return zel::fittingDpi(dpi, zel::WindowDesign{1000, 680, 0, 0},
                               workArea.right - workArea.left, workArea.bottom - workArea.top);
    };
    // On that 1920 by 1080 area 168 DPI is too large as well, needing 1750 by 1190. Both scales
    // then come down to the same DPI, and the run at 192 leaves the main windows to the run at
    // 168.
    bool checkedBefore = false;
    for (int earlier : kScales)
        if (earlier < dpi_ && frameDpi(earlier) == frameDpi(dpi_)) checkedBefore = true;
    if (checkedBefore) {
        std::printf("the main windows at %d DPI are drawn at %d DPI, checked at a smaller scale\n",
                    dpi_, frameDpi(dpi_));
    } else {
        useOwnSettings(settingsJson({student}, devserverBaseUrl()));
        // The settings written just before hold a single login, so index 0 is that one. The main
        // window reads the selected login when it starts, so this has to come first.
        zel::selectAccount(0);
        // The number of navigation entries to click, counted from the top and without the account
        // entry. A section added to the navigation is not visited until this number grows.
        checkMainWindow("student", 7);
        useOwnSettings(settingsJson({admin}, devserverBaseUrl()));
        zel::selectAccount(0);
        checkMainWindow("administrator", 6);
    }
    (void)other;

    // One failure lists all the problems together, so a run shows the whole state of this scale
    // and not just its first bad window.
    std::string all;
    for (const std::string& p : problems_)
        all += "\n  " + p;
    EXPECT_TRUE(problems_.empty()) << problems_.size() << " problems:" << all;
}

// ---- following a change of DPI -------------------------------------------------------

// What a top-level window is designed at: its outer size, or its client area.
struct Design {
    // In design units at 96 DPI. With clientSize the frame is added at each new DPI, as it does
    // not grow exactly in step with the content; without it the numbers already include the frame.
    int width = 0, height = 0;
    bool clientSize = false;
};

// The windows inside `root` that use one of its three fonts, and which.
std::vector<std::pair<HWND, zel::FontRole>> fontUsers(HWND root) {
    // Called once, before the first change of DPI, and the pairs are kept. A control that stays on
    // its old font is then noticed, which a new search by current font would miss.
    std::vector<std::pair<HWND, zel::FontRole>> users;
    std::vector<HWND> all;
    // A std::function, because a lambda cannot call itself by name. It goes down through nested
    // children, so controls inside a panel are found too.
    std::function<void(HWND)> collect = [&](HWND parent) {
        for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            all.push_back(c);
            collect(c);
        }
    };
    collect(root);
    for (HWND w : all) {
        const HFONT used = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
        // Compares handles, not font properties. A window that answers null uses the system font
        // and is left out.
        for (zel::FontRole role : {zel::FontRole::Body, zel::FontRole::Small, zel::FontRole::Title})
            if (used && used == zel::windowFont(root, role)) users.emplace_back(w, role);
    }
    return users;
}

// Uses the same collecting base, but changes the scale of live windows by message, so it needs
// neither the registry nor a second process.
class ScaleChange : public WindowsAtAScale {
  protected:
    // Ten changes of DPI as Windows sends them when the window moves between
    // monitors of different scales (WM_DPICHANGED with the new DPI and the
    // window's rectangle scaled to it). After each: the window is drawn at
    // the new DPI (or the largest at which its design fits the work area),
    // took the suggested rectangle (or its design's size when that does not
    // fit), every control has the new font of its role at the new size and
    // the old fonts are gone, and the layout holds; over the ten, no font and
    // no GDI object is left behind.
    void followTenChanges(HWND root, const Design& design, const std::string& what,
                          const std::function<void(LayoutCheck&)>& more = {}) {
        const std::vector<std::pair<HWND, zel::FontRole>> users = fontUsers(root);
        // With an empty list the font checks below would pass without having looked at anything.
        ASSERT_FALSE(users.empty()) << what;
        const DWORD style = static_cast<DWORD>(GetWindowLongW(root, GWL_STYLE));
        const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(root, GWL_EXSTYLE));
        const zel::Rect area = zel::workAreaOf(root);
        int current = zel::monitorDpi(root);
        int fontsAfterFirst = 0;
        DWORD gdiAfterFirst = 0;
        // Goes up and down, skips steps and returns to earlier scales, and no value follows
        // itself, so each entry is a real change.
        const int changes[] = {120, 144, 96, 192, 168, 144, 120, 96, 144, 96};
        for (std::size_t n = 0; n < std::size(changes); ++n) {
            const int dpi = changes[n];
            const std::string step =
                what + ", change " + std::to_string(n + 1) + " to " + std::to_string(dpi) + " DPI";
            RECT was;
            GetWindowRect(root, &was);
            // Keeps the corner and scales the size: 1000 wide going from 96 to 120 becomes 1250.
            // The divisor is the monitor's last DPI, not the one the window was drawn at, since
            // that is how Windows would suggest it.
            RECT suggested{was.left, was.top, was.left + MulDiv(was.right - was.left, dpi, current),
                           was.top + MulDiv(was.bottom - was.top, dpi, current)};
            const int drawnBefore = zel::windowDpi(root), monitorBefore = zel::monitorDpi(root);
            // Noted before the message, as afterwards the window only gives its new fonts.
            HFONT old[3];
            for (int r = 0; r < 3; ++r)
                old[r] = zel::windowFont(root, static_cast<zel::FontRole>(r));
            // Sent, not posted: when it returns the window has handled the change, and the local
            // rectangle it points to is still alive. Both halves of wParam carry the DPI, for x
            // and for y.
            SendMessageW(root, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                         reinterpret_cast<LPARAM>(&suggested));
            current = dpi;

            zel::WindowDesign fit{design.width, design.height, 0, 0};
            // Only the design of the content is scaled. The frame is asked of the system for the
            // window's own styles at the new DPI and handed over separately.
            if (design.clientSize) {
                RECT frame{0, 0, 0, 0};
                AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi));
                fit.frameWidth = frame.right - frame.left;
                fit.frameHeight = frame.bottom - frame.top;
            }
            const int drawn = zel::fittingDpi(dpi, fit, area.width, area.height);
            EXPECT_EQ(zel::monitorDpi(root), dpi) << step;
            EXPECT_EQ(zel::windowDpi(root), drawn) << step;
            // Its new size: its design's at the new scale (a dialog), the one
            // suggested (a window drawn at its monitor's DPI before and after),
            // or its own grown as the scale it is drawn at grew.
            zel::Rect expected{suggested.left, suggested.top, suggested.right - suggested.left,
                               suggested.bottom - suggested.top};
            // Without a sizing border the user cannot have changed the size, so it must come from
            // the design again, free of rounding carried over from earlier changes.
            if (!(style & WS_THICKFRAME)) {
                const zel::Rect designed = zel::designFrame(fit, drawn);
                expected.width = designed.width;
                expected.height = designed.height;
            } else if (drawnBefore != monitorBefore || drawn != dpi) {
                // Example: a window 1000 wide, drawn at 96, moves to a 192 DPI monitor where only
                // 144 fits. It is expected at 1500, not at the suggested 2000.
                expected.width = MulDiv(was.right - was.left, drawn, drawnBefore);
                expected.height = MulDiv(was.bottom - was.top, drawn, drawnBefore);
            }
            // Comes after the size is settled, since whether the window has to be moved to stay on
            // the work area depends on it.
            expected = zel::placeWithin(expected, area);
            RECT now;
            GetWindowRect(root, &now);
            EXPECT_EQ(now.right - now.left, expected.width) << step;
            EXPECT_EQ(now.bottom - now.top, expected.height) << step;
            EXPECT_EQ(now.left, expected.x) << step;
            EXPECT_EQ(now.top, expected.y) << step;
            for (const auto& [w, role] : users) {
                const HFONT font = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
                EXPECT_EQ(font, zel::windowFont(root, role)) << step << ": " << describe(w);
                LOGFONTW lf{};
                GetObjectW(font, sizeof lf, &lf);
                // A negative lfHeight gives the height of the characters without internal leading,
                // a positive one that of the whole cell, so the sign is part of what is checked.
                EXPECT_EQ(lf.lfHeight, -zel::Scale{drawn}(zel::fontHeight(role)))
                    << step << ": " << describe(w);
            }
            for (int r = 0; r < 3; ++r) {
                // A handle equal to a current font says nothing about the old one: the font may
                // have been kept, or the system may have given the freed handle to a new font.
                // Only handles no longer in use are tested, and GetObjectType returns 0 for a
                // deleted object.
                const bool reused = old[r] == zel::windowFont(root, zel::FontRole::Body) ||
                                    old[r] == zel::windowFont(root, zel::FontRole::Small) ||
                                    old[r] == zel::windowFont(root, zel::FontRole::Title);
                if (!reused) {
                    EXPECT_EQ(GetObjectType(old[r]), 0u) << step << ": an old font lives";
                }
            }
            LayoutCheck check{step, layoutProblems(root, step)};
            checkOnWorkArea(root, check);
            if (more) more(check);
            report(check.problems);
            // The baseline is taken after the first change, so objects made once on the first
            // change do not count as left behind. The nine later changes must bring the totals
            // back to it.
            if (n == 0) {
                fontsAfterFirst = zel::liveScaleFonts();
                gdiAfterFirst = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
            }
        }
        EXPECT_EQ(zel::liveScaleFonts(), fontsAfterFirst) << what << ": fonts left behind";
        // Where the system counts GDI objects (Wine does not): none left behind.
        if (gdiAfterFirst) {
            EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdiAfterFirst)
                << what << ": GDI objects left behind";
        }
    }

    // To be called at the end of the test: followTenChanges reports sizes and fonts at once but
    // only stores the layout problems.
    void expectNoProblems() {
        std::string all;
        for (const std::string& p : problems_)
            all += "\n  " + p;
        EXPECT_TRUE(problems_.empty()) << problems_.size() << " problems:" << all;
    }
};

// Leaves the display's own scale alone; each window is told of its new DPI by message. Sizes given
// below repeat the design of each window and must change with it.
TEST_F(ScaleChange, EveryTopLevelWindowFollowsTenChangesOfDpi) {
    const zel::SavedAccount student = studentLogin("2024001");
    const zel::SavedAccount admin = adminLogin();

    useOwnSettings(settingsJson({student, admin}, devserverBaseUrl()));
    {
        UiThread ui([] { zel::runLoginWindow(); });
        HWND login = waitThreadWindow(L"ZelWallLogin", ui.threadId(), kWait);
        ASSERT_NE(login, nullptr);
        // The login window's design is its client area, so the frame for each DPI comes on top of
        // 360 by 290.
        followTenChanges(login, Design{360, 290, true}, "login window");
        PostMessageW(login, WM_CLOSE, 0, 0);
        EXPECT_TRUE(ui.finish(kWait));
    }

    signIn(student);
    // Shared by the devices and the accounts dialog, which fill the same list control.
    const auto devicesLoaded = [](HWND d) {
        return SendMessageW(GetDlgItem(d, zel::kAccList), LB_GETCOUNT, 0, 0) > 0;
    };
    withDialog(
        L"ZelAccDlg", "devices dialog",
        [](HWND owner) { zel::showAccountDialog(owner, zel::AccMode::Devices); }, devicesLoaded,
        [&](HWND d) {
            followTenChanges(d, Design{480, 290, true}, "devices dialog");
        });
    withDialog(
        L"ZelCourseDlg", "course dialog",
        [](HWND owner) { zel::runCourseDialog(owner, zel::Course{}); }, {},
        [&](HWND d) {
            // An outer size: the frame is already within the 380 by 430, so nothing is added to
            // it.
            followTenChanges(d, Design{380, 430, false}, "course dialog");
        });
    const std::vector<zel::Candidate> candidates = {{"王芳", "计算机科学与技术"},
                                                    {"李娜", "软件工程"}};
    withDialog(
        L"ZelRoomDlg", "room dialog",
        [&](HWND owner) { zel::runRoomDialog(owner, candidates, false); }, {},
        [&](HWND d) {
            followTenChanges(d, Design{360, 480, true}, "room dialog");
        });
    signIn(admin);
    withDialog(
        L"ZelAccDlg", "accounts dialog",
        [](HWND owner) { zel::showAccountDialog(owner, zel::AccMode::Accounts); }, devicesLoaded,
        [&](HWND d) {
            // The same window class as the devices dialog but a larger design, so the size goes
            // with the mode and not with the class.
            followTenChanges(d, Design{540, 360, true}, "accounts dialog");
        });
    withDialog(
        L"ZelRosterDlg", "student dialog",
        [](HWND owner) { zel::runStudentDialog(owner, false, std::nullopt); }, {},
        [&](HWND d) {
            followTenChanges(d, Design{400, 430, false}, "student dialog");
        });

    // The main window with the group chat, the navigation and the header.
    useOwnSettings(settingsJson({student}, devserverBaseUrl()));
    zel::selectAccount(0);
    {
        UiThread ui([] { zel::runMainWindow(); });
        HWND frame = waitThreadWindow(L"ZelWallMain", ui.threadId(), kWait);
        ASSERT_NE(frame, nullptr);
        // The chat panel appears some time after the frame, and the check below needs it in place
        // before the first change.
        ASSERT_TRUE(
            waitFor([&] { return zel::chatPanelOf(*zel::frameStateOf(frame)) != nullptr; }, kWait));
        followTenChanges(frame, Design{1000, 680, false}, "main window", [&](LayoutCheck& check) {
            checkNavigation(frame, check);
            // Looked up again after each change, so the check does not depend on the panel's
            // handle staying the same.
            checkChat(zel::chatPanelOf(*zel::frameStateOf(frame)), check);
        });
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_TRUE(ui.finish(kWait));
    }
    // Comes last, when each window has been through its changes and closed.
    expectNoProblems();
}

} // namespace
