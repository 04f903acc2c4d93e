// Driving the console's real windows from a test: finding them, setting
// their fields, pressing their buttons and reading texts and message boxes.
// Everything goes through window messages, so it works for windows of the
// test's own threads and for those of another process alike.
#pragma once

#include <windows.h>

#include "support/devserver_wait_win.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zeltest {

// A plain visible top-level window of this thread to own a dialog under test.
HWND makeOwnerWindow(int x, int y, int width, int height);

// Replays the console would hand to the player are recorded instead:
// recordReplayOpens() clears the record and installs the recorder (undo with
// zel::setReplayOpener(nullptr)); openedReplays() is what was opened, in order.
void recordReplayOpens();
std::vector<std::wstring> openedReplays();

// The temporary folder, ending in a backslash.
std::wstring tempFolder();
// The folder `name` under it, made when it is missing (no backslash at the end).
std::wstring tempSubfolder(const std::wstring& name);
// `bytes` written as the whole of the file at `path`; returns the path.
std::wstring writeWholeFile(const std::wstring& path, const std::string& bytes);

// A visible top-level window of class `cls` owned by process `pid` (0: any).
HWND findTopWindow(const wchar_t* cls, DWORD pid = 0);
HWND waitTopWindow(const wchar_t* cls, int timeoutMs, DWORD pid = 0);

std::wstring textOf(HWND window);
std::wstring controlText(HWND parent, int id);
void setControlText(HWND parent, int id, const std::wstring& text);
// BM_CLICK on a button: the press and release a click makes.
void pressButton(HWND parent, int id);
bool isShown(HWND parent, int id);

std::vector<std::wstring> listBoxItems(HWND listBox);
int listBoxSelection(HWND listBox);

// A message box of process `pid` (0: this one), read and then answered with OK.
struct SeenMessageBox {
    std::wstring caption;
    std::wstring text;
};
bool takeMessageBox(SeenMessageBox& seen, int timeoutMs, DWORD pid = 0);
// Reads the open message box `box`, then answers it with `command` (IDOK,
// IDYES, IDNO, ...) and waits up to `timeoutMs` for it to be gone.
void answerMessageBox(HWND box, SeenMessageBox& seen, int command, int timeoutMs);

// Picks item `n` (1-based, separators skipped) of an open popup menu with the
// keys a user would press.
void pickMenuItem(HWND menu, int n);

// On a thread of its own: waits for the next popup menu of this process,
// picks item `n` of it, then answers OK to a confirmation box when `confirm`.
struct MenuAnswer {
    std::thread thread;
    std::atomic<bool> menuSeen{false};
    SeenMessageBox box;
    std::atomic<bool> boxSeen{false};
    explicit MenuAnswer(int n, bool confirm = false);
    ~MenuAnswer();
    MenuAnswer(const MenuAnswer&) = delete;
    MenuAnswer& operator=(const MenuAnswer&) = delete;
};

// A window's own thread with its message loop, for windows run in the test
// process: `body` runs on a new thread; the test thread drives its windows.
class UiThread {
  public:
    explicit UiThread(std::function<void()> body);
    ~UiThread();
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    // Waits for the body to return; false when it did not within timeoutMs.
    bool finish(int timeoutMs);
    bool finished() const;
    DWORD threadId() const { return id_; }

  private:
    std::thread thread_;
    HANDLE done_ = nullptr;
    DWORD id_ = 0;
};

// Waits until the thread `threadId` owns a visible top-level window of class `cls`.
HWND waitThreadWindow(const wchar_t* cls, DWORD threadId, int timeoutMs);

} // namespace zeltest
