#pragma once

#include <windows.h>

namespace zeltest {

// How long a test waits for something that must happen: a window, an answer,
// a request in the journal. Generous, since a busy two-core machine can take
// tens of seconds where an idle one takes a fraction of one; a passing test
// never waits it out, so only a failure pays for it.
inline constexpr int kMustHappenMs = 60000;

template <typename F> bool waitFor(F&& condition, int timeoutMs) {
    ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        if (condition()) return true;
        if (GetTickCount64() >= end) return false;
        // Keep this thread's windows responsive while waiting.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(20);
    }
}

} // namespace zeltest
