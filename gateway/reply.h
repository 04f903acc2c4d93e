// The gateway's replies to its clients: status line, fixed headers, body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

struct GatewayReply {
    int status = 0;
    std::string body;
    // Sent as "Location:" when not empty (a redirect of the model server).
    std::string location{};
    // The answer to HEAD: no body is sent; "Content-Length:" gives the
    // model server's announced length, and is left out when it gave none.
    bool toHead = false;
    bool announcesLength = false;
    std::uint64_t announcedLength = 0;
};

// "OK" for 200-299, the phrase of 400, 401, 404, 500 and 502, "Error" otherwise.
std::string_view reasonPhrase(int status);

// "HTTP/1.1 <status> <reason>" plus the fixed JSON content type, the length
// and "Connection: close", ending with the blank line.
std::string replyHead(int status, std::size_t bodyLength);
// The same for a reply: its body's length (or, for HEAD, the announced one)
// and its "Location:" (control characters dropped) before "Connection: close".
std::string replyHead(const GatewayReply& reply);

// Head and body in one buffer (no body for HEAD).
std::string replyBytes(const GatewayReply& reply);

// {"error":{"message":"proxy error: <message>"}} with every double quote,
// backslash and line feed of the message replaced by a space.
std::string gatewayErrorBody(std::string_view message);

// The gateway's own error replies.
GatewayReply gatewayError(std::string_view message); // status 502
GatewayReply forbiddenOriginReply();                 // status 403
GatewayReply forbiddenHostReply();                   // status 403
GatewayReply requestTooLargeReply();                 // status 413
GatewayReply badFramingReply();                      // status 400, "bad request"
GatewayReply busyReply();                            // status 503, "busy"

// A streamed answer: the status line, the model server's content type (the
// JSON one when it named none), "Transfer-Encoding: chunked", its
// "Location:" when not empty, and "Connection: close". Control characters of
// the type and the location are dropped.
std::string streamReplyHead(int status, std::string_view contentType,
                            std::string_view location = {});
// One piece of a streamed answer in the chunked coding; empty for an empty piece.
std::string chunkFrame(std::string_view piece);
// The closing chunk: only a stream that ended cleanly gets it.
inline constexpr std::string_view kLastChunk = "0\r\n\r\n";

} // namespace zel
