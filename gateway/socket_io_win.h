// Non-blocking sockets of the gateway, each with an event object for its
// network events: reads, writes and connects that wait on that event (and on
// a stop or a watched socket) instead of polling.
#pragma once

#include <winsock2.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zel {

// Milliseconds of a steady clock.
std::int64_t steadyMs();

// A socket that is not handed to the programs the console starts.
SOCKET openStreamSocket();
void keepFromChildren(SOCKET s);

// Closes at once with a reset, for an exchange that is abandoned.
void closeAbortively(SOCKET s);

// The network events of a socket arrive on its own event object. `closed`
// remembers a close seen while waiting for something else.
struct EventSocket {
    SOCKET s = INVALID_SOCKET;
    WSAEVENT event = WSA_INVALID_EVENT;
    bool closed = false;

    // Associates `s` with `event` for reads, writes, connects and the close
    // (which makes the socket non-blocking).
    bool watch();
    // Clears the event and records what it reported.
    void takeEvents();
};

enum class IoEnd {
    Done,       // the operation completed
    Closed,     // the peer closed (a receive of 0)
    Failed,     // a socket error
    TimedOut,   // the wait ran out
    Stopped,    // `stop` was signalled
    ClientGone, // the watched client went away (see clientHasGone)
};

// Something else to wake up for while waiting: a stop event, or another
// socket whose events are to be looked at (the client while the model server
// is being waited for).
struct WaitAlso {
    HANDLE stop = nullptr;
    EventSocket* watched = nullptr;
};

// Receives up to `size` bytes, waiting at most `waitMs` (-1: no limit).
IoEnd receiveSome(EventSocket& es, char* buf, std::size_t size, int waitMs, const WaitAlso& also,
                  std::size_t& got);
// Sends all of `bytes`, waiting at most `waitMs` each time nothing can be sent.
IoEnd sendAll(EventSocket& es, std::string_view bytes, int waitMs, const WaitAlso& also = {});
// Connects to 127.0.0.1-style `address`, waiting at most `waitMs`.
IoEnd connectWithin(EventSocket& es, const sockaddr_in& address, int waitMs);

// True when a watched client has gone: it closed (its side or the whole
// connection) or its connection failed. Bytes it sends meanwhile are read and
// dropped.
bool clientHasGone(EventSocket& client);
// The same without looking at the events: one read that does not wait.
bool clientLeft(EventSocket& client);

} // namespace zel
