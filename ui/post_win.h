// Posting records between threads and windows, typed by the catalogue of
// ui/messages.h. The sender hands a record over with post<M>; the receiver
// takes it with take<M>, which gives it the type M declares. A record whose
// post fails is freed by post<M>; one whose window is gone by the time it
// is taken from the queue is freed by the message loop (dispatchOrRelease).
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <utility>

#include "ui/messages.h"

namespace zel {

template <typename M> bool post(HWND window, WPARAM wParam, typename M::RecordType record) {
    static_assert(M::carriesRecord, "a plain message is posted with postPlain");
    PostedRecord* r = new Posted<typename M::RecordType>(std::move(record));
    if (PostMessageW(window, M::id, wParam, reinterpret_cast<LPARAM>(r))) return true;
    delete r; // nobody will take it
    return false;
}

template <typename M> bool postPlain(HWND window, WPARAM wParam = 0, LPARAM lParam = 0) {
    static_assert(!M::carriesRecord, "this message carries a record: use post");
    return PostMessageW(window, M::id, wParam, lParam) != FALSE;
}

// Takes ownership of the record of message M (empty when there is none).
template <typename M> std::optional<typename M::RecordType> take(LPARAM lParam) {
    static_assert(M::carriesRecord, "a plain message carries no record");
    std::unique_ptr<PostedRecord> owned(reinterpret_cast<PostedRecord*>(lParam));
    auto* typed = dynamic_cast<Posted<typename M::RecordType>*>(owned.get());
    if (!typed) return std::nullopt;
    return std::move(typed->value);
}

// Frees the record of a catalogue message that will not be handled.
inline bool releaseUndelivered(UINT message, LPARAM lParam) {
    if (lParam == 0 || !messageCarriesRecord(message)) return false;
    delete reinterpret_cast<PostedRecord*>(lParam);
    return true;
}

// The dispatch step of every message loop of the console: a record posted to
// a window that has gone in the meantime is freed instead of dispatched.
inline void dispatchOrRelease(const MSG& msg) {
    if (msg.hwnd && !IsWindow(msg.hwnd)) {
        releaseUndelivered(msg.message, msg.lParam);
        return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

// Frees every catalogue record still queued for `window` (a window that is
// about to be destroyed: nothing will handle them).
inline void releaseQueued(HWND window) {
    MSG msg;
    while (PeekMessageW(&msg, window, kWmApp, 0xBFFF, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Taken whatever the filter says: it belongs to the loop around us.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        releaseUndelivered(msg.message, msg.lParam);
    }
}

} // namespace zel
