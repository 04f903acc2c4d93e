/*
 * Runs non-blocking Winsock sockets with time limits, a stop event and a watch on a second socket.
 * Receiving and sending try the operation first and wait only when it would block, then try again
 * after the socket's event. A socket has to be put through watch() beforehand, since that ties it
 * to its event and makes it non-blocking. Connecting has a wait of its own because it needs the
 * connect result from the event record.
 */
#include "gateway/socket_io_win.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>

namespace zel {

namespace {

constexpr long kSocketEvents = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE;

// Waits for the socket's own event, the stop and the watched client. Done
// when the socket's event came (the caller retries its operation).
IoEnd waitFor(EventSocket& es, std::int64_t deadline, const WaitAlso& also) {
    for (;;) {
        DWORD wait = WSA_INFINITE;
        // A negative deadline means no limit. The remaining time is worked out anew on each pass,
        // so wakeups by a client that is still there do not extend the wait.
        if (deadline >= 0) {
            std::int64_t left = deadline - steadyMs();
            if (left <= 0) return IoEnd::TimedOut;
            wait = static_cast<DWORD>(std::min<std::int64_t>(left, 0x7fffffff));
        }
        WSAEVENT events[3];
        DWORD count = 0;
        events[count++] = es.event;
        // No returned index can equal this value, so an absent stop or client never matches below.
        DWORD stopAt = WSA_MAXIMUM_WAIT_EVENTS, watchedAt = WSA_MAXIMUM_WAIT_EVENTS;
        if (also.stop) {
            stopAt = count;
            events[count++] = also.stop;
        }
        if (also.watched) {
            watchedAt = count;
            events[count++] = also.watched->event;
        }
        DWORD r = WSAWaitForMultipleEvents(count, events, FALSE, wait, FALSE);
        if (r == WSA_WAIT_TIMEOUT) return IoEnd::TimedOut;
        if (r < WSA_WAIT_EVENT_0 || r >= WSA_WAIT_EVENT_0 + count) return IoEnd::Failed;
        // When several events are set the lowest index is returned, so the socket's own event wins
        // over the stop, and the stop over the client.
        DWORD which = r - WSA_WAIT_EVENT_0;
        if (which == 0) {
            es.takeEvents();
            return IoEnd::Done;
        }
        if (which == stopAt) return IoEnd::Stopped;
        if (which == watchedAt && clientHasGone(*also.watched)) return IoEnd::ClientGone;
    }
}

std::int64_t deadlineAfter(int waitMs) {
    return waitMs < 0 ? -1 : steadyMs() + waitMs;
}

} // namespace

// A monotonic clock, so setting the system time does not move a deadline.
std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Made non-inheritable at creation, which leaves no moment for a child process started meanwhile
// to inherit it.
SOCKET openStreamSocket() {
    return WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

void keepFromChildren(SOCKET s) {
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
}

// Lingering for zero seconds discards unsent data and resets the connection, so the peer sees a
// break rather than an orderly end.
void closeAbortively(SOCKET s) {
    linger now{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&now), sizeof now);
    closesocket(s);
}

bool EventSocket::watch() {
    return WSAEventSelect(s, event, kSocketEvents) == 0;
}

void EventSocket::takeEvents() {
    // Reading the record also resets the event; without that the next wait would return at once.
    WSANETWORKEVENTS ne{};
    if (WSAEnumNetworkEvents(s, event, &ne) == 0 && (ne.lNetworkEvents & FD_CLOSE)) closed = true;
}

IoEnd receiveSome(EventSocket& es, char* buf, std::size_t size, int waitMs, const WaitAlso& also,
                  std::size_t& got) {
    got = 0;
    // One deadline covers all retries here. With waitMs at 0 the first recv is still tried before
    // the call times out.
    const std::int64_t deadline = deadlineAfter(waitMs);
    const int want = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
    for (;;) {
        int n = recv(es.s, buf, want, 0);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return IoEnd::Done;
        }
        if (n == 0) {
            es.closed = true;
            return IoEnd::Closed;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK) return IoEnd::Failed;
        IoEnd w = waitFor(es, deadline, also);
        if (w != IoEnd::Done) return w;
    }
}

IoEnd sendAll(EventSocket& es, std::string_view bytes, int waitMs, const WaitAlso& also) {
    while (!bytes.empty()) {
        // send takes an int length and may accept less than offered, so only the accepted bytes
        // are removed before the next round.
        int piece = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
        int sent = send(es.s, bytes.data(), piece, 0);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent == 0 || WSAGetLastError() != WSAEWOULDBLOCK) return IoEnd::Failed;
        // The limit counts from the last progress: a peer that reads keeps the send going.
        IoEnd w = waitFor(es, deadlineAfter(waitMs), also);
        if (w != IoEnd::Done) return w;
    }
    return IoEnd::Done;
}

IoEnd connectWithin(EventSocket& es, const sockaddr_in& address, int waitMs) {
    const std::int64_t deadline = deadlineAfter(waitMs);
    if (connect(es.s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return IoEnd::Done;
    if (WSAGetLastError() != WSAEWOULDBLOCK) return IoEnd::Failed;
    for (;;) {
        DWORD wait = WSA_INFINITE;
        if (deadline >= 0) {
            std::int64_t left = deadline - steadyMs();
            if (left <= 0) return IoEnd::TimedOut;
            wait = static_cast<DWORD>(left);
        }
        DWORD r = WSAWaitForMultipleEvents(1, &es.event, FALSE, wait, FALSE);
        if (r == WSA_WAIT_TIMEOUT) return IoEnd::TimedOut;
        if (r != WSA_WAIT_EVENT_0) return IoEnd::Failed;
        WSANETWORKEVENTS ne{};
        if (WSAEnumNetworkEvents(es.s, es.event, &ne) != 0) return IoEnd::Failed;
        // FD_CONNECT reports failure as well as success, so its error code decides. Other events
        // just lead to another wait for the remaining time.
        if (ne.lNetworkEvents & FD_CONNECT)
            return ne.iErrorCode[FD_CONNECT_BIT] == 0 ? IoEnd::Done : IoEnd::Failed;
        if (ne.lNetworkEvents & FD_CLOSE) return IoEnd::Failed;
    }
}

// For use after the client's event was signalled; clientLeft alone leaves the event and the closed
// flag untouched.
bool clientHasGone(EventSocket& client) {
    client.takeEvents();
    return clientLeft(client);
}

bool clientLeft(EventSocket& client) {
    char sink[4096];
    // More bytes than the request are neither forwarded nor kept; a client
    // that keeps sending is looked at again at its next event.
    for (int reads = 0; reads < 16; ++reads) {
        int n = recv(client.s, sink, sizeof sink, 0);
        if (n > 0) continue;
        if (n == 0) return true;
        // Would-block means connected with nothing to read; another error, such as a reset, counts
        // as gone.
        return WSAGetLastError() != WSAEWOULDBLOCK;
    }
    return false;
}

} // namespace zel
