#include "gateway/connection.h"

#include "gateway/http_head.h"

#include <string>

namespace zel {

namespace {

ConnectionEnd refuse(const ClientChannel& channel, const GatewayReply& reply) {
    channel.send(replyBytes(reply));
    return ConnectionEnd::Refused;
}

} // namespace

ConnectionEnd serveConnection(const ClientChannel& channel, const std::atomic<bool>& stopping,
                              const DispatchFn& dispatch, std::uint64_t maxBody) {
    char buf[kReceiveChunk];
    HeadReader reader;
    while (reader.state == HeadReader::State::NeedMore) {
        if (stopping) return ConnectionEnd::Dropped;
        long got = channel.receive(buf, sizeof buf);
        if (got <= 0) return ConnectionEnd::Dropped;
        reader.append(std::string_view(buf, static_cast<std::size_t>(got)));
    }
    if (reader.state == HeadReader::State::TooLarge) return ConnectionEnd::Dropped;

    std::string_view head = reader.head();
    RequestLine line = splitRequestLine(head);
    if (!line.ok) return refuse(channel, gatewayError("bad request"));
    // The gateway adds the provider key: a web page must not be able to use it.
    if (!originAllowed(head)) return refuse(channel, forbiddenOriginReply());
    std::uint64_t expected = contentLengthOf(head);
    if (expected > maxBody) return refuse(channel, requestTooLargeReply());

    std::string body(reader.rest());
    while (body.size() <= maxBody && body.size() < expected) {
        if (stopping) return ConnectionEnd::Dropped;
        long got = channel.receive(buf, sizeof buf);
        // A request cut short is never forwarded.
        if (got <= 0) return ConnectionEnd::Dropped;
        body.append(buf, static_cast<std::size_t>(got));
    }
    if (body.size() > maxBody) return refuse(channel, requestTooLargeReply());

    GatewayReply reply = dispatch(UpstreamRequest{line.method, line.path, body});
    channel.send(replyBytes(reply));
    return ConnectionEnd::Served;
}

} // namespace zel
