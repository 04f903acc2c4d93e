// A top-level window standing in for the main window under a list panel: it
// records the row actions the panel posts to it.
#pragma once

#include <windows.h>

#include <vector>

#include "ui/messages.h"

namespace zeltest {

struct HostedPress {
    int row;
    int press; // the ListPress value
};

class RowActionHost {
  public:
    explicit RowActionHost(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, int x = 0, int y = 0) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZelTestRowActionHost";
        RegisterClassW(&wc);
        hwnd = CreateWindowW(L"ZelTestRowActionHost", L"host", style, x, y, 600, 500, nullptr,
                             nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~RowActionHost() { DestroyWindow(hwnd); }
    RowActionHost(const RowActionHost&) = delete;
    RowActionHost& operator=(const RowActionHost&) = delete;

    // Handles what waits in this thread's queue.
    void pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    HWND hwnd = nullptr;
    std::vector<HostedPress> presses;

  private:
    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == zel::MsgRowAction::id) {
            auto* self = reinterpret_cast<RowActionHost*>(GetWindowLongPtrW(h, GWLP_USERDATA));
            if (self)
                self->presses.push_back(
                    {static_cast<int>(static_cast<INT_PTR>(w)), static_cast<int>(l)});
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    }
};

} // namespace zeltest
