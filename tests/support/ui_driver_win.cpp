/*
 * Drives real windows from a thread other than the one that runs them. Top-level windows are found
 * by polling for their class, process or thread; their controls are then read and changed with
 * sent messages, which return once the window's thread has handled them. Answers to menus and
 * message boxes are posted instead. UiThread gives a window its own thread while the test drives
 * it, and MenuAnswer does the reverse, answering from a helper thread while the test's thread is
 * busy in a menu.
 */
#include "support/ui_driver_win.h"

#include "support/devserver_win.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "ui/replays/replay_win.h"

#include <mutex>

namespace zeltest {

HWND makeOwnerWindow(int x, int y, int width, int height) {
    // The static initializer registers the class on the first call only; registering the same name
    // again in this process would fail.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZelTestDialogOwner";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowW(L"ZelTestDialogOwner", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y,
                         width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

namespace {

std::mutex g_openedLock;
std::vector<std::wstring> g_opened;

void recordOpen(HWND, const std::wstring& path) {
    std::lock_guard<std::mutex> lock(g_openedLock);
    g_opened.push_back(path);
}

} // namespace

void recordReplayOpens() {
    {
        std::lock_guard<std::mutex> lock(g_openedLock);
        g_opened.clear();
    }
    zel::setReplayOpener(recordOpen);
}

std::vector<std::wstring> openedReplays() {
    std::lock_guard<std::mutex> lock(g_openedLock);
    // The copy is made before the lock is released, so the caller can go through it while further
    // opens are recorded.
    return g_opened;
}

std::wstring tempFolder() {
    wchar_t dir[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, dir);
    return dir;
}

std::wstring tempSubfolder(const std::wstring& name) {
    const std::wstring folder = tempFolder() + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::wstring writeWholeFile(const std::wstring& path, const std::string& bytes) {
    zel::writeFileReplacing(zel::toUtf8(path), bytes);
    return path;
}

namespace {

// What matchTop looks for, and its result. A pid or thread of 0 matches any; `found` stays null
// when nothing fits.
struct Search {
    const wchar_t* cls;
    DWORD pid;
    DWORD thread;
    HWND found;
};

BOOL CALLBACK matchTop(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    if (!IsWindowVisible(window)) return TRUE;
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    if (wcscmp(cls, s->cls) != 0) return TRUE;
    DWORD pid = 0;
    DWORD thread = GetWindowThreadProcessId(window, &pid);
    if (s->pid && pid != s->pid) return TRUE;
    if (s->thread && thread != s->thread) return TRUE;
    s->found = window;
    // FALSE ends the enumeration, so the first match in EnumWindows order wins. EnumWindows then
    // reports FALSE as well, which is why searchTop goes by `found` and not by the return value.
    return FALSE;
}

HWND searchTop(const wchar_t* cls, DWORD pid, DWORD thread) {
    Search s{cls, pid, thread, nullptr};
    EnumWindows(matchTop, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

BOOL CALLBACK collectStatics(HWND child, LPARAM param) {
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    // Compared without regard to case, as window class names are. Texts are joined by line breaks
    // and empty ones left out: "A", "" and "B" give "A\nB".
    if (_wcsicmp(cls, L"Static") == 0) {
        std::wstring text = textOf(child);
        if (!text.empty()) {
            auto* out = reinterpret_cast<std::wstring*>(param);
            if (!out->empty()) *out += L"\n";
            *out += text;
        }
    }
    return TRUE;
}

} // namespace

HWND findTopWindow(const wchar_t* cls, DWORD pid) {
    return searchTop(cls, pid, 0);
}

HWND waitTopWindow(const wchar_t* cls, int timeoutMs, DWORD pid) {
    HWND found = nullptr;
    // Each poll overwrites `found`, so after a timeout it holds the null of the last search.
    waitFor([&] { return (found = searchTop(cls, pid, 0)) != nullptr; }, timeoutMs);
    return found;
}

HWND waitThreadWindow(const wchar_t* cls, DWORD threadId, int timeoutMs) {
    HWND found = nullptr;
    waitFor([&] { return (found = searchTop(cls, 0, threadId)) != nullptr; }, timeoutMs);
    return found;
}

std::wstring textOf(HWND window) {
    wchar_t buf[2048] = {};
    // WM_GETTEXT is sent directly because GetWindowTextW cannot read a control of another process.
    // Text beyond 2047 characters is cut off.
    LRESULT n = SendMessageW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buf));
    return std::wstring(buf, static_cast<std::size_t>(n > 0 ? n : 0));
}

std::wstring controlText(HWND parent, int id) {
    return textOf(GetDlgItem(parent, id));
}

void setControlText(HWND parent, int id, const std::wstring& text) {
    SendMessageW(GetDlgItem(parent, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void pressButton(HWND parent, int id) {
    // Returns only after the button's handler has run. If the handler opens a modal box, this call
    // blocks until the box is closed, so another thread has to answer it.
    SendMessageW(GetDlgItem(parent, id), BM_CLICK, 0, 0);
}

bool isShown(HWND parent, int id) {
    HWND control = GetDlgItem(parent, id);
    // Looks at the control's own style bit. IsWindowVisible would also say no when a parent is
    // hidden. A control that does not exist counts as not shown.
    return control && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

std::vector<std::wstring> listBoxItems(HWND listBox) {
    std::vector<std::wstring> items;
    LRESULT count = SendMessageW(listBox, LB_GETCOUNT, 0, 0);
    // LB_GETCOUNT answers -1 on an error, and the loop then does not run.
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t buf[512] = {};
        LRESULT n = SendMessageW(listBox, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
        items.emplace_back(buf, static_cast<std::size_t>(n > 0 ? n : 0));
    }
    return items;
}

int listBoxSelection(HWND listBox) {
    // -1 (LB_ERR) means that nothing is selected.
    return static_cast<int>(SendMessageW(listBox, LB_GETCURSEL, 0, 0));
}

void answerMessageBox(HWND box, SeenMessageBox& seen, int command, int timeoutMs) {
    seen.caption = textOf(box);
    seen.text.clear();
    EnumChildWindows(box, collectStatics, reinterpret_cast<LPARAM>(&seen.text));
    // The texts are read first, since they go away with the box. The command is what a button
    // click would send: for IDNO the parameter is 7, with BN_CLICKED, which is 0, in its high
    // word.
    PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(command), 0);
    // Wait until the box is destroyed, so a later look does not find it again
    // and its thread is back in its own loop: on a display without a window
    // manager Wine hides the box at once, then waits up to two seconds for a
    // withdrawal no one confirms before the box's thread goes on.
    waitFor([&] { return !IsWindow(box); }, timeoutMs);
}

bool takeMessageBox(SeenMessageBox& seen, int timeoutMs, DWORD pid) {
    // A pid of 0 is replaced here because the search would take it as any process. #32770 is the
    // system's class for dialogs in general, so another visible dialog of the process matches too.
    HWND box = waitTopWindow(L"#32770", timeoutMs, pid ? pid : GetCurrentProcessId());
    if (!box) return false;
    answerMessageBox(box, seen, IDOK, timeoutMs);
    return true;
}

void pickMenuItem(HWND menu, int n) {
    // A freshly opened menu has no item highlighted, so the first Down lands on item 1: n = 2
    // posts Down, Down, Return.
    for (int i = 0; i < n; ++i)
        PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
}

MenuAnswer::MenuAnswer(int n, bool confirm) {
    // Started in the constructor's body, when all members exist; `thread` is declared first, so an
    // initializer would start it before the flags it sets are constructed.
    thread = std::thread([this, n, confirm] {
        HWND menu = waitTopWindow(L"#32768", kMustHappenMs, GetCurrentProcessId());
        if (!menu) return;
        menuSeen = true;
        pickMenuItem(menu, n);
        // boxSeen is set after `box` has been filled, so a reader that finds it true can read the
        // texts.
        if (confirm) boxSeen = takeMessageBox(box, kMustHappenMs);
    });
}

MenuAnswer::~MenuAnswer() {
    // The helper uses this object's members, so it has to end first. That can take as long as its
    // waits for a menu or box.
    if (thread.joinable()) thread.join();
}

UiThread::UiThread(std::function<void()> body) {
    // Manual reset keeps the event signalled once the body has returned, so finished() can be
    // asked repeatedly.
    done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, started, body = std::move(body)] {
        id_ = GetCurrentThreadId();
        SetEvent(started);
        body();
        SetEvent(done_);
    });
    // Waits until the new thread has stored id_, so threadId() is valid as soon as the constructor
    // returns.
    WaitForSingleObject(started, INFINITE);
    CloseHandle(started);
}

UiThread::~UiThread() {
    if (thread_.joinable()) {
        // A body still running here means a test failed to end its window:
        // ask its windows to close so the process can go on.
        if (!finished()) PostThreadMessageW(id_, WM_QUIT, 0, 0);
        thread_.join();
    }
    // Closed after the join, because setting this event is the thread's last step.
    CloseHandle(done_);
}

bool UiThread::finish(int timeoutMs) {
    // On a timeout the thread is left running and can be waited for again; the destructor joins it
    // at the latest.
    if (!waitFor([&] { return finished(); }, timeoutMs)) return false;
    if (thread_.joinable()) thread_.join();
    return true;
}

bool UiThread::finished() const {
    return WaitForSingleObject(done_, 0) == WAIT_OBJECT_0;
}

} // namespace zeltest
