// The exchange with the model server as bytes: the request the gateway
// writes, the answer head it reads and how the answer's body is framed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

// Largest answer head accepted from the model server.
inline constexpr std::size_t kMaxAnswerHeadBytes = 65536;

// The request head: "<method> <path> HTTP/1.1", Host, User-Agent "zel-gw",
// "Authorization: Bearer <key>", the JSON content type and the body's length
// (a length of 0 only for methods that carry a body: POST, PUT and PATCH).
// The path goes as the client wrote it, except that bytes which may not stand
// in a request line (controls, blanks, DEL, bytes above 127) are
// percent-escaped; an empty path is "/". Control characters of the key are
// dropped, so it cannot add a header.
std::string upstreamRequestHead(std::string_view method, std::string_view path,
                                std::string_view host, int port, std::string_view apiKey,
                                std::size_t bodyLength);

struct AnswerHead {
    enum class Body {
        None,       // no body: 1xx, 204, 304, or the answer to HEAD
        Length,     // exactly `length` bytes
        Chunked,    // the chunked coding
        UntilClose, // everything until the server closes
    };
    bool ok = false; // false: not an HTTP/1.x status line, or a broken length
    int status = 0;
    Body body = Body::None;
    std::uint64_t length = 0;
    std::string contentType;
    std::string location; // the first "Location:" value
    // A valid "Content-Length:" and its value, also where no body follows
    // (the answer to HEAD announces the length a GET would get).
    bool announcesLength = false;
    std::uint64_t announcedLength = 0;
    // The connection may carry a later request. Never after an answer whose
    // end the two sides could see in different places: a length beside the
    // chunked coding, or the coding in an HTTP/1.0 answer.
    bool keepAlive = false;
};

// Reads the answer head (the bytes before the blank line). `headRequest`: the
// request was HEAD, so no body follows whatever the head says.
AnswerHead parseAnswerHead(std::string_view head, bool headRequest);

// An interim answer (1xx other than 101) is followed by the real one.
bool isInterimAnswer(const AnswerHead& head);

// A streamed answer is passed on piece by piece as it arrives: a status from
// 1 to 499 with a body that is chunked or is an event stream
// ("text/event-stream"). Everything else is held and sent on whole.
bool isStreamedAnswer(const AnswerHead& head);

} // namespace zel
