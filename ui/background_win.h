// Background requests: a launcher on the UI thread copies what a request
// needs into a capture and hands it to a detached worker; the worker calls
// the server and posts one record to the window that asked (ui/post_win.h),
// whose handler takes ownership. No window ever waits for the server.
#pragma once

#include <windows.h>

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "net/api.h"

namespace zel {

// What a worker does when its work ended by an exception (an allocation that
// failed while building a very large body, say): nothing, by default.
struct NoFailureResult {
    template <typename Capture> void operator()(HWND, const Capture&) const {}
};

// Starts work(window, capture) on a new detached thread and returns at once.
// The worker's requests carry the identity and the server in effect at
// launch. If the work throws, the exception ends only the worker, which then
// calls failed(window, capture) so it can post its failure result. Returns
// false when no thread could be started (the work is then not done).
template <typename Capture, typename Work, typename Failed = NoFailureResult>
bool runBackground(HWND window, Capture capture, Work work, Failed failed = {}) {
    try {
        std::thread([window, capture = std::move(capture), work = std::move(work),
                     failed = std::move(failed), context = currentRequestContext()]() mutable {
            setThreadContext(context);
            try {
                work(window, capture);
            } catch (...) {
                try {
                    failed(window, capture);
                } catch (...) {
                    // Nothing more can be reported from here.
                }
            }
            clearThreadContext();
        }).detach();
        return true;
    } catch (const std::exception&) {
        return false; // no thread (std::system_error) or no memory for the capture
    }
}

} // namespace zel
