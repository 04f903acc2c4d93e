// Fuzzes the gateway's request-head reader: any bytes, cut into reads at
// positions chosen by the input, must end the head where a one-shot search
// does, and the readers of the head must stay inside it.
#include "gateway/connection.h"
#include "gateway/http_head.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::size_t step = 1 + data[0] % 32;
    std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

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
    zel::RequestLine line = zel::splitRequestLine(head);
    if (line.ok) {
        std::string_view firstLine = head.substr(0, head.find("\r\n"));
        if (line.method.find(' ') != std::string::npos) __builtin_trap();
        if (line.path.find(' ') != std::string::npos) __builtin_trap();
        if (line.method.size() + line.path.size() + 2 > firstLine.size()) __builtin_trap();
        if (line.path.find("\r\n") != std::string::npos) __builtin_trap();
    }
    (void)zel::contentLengthOf(head);
    (void)zel::originAllowed(head);

    // The whole connection handler over the same bytes, with a small body limit.
    std::size_t at = 0;
    zel::ClientChannel channel;
    channel.receive = [&](char* buf, std::size_t n) -> long {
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
    std::atomic<bool> stopping{false};
    bool forwarded = false;
    zel::ConnectionEnd e = zel::serveConnection(
        channel, stopping,
        [&](const zel::UpstreamRequest& r) {
            forwarded = true;
            if (r.body.size() > 4096 + 8192) __builtin_trap();
            return zel::GatewayReply{200, "{}"};
        },
        4096);
    if (forwarded != (e == zel::ConnectionEnd::Served)) __builtin_trap();
    if (e == zel::ConnectionEnd::Dropped && !sent.empty()) __builtin_trap();
    if (e != zel::ConnectionEnd::Dropped && sent.rfind("HTTP/1.1 ", 0) != 0) __builtin_trap();
    return 0;
}
