// One client connection: read the request, refuse or forward it, reply once.
// The socket work is behind ClientChannel so the rules run anywhere.
#pragma once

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

struct ClientChannel {
    // Up to `size` bytes into `buf`: the count, 0 when the peer closed, and a
    // negative value on an error, an idle time-out or a stop.
    std::function<long(char* buf, std::size_t size)> receive;
    // Sends all of `bytes`; false when a send returned 0 or an error.
    std::function<bool(std::string_view bytes)> send;
};

using DispatchFn = std::function<GatewayReply(const UpstreamRequest&)>;

enum class ConnectionEnd {
    Dropped, // closed without a reply (peer gone, error, time-out, stop, head too large)
    Served,  // whole request read and answered
    Refused, // answered before the request was read to its end
};

// Reads the head (up to kMaxHeadBytes), checks the request line, the origin
// and the announced length, reads the body, hands the request to `dispatch`
// and sends its reply. `stopping` is looked at before every receive.
ConnectionEnd serveConnection(const ClientChannel& channel, const std::atomic<bool>& stopping,
                              const DispatchFn& dispatch, std::uint64_t maxBody = kMaxBodyBytes);

} // namespace zel
