// Background workers: an exception inside a worker ends only that worker,
// which reports its failure instead of ending the program.
#include "ui/background_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <new>
#include <stdexcept>

namespace {

constexpr UINT kFailed = WM_APP + 0x7F00; // test-only: a plain value, nothing to free
constexpr UINT kDone = WM_APP + 0x7F01;

// A message-only window on this thread that counts what arrives.
struct Sink {
    HWND hwnd = nullptr;
    int failed = 0;
    int done = 0;
    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        auto* self = reinterpret_cast<Sink*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        if (self && m == kFailed) ++self->failed;
        if (self && m == kDone) ++self->done;
        return DefWindowProcW(h, m, w, l);
    }
    Sink() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZelTestBackgroundSink";
        RegisterClassW(&wc);
        hwnd = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             wc.hInstance, nullptr);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Sink() { DestroyWindow(hwnd); }
    bool waitFor(int& counter, int n) {
        const ULONGLONG end = GetTickCount64() + 10000;
        MSG msg;
        while (counter < n && GetTickCount64() < end) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            Sleep(10);
        }
        return counter >= n;
    }
};

TEST(Background, AThrowingWorkerReportsItsFailureAndTheProgramGoesOn) {
    Sink sink;
    auto failed = [](HWND w, int) { PostMessageW(w, kFailed, 0, 0); };
    ASSERT_TRUE(zel::runBackground(
        sink.hwnd, 1, [](HWND, int) { throw std::bad_alloc(); }, failed));
    ASSERT_TRUE(zel::runBackground(
        sink.hwnd, 2, [](HWND, int) { throw std::runtime_error("x"); }, failed));
    ASSERT_TRUE(zel::runBackground(
        sink.hwnd, 3, [](HWND, int) { throw 42; }, failed));
    EXPECT_TRUE(sink.waitFor(sink.failed, 3));
    // Without a failure handler the worker just ends; later work still runs.
    ASSERT_TRUE(zel::runBackground(sink.hwnd, 4, [](HWND, int) { throw std::bad_alloc(); }));
    ASSERT_TRUE(
        zel::runBackground(sink.hwnd, 5, [](HWND w, int) { PostMessageW(w, kDone, 0, 0); }));
    EXPECT_TRUE(sink.waitFor(sink.done, 1));
    EXPECT_EQ(sink.failed, 3);
}

} // namespace
