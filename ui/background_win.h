// Background requests: a launcher on the UI thread copies what a request
// needs into a capture and hands it to a detached worker; the worker calls
// the server and posts one heap result to the window that asked, whose
// handler takes ownership. No window ever waits for the server.
#pragma once

#include <windows.h>

#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "core/settings.h"
#include "net/api.h"

namespace zel {

// Starts work(window, capture) on a new detached thread and returns at once.
// The worker's requests carry the identity in use at launch. Returns false
// when no thread could be started (the work is then not done).
template <typename Capture, typename Work>
bool runBackground(HWND window, Capture capture, Work work) {
    try {
        std::thread([window, capture = std::move(capture), work = std::move(work),
                     identity = sessionSnapshot()]() mutable {
            setThreadIdentity(identity);
            work(window, capture);
            clearThreadIdentity();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Posts a heap result with its message. Ownership passes to the receiver
// only when the post succeeds; otherwise (the window is gone) the result is
// freed here.
template <typename T>
bool postResult(HWND window, UINT message, WPARAM wParam, std::unique_ptr<T> result) {
    if (!PostMessageW(window, message, wParam, reinterpret_cast<LPARAM>(result.get())))
        return false;
    result.release(); // now the receiver's
    return true;
}

// The handler's side: takes ownership of what a message carries.
template <typename T> std::unique_ptr<T> takeResult(LPARAM lParam) {
    return std::unique_ptr<T>(reinterpret_cast<T*>(lParam));
}

} // namespace zel
