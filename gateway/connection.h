// One client connection: read the request, refuse or forward it, reply once
// (or pass a streamed answer on). The socket work is behind ClientChannel so
// the rules run anywhere.
#pragma once

#include "gateway/body_budget.h"
#include "gateway/gateway.h"
#include "gateway/provider_rules.h"
#include "gateway/reply.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace zel {

// Largest request body accepted; a larger one is refused with 413.
inline constexpr std::uint64_t kMaxBodyBytes = 64ull * 1024 * 1024;
// Bytes asked for by each receive.
inline constexpr std::size_t kReceiveChunk = 8192;
// A request's deadline (kRequestDeadlineMs after the connection) moves one
// second later for each this many body bytes received, so a large body that
// keeps flowing at a useful rate is not cut off.
inline constexpr std::uint64_t kBodyBytesPerExtraSecond = 64 * 1024;

struct ClientChannel {
    // Up to `size` bytes into `buf`, waiting at most `waitMs` for them: the
    // count, 0 when the peer closed, and a negative value on an error, when
    // the wait ran out, or on a stop.
    std::function<long(char* buf, std::size_t size, int waitMs)> receive;
    // Sends all of `bytes`; false when a send returned 0 or an error (or the
    // client took nothing for the idle limit).
    std::function<bool(std::string_view bytes)> send;
    // A steady clock in milliseconds.
    std::function<std::int64_t()> nowMs;
};

struct ConnectionLimits {
    std::uint64_t maxBody = kMaxBodyBytes;
    int idleMs = kIdleLimitMs; // longest wait for the client's next bytes
    int requestDeadlineMs = kRequestDeadlineMs;
    std::uint64_t bodyBytesPerExtraSecond = kBodyBytesPerExtraSecond;
    // Shared by every connection: the bodies held at once. A request whose
    // body would pass it is refused with 503 "busy". None: no such limit.
    BodyBudget* bodyBudget = nullptr;
};

using DispatchFn = std::function<DispatchOutcome(const UpstreamRequest&, const AnswerSink&)>;

enum class ConnectionEnd {
    Dropped,  // closed without a reply (peer gone, error, time-out, stop, head too large)
    Served,   // whole request read and answered (a streamed answer that ended cleanly too)
    Refused,  // answered before the request was read to its end
    Streamed, // a streamed answer that did not end cleanly (upstream broke off, client gone)
};

// Reads the head (up to kMaxHeadBytes), checks the request line, the origin,
// the host and the body's framing, reads the body (exactly its length, or
// decoded from the chunked coding) within the body budget, hands the request
// to `dispatch` and sends its reply.
// `stopping` is looked at before every receive; every receive waits at most
// the idle limit and never past the request's deadline.
ConnectionEnd serveConnection(const ClientChannel& channel, const std::atomic<bool>& stopping,
                              const DispatchFn& dispatch, const ConnectionLimits& limits = {});

// Milliseconds left before the request's deadline, `bodyBytes` into its body.
std::int64_t requestTimeLeftMs(const ConnectionLimits& limits, std::int64_t startMs,
                               std::int64_t nowMs, std::uint64_t bodyBytes);

} // namespace zel
