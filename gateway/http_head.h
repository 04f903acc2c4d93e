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

// Body length announced by the head's last "Content-Length:" line (name in any
// letter case; leading blanks skipped; digits up to the first non-digit; 0 when
// there are none). 0 without such a line. Saturates instead of wrapping.
std::uint64_t contentLengthOf(std::string_view head);

// False when any "Origin:" line names something other than http://127.0.0.1,
// http://localhost or http://[::1] (with or without a port). A head without an
// "Origin:" line is allowed.
bool originAllowed(std::string_view head);

} // namespace zel
