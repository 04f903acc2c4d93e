// Fuzzes the gateway's request reader: any bytes, cut into reads at
// positions chosen by the input, must end the head where a one-shot search
// does; the readers of the head must stay inside it; the chunked body reader
// must give the same result however its input is cut, and must give back
// whatever was encoded; and the whole connection handler must forward
// exactly the body the head frames, never a request the origin or host rules
// refuse, within a body budget it gives back whole. The same bytes read as an
// answer head of the model server must give a consistent framing, and the
// replies made from it no header of the model server's making.
#include "gateway/body_budget.h"
#include "gateway/body_reader.h"
#include "gateway/connection.h"
#include "gateway/header_text.h"
#include "gateway/http_head.h"
#include "gateway/reply.h"
#include "gateway/upstream_wire.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

struct Decoded {
    zel::BodyState state;
    std::string data;
    std::size_t used;
};

Decoded decodeInPieces(std::string_view in, std::size_t step, std::uint64_t limit) {
    zel::ChunkedDecoder d(limit);
    Decoded r{zel::BodyState::NeedMore, "", 0};
    for (std::size_t i = 0; i < in.size() && d.state == zel::BodyState::NeedMore; i += step)
        r.used += d.feed(in.substr(i, step), r.data);
    r.state = d.state;
    return r;
}

// The chunked decoder over the raw bytes: whole, in pieces and byte by byte.
void checkChunkedCuts(std::string_view stream, std::size_t step) {
    const std::uint64_t limit = 1 + stream.size() / 2;
    Decoded whole = decodeInPieces(stream, stream.size() ? stream.size() : 1, limit);
    for (std::size_t s : {step, std::size_t(1)}) {
        Decoded cut = decodeInPieces(stream, s, limit);
        if (cut.state != whole.state || cut.data != whole.data || cut.used != whole.used)
            __builtin_trap();
    }
    if (whole.data.size() > limit) __builtin_trap();
    if (whole.used > stream.size()) __builtin_trap();
    if (whole.state == zel::BodyState::NeedMore && whole.used != stream.size()) __builtin_trap();
}

// The bytes encoded in chunks whose sizes come from the bytes themselves come back whole.
void checkChunkedRoundTrip(std::string_view data, std::size_t step) {
    std::string wire;
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t n =
            std::min(data.size() - i, 1 + static_cast<unsigned char>(data[i]) % (step + 7));
        wire += zel::chunkFrame(data.substr(i, n));
        i += n;
    }
    wire += step % 2 ? "0;ext=1\r\nX-Trailer: t\r\n\r\n" : "0\r\n\r\n";
    Decoded d = decodeInPieces(wire, step, data.size());
    if (d.state != zel::BodyState::Complete || d.data != data || d.used != wire.size())
        __builtin_trap();
    if (!data.empty()) {
        Decoded small = decodeInPieces(wire, step, data.size() - 1);
        if (small.state != zel::BodyState::TooLarge) __builtin_trap();
    }
}

std::size_t countLines(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string_view::npos;
         at = text.find("\r\n", at + 2))
        ++n;
    return n;
}

// Whether any header line starts with `name`, in any letter case.
bool hasHeaderLine(std::string_view head, std::string_view name) {
    std::size_t start = head.find("\r\n");
    while (start != std::string_view::npos) {
        start += 2;
        if (zel::startsWithNoCase(head.substr(start), name)) return true;
        start = head.find("\r\n", start);
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::size_t step = 1 + data[0] % 32;
    std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    checkChunkedCuts(stream, step);
    checkChunkedRoundTrip(stream.substr(0, 4096), step);

    zel::HeadReader reader;
    std::size_t fed = 0;
    for (std::size_t i = 0; i < stream.size(); i += step) {
        std::string_view piece = stream.substr(i, step);
        zel::HeadReader::State st = reader.append(piece);
        fed += piece.size();
        if (st != zel::HeadReader::State::NeedMore) break;
    }
    if (reader.data != stream.substr(0, fed)) __builtin_trap();

    // Reference: the first blank line, if it lies within what was fed.
    std::size_t end = stream.substr(0, fed).find("\r\n\r\n");
    switch (reader.state) {
    case zel::HeadReader::State::Complete:
        if (end != reader.headEnd) __builtin_trap();
        break;
    case zel::HeadReader::State::TooLarge:
        if (end != std::string_view::npos || fed <= zel::kMaxHeadBytes) __builtin_trap();
        return 0;
    case zel::HeadReader::State::NeedMore:
        if (end != std::string_view::npos || fed != stream.size()) __builtin_trap();
        return 0;
    }

    std::string_view head = reader.head();
    for (bool headRequest : {false, true}) {
        zel::AnswerHead a = zel::parseAnswerHead(head, headRequest);
        if (a.ok && (a.status < 100 || a.status > 999)) __builtin_trap();
        if (a.ok && headRequest && a.body != zel::AnswerHead::Body::None) __builtin_trap();
        if (a.body != zel::AnswerHead::Body::Length && a.length != 0) __builtin_trap();
        if (a.keepAlive && a.body == zel::AnswerHead::Body::UntilClose) __builtin_trap();
        if (zel::isStreamedAnswer(a) && (a.status > 499 || a.body == zel::AnswerHead::Body::None))
            __builtin_trap();
        // An answer whose end the two sides could see in different places
        // leaves its connection unused.
        const bool http10 = head.substr(0, 8) == "HTTP/1.0";
        if (a.keepAlive && a.body == zel::AnswerHead::Body::Chunked &&
            (a.announcesLength || http10))
            __builtin_trap();
        if (a.body == zel::AnswerHead::Body::Length &&
            (!a.announcesLength || a.announcedLength != a.length))
            __builtin_trap();
        // The model server's location and type add no header line.
        zel::GatewayReply reply{a.status, "{}"};
        reply.location = a.location;
        reply.toHead = headRequest;
        reply.announcesLength = a.announcesLength;
        reply.announcedLength = a.announcedLength;
        if (countLines(zel::replyHead(reply)) > 6) __builtin_trap();
        if (headRequest && zel::replyBytes(reply) != zel::replyHead(reply)) __builtin_trap();
        if (countLines(zel::streamReplyHead(a.status, a.contentType, a.location)) > 6)
            __builtin_trap();
    }
    zel::RequestLine line = zel::splitRequestLine(head);
    if (line.ok) {
        std::string_view firstLine = head.substr(0, head.find("\r\n"));
        if (line.method.find(' ') != std::string::npos) __builtin_trap();
        if (line.path.find(' ') != std::string::npos) __builtin_trap();
        if (line.method.size() + line.path.size() + 2 > firstLine.size()) __builtin_trap();
        if (line.path.find("\r\n") != std::string::npos) __builtin_trap();
    }
    zel::RequestFraming framing = zel::requestFraming(head);
    const bool originOk = zel::originAllowed(head);
    const bool hostOk = zel::hostAllowed(head);
    // Only a browser's request (an Origin or a fetch header) is judged by its host.
    if (!hostOk && !hasHeaderLine(head, "origin:") && !hasHeaderLine(head, "sec-fetch-"))
        __builtin_trap();

    // The whole connection handler over the same bytes, with a small body limit.
    const std::uint64_t maxBody = 4096;
    std::size_t at = 0;
    std::int64_t now = 0;
    zel::ClientChannel channel;
    channel.receive = [&](char* buf, std::size_t n, int waitMs) -> long {
        if (waitMs <= 0) __builtin_trap(); // never asked to wait for nothing
        now += 1;
        if (at >= stream.size()) return 0;
        std::size_t k = std::min(n, std::min(step, stream.size() - at));
        std::memcpy(buf, stream.data() + at, k);
        at += k;
        return static_cast<long>(k);
    };
    std::string sent;
    channel.send = [&](std::string_view b) {
        sent.append(b);
        return true;
    };
    channel.nowMs = [&] { return now; };
    std::atomic<bool> stopping{false};
    bool forwarded = false;
    zel::ConnectionLimits limits;
    limits.maxBody = maxBody;
    // A budget below the body limit now and then, so both refusals are met.
    zel::BodyBudget budget(64 * step);
    limits.bodyBudget = &budget;
    zel::ConnectionEnd e = zel::serveConnection(
        channel, stopping,
        [&](const zel::UpstreamRequest& r, const zel::AnswerSink&) {
            forwarded = true;
            if (!originOk || !hostOk) __builtin_trap();
            if (r.body.size() > maxBody) __builtin_trap();
            // The body held is within what the budget gave.
            if (budget.used() < r.body.size() || budget.used() > 64 * step) __builtin_trap();
            std::string_view after = stream.substr(reader.headEnd + 4);
            switch (framing.kind) {
            case zel::RequestFraming::Kind::None:
                if (!r.body.empty()) __builtin_trap();
                break;
            case zel::RequestFraming::Kind::Length:
                // Exactly the declared bytes, never what follows them.
                if (r.body.size() != framing.length || after.substr(0, r.body.size()) != r.body)
                    __builtin_trap();
                break;
            case zel::RequestFraming::Kind::Chunked: {
                Decoded d = decodeInPieces(after, after.size() ? after.size() : 1, maxBody);
                if (d.state != zel::BodyState::Complete || d.data != r.body) __builtin_trap();
                break;
            }
            case zel::RequestFraming::Kind::Malformed:
                __builtin_trap(); // never forwarded
            }
            return zel::DispatchOutcome{zel::GatewayReply{200, "{}"}};
        },
        limits);
    if (forwarded != (e == zel::ConnectionEnd::Served)) __builtin_trap();
    if (budget.used() != 0) __builtin_trap(); // every share given back
    if (e == zel::ConnectionEnd::Dropped && !sent.empty()) __builtin_trap();
    if (e != zel::ConnectionEnd::Dropped && sent.rfind("HTTP/1.1 ", 0) != 0) __builtin_trap();
    if (framing.kind == zel::RequestFraming::Kind::Malformed && line.ok &&
        zel::isMethodToken(line.method) && originOk && hostOk &&
        sent.rfind("HTTP/1.1 400 ", 0) != 0)
        __builtin_trap();
    // A web page's request is refused before its framing or body is looked at.
    if ((!originOk || !hostOk) && line.ok && zel::isMethodToken(line.method) &&
        e != zel::ConnectionEnd::Dropped && sent.rfind("HTTP/1.1 403 ", 0) != 0)
        __builtin_trap();
    return 0;
}
