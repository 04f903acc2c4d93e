// Blocking exchanges with the server in effect.
//
// There is one exchange: a request whose body is handed over in pieces. A
// plain JSON request is one piece; a large upload streams its pieces so the
// body never has to exist whole. Every exchange uses the same server, base
// path, header, time-outs and answer rules.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zel {

struct HttpResult {
    int status = 0;        // 0 when no response was received
    std::string body;      // only for status 200, and only without a sink
    bool complete = false; // the body was read to its end
    bool tooLarge = false; // the body was longer (or announced longer) than the limit
};

// Product User-Agent sent with every request and the event stream.
inline constexpr const wchar_t* kUserAgent = L"ZelWallMaster/1.0";

// Replaces `piece` with the next part of the body; an empty piece ends it.
// Returns false when the body cannot be completed (the request is abandoned).
using BodyPieces = std::function<bool(std::string& piece)>;
// Bytes of the body sent so far, after each piece.
using SendProgress = std::function<void(std::uint64_t sent)>;
// Bytes of the answer read so far and the announced length (0 when unknown).
using ReceiveProgress = std::function<void(std::uint64_t got, std::uint64_t total)>;
// Takes the next piece of the answer's body as it arrives, instead of the
// body being kept whole; false stops the reading (the result is then not
// complete).
using BodySink = std::function<bool(std::string_view piece)>;

struct HttpExchange {
    std::string_view method = "GET";
    std::string_view path;    // begins with "/", appended to the server's base path
    std::uint64_t length = 0; // body length in bytes; no body when 0
    BodyPieces pieces;        // the body, exactly `length` bytes
    SendProgress sent;        // optional
    ReceiveProgress received; // optional
    BodySink sink;            // optional: the body goes here, not into the result
    std::uint64_t limit = 0;  // the most body bytes taken (0: no limit)
};

// The exchange with the server of the calling thread's request context. A
// body that fails, or that comes out longer or shorter than `length`,
// abandons it: status 0, empty body. The answer's body is read only for
// status 200; `complete` is false when the connection ended before the
// announced length. An answer announced longer than `limit` is not read at
// all, and reading stops at the limit; both set `tooLarge`.
HttpResult httpExchange(const HttpExchange& exchange);

// method "GET"/"POST"; the body is sent whole.
HttpResult httpRequest(std::string_view method, std::string_view path, std::string_view body);

} // namespace zel
