// Reading a client's request head: where it ends, its request line, the body
// length it announces and the origin it names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

// Largest head held while looking for its end; beyond it the client is dropped.
inline constexpr std::size_t kMaxHeadBytes = 65536;

// Collects received bytes until the blank line that ends the head. The end is
// searched only in bytes not looked at before (plus the three before them), so
// a head that arrives one byte at a time costs linear time.
struct HeadReader {
    enum class State { NeedMore, Complete, TooLarge };

    std::string data;        // everything received so far
    std::size_t headEnd = 0; // offset of "\r\n\r\n" once Complete
    State state = State::NeedMore;

    State append(std::string_view chunk);
    // The bytes before the blank line (valid once Complete).
    std::string_view head() const { return std::string_view(data).substr(0, headEnd); }
    // The bytes after the blank line (valid once Complete).
    std::string_view rest() const { return std::string_view(data).substr(headEnd + 4); }

  private:
    std::size_t scanned_ = 0;
};

struct RequestLine {
    bool ok = false;
    std::string method;
    std::string path;
};

// Splits the first line of the head: method up to the first space, path up to
// the second. Not ok when the line is empty, has no space, nothing after the
// first space, or no second space.
RequestLine splitRequestLine(std::string_view head);

// How the request's body is framed. "Content-Length:" must be plain decimal
// digits, and every such line must give the same value; "Transfer-Encoding:"
// must name exactly "chunked" (any letter case), never beside a length. A
// framing header with a blank before its colon or continued on a folded line
// is malformed too. Without either header the body is empty.
struct RequestFraming {
    enum class Kind { None, Length, Chunked, Malformed };
    Kind kind = Kind::None;
    std::uint64_t length = 0; // Kind::Length; saturates instead of wrapping
};
RequestFraming requestFraming(std::string_view head);

// True for a method made only of HTTP token characters (letters, digits and
// "!#$%&'*+-.^_`|~"), which can go into the upstream request line as it is.
bool isMethodToken(std::string_view method);

// False when any "Origin:" line names something other than http://127.0.0.1,
// http://localhost or http://[::1] (with or without a port). A head without an
// "Origin:" line is allowed.
bool originAllowed(std::string_view head);

// False for a browser's request that reached the gateway under a name other
// than its own (DNS rebinding: a page's name made to point at 127.0.0.1): a
// "Host:" line naming something other than 127.0.0.1, localhost or [::1]
// (with or without a port) in a head that carries an "Origin:" line or any
// "Sec-Fetch-*" header. Browsers send those; programs and the tunnel do not,
// so their requests pass under any name. A head without "Host:" is no
// browser's and is allowed.
bool hostAllowed(std::string_view head);

} // namespace zel
