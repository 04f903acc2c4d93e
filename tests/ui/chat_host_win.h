// A stand-in main window for the chat panel tests: a top-level frame on the
// test's thread holding a chat panel, optionally fed by the real event
// stream (sseWorker) and dispatching events the way the main window does
// (routeEvent); and a watcher that reads and closes the message boxes the
// panel shows.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "net/api.h"
#include "net/event_stream.h"
#include "support/devserver_win.h"
#include "support/ui_driver_win.h"
#include "ui/background_win.h"
#include "ui/chat/chat_message.h"
#include "ui/chat/chat_panel_win.h"
#include "ui/main/event_route.h"
#include "ui/post_win.h"

namespace zeltest {

class ChatHost {
  public:
    ChatHost(int width, int height) {
        static bool registered = false;
        HINSTANCE instance = GetModuleHandleW(nullptr);
        if (!registered) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = proc;
            wc.hInstance = instance;
            wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            wc.lpszClassName = L"ZelTestChatHost";
            registered = RegisterClassW(&wc) != 0;
        }
        RECT r{0, 0, width, height};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        frame =
            CreateWindowW(L"ZelTestChatHost", L"chat", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                          r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
        SetWindowLongPtrW(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        panel = zel::createChatPanel(frame);
        pump();
    }

    ~ChatHost() {
        stopEvents();
        DestroyWindow(frame);
        pump();
    }

    ChatHost(const ChatHost&) = delete;
    ChatHost& operator=(const ChatHost&) = delete;

    // Opens the signed-in user's event stream and waits until the server has it.
    bool startEvents() {
        const std::string sid = zel::sessionSnapshot().sid;
        const int before = devserverOpenStreams(sid);
        closing_ = false;
        const HWND target = frame;
        stream_ = std::thread([this, target] {
            zel::sseWorker(closing_, [target](const std::string& name, const std::string& data) {
                zel::post<zel::MsgServerEvent>(target, 0, name + '\n' + data);
            });
        });
        return waitFor([&] { return devserverOpenStreams(sid) > before; }, 10000);
    }

    void stopEvents() {
        closing_ = true;
        if (stream_.joinable()) stream_.join();
    }

    static void pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    std::size_t messageCount() const {
        const auto* m = zel::chatPanelMessages(panel);
        return m ? m->size() : 0;
    }
    const zel::ChatMessage& message(std::size_t i) const {
        return zel::chatPanelMessages(panel)->at(i);
    }

    HWND frame = nullptr;
    HWND panel = nullptr;
    // What the dispatch did besides calling the panel.
    std::vector<std::string> reads;    // peers marked as read
    std::vector<std::string> sections; // lists reloaded
    std::vector<std::string> events;   // names of the events seen

  private:
    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        auto* self = reinterpret_cast<ChatHost*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        if (m == zel::MsgServerEvent::id) {
            auto text = zel::take<zel::MsgServerEvent>(l);
            if (self && text) self->dispatch(*text);
            return 0;
        }
        if (m == WM_SIZE && self && self->panel)
            MoveWindow(self->panel, 0, 0, LOWORD(l), HIWORD(l), TRUE);
        return DefWindowProcW(h, m, w, l);
    }

    // The main window's handling of one event, for the chat panel's part.
    void dispatch(const std::string& text) {
        const zel::EventText e = zel::splitEventText(text);
        events.emplace_back(e.name);
        const zel::ChatTarget open = zel::chatPanelTarget(panel);
        const std::string me = zel::sessionSnapshot().name;
        zel::EventView view;
        view.chatVisible = IsWindowVisible(panel) != FALSE;
        view.currentId = open.kind;
        view.chatPeer = open.peer;
        view.chatRoomId = open.roomId;
        view.me = me;
        const zel::EventDecision d = zel::routeEvent(e.name, e.data, view);
        switch (d.action) {
        case zel::EventAction::AppendChat:
            zel::appendMessage(panel, e.data);
            if (!d.markReadPeer.empty()) {
                reads.push_back(d.markReadPeer);
                zel::runBackground(frame, d.markReadPeer, [](HWND, const std::string& peer) {
                    const zel::ChatRequest r = zel::readRequest(peer);
                    zel::apiPost(r.path, r.body);
                });
            }
            break;
        case zel::EventAction::LoadSection:
            sections.push_back(d.section);
            break;
        case zel::EventAction::RepaintPeer:
            zel::repaintIfPeer(panel, d.peer);
            break;
        case zel::EventAction::RefreshBlock:
            zel::refreshBlockStatus(panel);
            break;
        default:
            break;
        }
    }

    std::atomic<bool> closing_{false};
    std::thread stream_;
};

// Reads and closes every message box of this process while it lives: OK,
// or for a question with Yes and No buttons the answer the test chose.
class BoxWatcher {
  public:
    BoxWatcher()
        : thread_([this] {
              while (!stop_) {
                  HWND box = findTopWindow(L"#32770", GetCurrentProcessId());
                  if (!box) {
                      Sleep(20);
                      continue;
                  }
                  ++shown_; // counted before it closes, so the test thread sees it at once
                  SeenMessageBox seen;
                  if (GetDlgItem(box, IDYES)) {
                      answerMessageBox(box, seen, yesNo_.load(), 2000);
                  } else if (!takeMessageBox(seen, 2000, GetCurrentProcessId())) {
                      continue;
                  }
                  std::lock_guard<std::mutex> lock(mutex_);
                  seen_.push_back(seen);
              }
          }) {}
    // What a question (Yes / No) is answered with from now on.
    void answerQuestions(int answer) { yesNo_ = answer; }
    ~BoxWatcher() {
        stop_ = true;
        thread_.join();
    }
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;

    int shown() const { return shown_; }
    std::vector<SeenMessageBox> seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    // Waits for the n-th box to have been read (pumping this thread).
    bool waitSeen(std::size_t n, int timeoutMs) {
        return waitFor([&] { return seen().size() >= n; }, timeoutMs);
    }

  private:
    std::atomic<int> yesNo_{IDYES};
    std::atomic<bool> stop_{false};
    std::atomic<int> shown_{0};
    std::mutex mutex_;
    std::vector<SeenMessageBox> seen_;
    std::thread thread_;
};

} // namespace zeltest
