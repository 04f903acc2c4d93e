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
    if (channel.send(replyHead(reply.status, reply.body.size()))) channel.send(reply.body);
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

    RequestFraming framing = requestFraming(head);
    BodyReader body;
    switch (framing.kind) {
    case RequestFraming::Kind::Malformed:
        return refuse(channel, badFramingReply());
    case RequestFraming::Kind::None:
        body = BodyReader::ofLength(0);
        break;
    case RequestFraming::Kind::Length:
        if (framing.length > limits.maxBody) return refuse(channel, requestTooLargeReply());
        body = BodyReader::ofLength(framing.length);
        break;
    case RequestFraming::Kind::Chunked:
        body = BodyReader::chunked(limits.maxBody);
        break;
    }

    body.feed(reader.rest());
    std::uint64_t received = reader.rest().size();
    while (body.state == BodyState::NeedMore) {
        long got = receive(received);
        // A request cut short is never forwarded.
        if (got <= 0) return ConnectionEnd::Dropped;
        received += static_cast<std::uint64_t>(got);
        body.feed(std::string_view(buf, static_cast<std::size_t>(got)));
    }
    if (body.state == BodyState::TooLarge) return refuse(channel, requestTooLargeReply());
    if (body.state == BodyState::Malformed) return refuse(channel, badFramingReply());
    // The head's buffer is not needed any more.
    reader.data = std::string();

    AnswerSink sink;
    sink.begin = [&](int status, std::string_view contentType) {
        return channel.send(streamReplyHead(status, contentType));
    };
    sink.piece = [&](std::string_view piece) {
        return piece.empty() || channel.send(chunkFrame(piece));
    };
    DispatchOutcome outcome = dispatch(UpstreamRequest{line.method, line.path, body.body}, sink);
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
