#include "gateway/connection.h"

#include "gateway/body_reader.h"
#include "gateway/http_head.h"

#include <algorithm>
#include <string>

namespace zel {

namespace {

ConnectionEnd refuse(const ClientChannel& channel, const GatewayReply& reply) {
    channel.send(replyBytes(reply));
    return ConnectionEnd::Refused;
}

// Below this size the head and the body go out in one send.
constexpr std::size_t kJoinedReplyBytes = 64 * 1024;

void sendReply(const ClientChannel& channel, const GatewayReply& reply) {
    if (reply.body.size() <= kJoinedReplyBytes) {
        channel.send(replyBytes(reply));
        return;
    }
    // A large answer is not copied once more behind its head.
    if (channel.send(replyHead(reply))) channel.send(reply.body);
}

} // namespace

std::int64_t requestTimeLeftMs(const ConnectionLimits& limits, std::int64_t startMs,
                               std::int64_t nowMs, std::uint64_t bodyBytes) {
    std::uint64_t rate = std::max<std::uint64_t>(limits.bodyBytesPerExtraSecond, 1);
    // A day is more than any body earns (and keeps the sum far from overflow).
    std::uint64_t extraSeconds = std::min<std::uint64_t>(bodyBytes / rate, 86400);
    return startMs + limits.requestDeadlineMs + static_cast<std::int64_t>(extraSeconds * 1000) -
           nowMs;
}

ConnectionEnd serveConnection(const ClientChannel& channel, const std::atomic<bool>& stopping,
                              const DispatchFn& dispatch, const ConnectionLimits& limits) {
    const std::int64_t start = channel.nowMs();
    char buf[kReceiveChunk];
    // The next receive: within the idle limit and the request's deadline.
    auto receive = [&](std::uint64_t bodyBytes) -> long {
        if (stopping) return -1;
        std::int64_t left = requestTimeLeftMs(limits, start, channel.nowMs(), bodyBytes);
        if (left <= 0) return -1;
        int wait = static_cast<int>(std::min<std::int64_t>(left, limits.idleMs));
        return channel.receive(buf, sizeof buf, wait);
    };

    HeadReader reader;
    while (reader.state == HeadReader::State::NeedMore) {
        long got = receive(0);
        if (got <= 0) return ConnectionEnd::Dropped;
        reader.append(std::string_view(buf, static_cast<std::size_t>(got)));
    }
    if (reader.state == HeadReader::State::TooLarge) return ConnectionEnd::Dropped;

    std::string_view head = reader.head();
    RequestLine line = splitRequestLine(head);
    // The method goes into the model server's request line as it is.
    if (!line.ok || !isMethodToken(line.method))
        return refuse(channel, gatewayError("bad request"));
    // The gateway adds the provider key: a web page must not be able to use it.
    if (!originAllowed(head)) return refuse(channel, forbiddenOriginReply());
    // Nor a page whose own name was made to point at this machine.
    if (!hostAllowed(head)) return refuse(channel, forbiddenHostReply());

    RequestFraming framing = requestFraming(head);
    BodyReader body;
    // The body's share of the gateway-wide budget: a whole announced length
    // at once, before any of it is read; a chunked body as it arrives.
    BodyReservation held(limits.bodyBudget);
    switch (framing.kind) {
    case RequestFraming::Kind::Malformed:
        return refuse(channel, badFramingReply());
    case RequestFraming::Kind::None:
        body = BodyReader::ofLength(0);
        break;
    case RequestFraming::Kind::Length:
        if (framing.length > limits.maxBody) return refuse(channel, requestTooLargeReply());
        if (!held.holdAtLeast(framing.length)) return refuse(channel, busyReply());
        body = BodyReader::ofLength(framing.length);
        break;
    case RequestFraming::Kind::Chunked:
        body = BodyReader::chunked(limits.maxBody);
        break;
    }
    // False when a chunked body would pass the budget (it decodes to at most
    // what arrives).
    auto feed = [&](std::string_view in) {
        if (body.isChunked && body.state == BodyState::NeedMore &&
            !held.holdAtLeast(body.body.size() + in.size()))
            return false;
        body.feed(in);
        return true;
    };

    if (!feed(reader.rest())) return refuse(channel, busyReply());
    std::uint64_t received = reader.rest().size();
    while (body.state == BodyState::NeedMore) {
        long got = receive(received);
        // A request cut short is never forwarded.
        if (got <= 0) return ConnectionEnd::Dropped;
        received += static_cast<std::uint64_t>(got);
        if (!feed(std::string_view(buf, static_cast<std::size_t>(got))))
            return refuse(channel, busyReply());
    }
    if (body.state == BodyState::TooLarge) return refuse(channel, requestTooLargeReply());
    if (body.state == BodyState::Malformed) return refuse(channel, badFramingReply());
    // The head's buffer is not needed any more.
    reader.data = std::string();

    AnswerSink sink;
    sink.begin = [&](int status, std::string_view contentType, std::string_view location) {
        return channel.send(streamReplyHead(status, contentType, location));
    };
    sink.piece = [&](std::string_view piece) {
        return piece.empty() || channel.send(chunkFrame(piece));
    };
    DispatchOutcome outcome = dispatch(UpstreamRequest{line.method, line.path, body.body}, sink);
    // The body has gone to the model server: its share of the budget comes
    // back before the reply, which a slow client may take long to read.
    body.body = std::string();
    held.release();
    switch (outcome.stream) {
    case StreamEnd::None:
        sendReply(channel, outcome.reply);
        return ConnectionEnd::Served;
    case StreamEnd::Complete:
        channel.send(kLastChunk);
        return ConnectionEnd::Served;
    case StreamEnd::Broken:
    case StreamEnd::ClientGone:
        break;
    }
    return ConnectionEnd::Streamed;
}

} // namespace zel
