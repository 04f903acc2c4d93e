// Reading a message body as it arrives: a fixed length, or the chunked
// transfer coding (size line, data, CRLF, ... a zero size and the trailers).
// Used for client requests and for the model server's answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

enum class BodyState {
    NeedMore,  // the body goes on
    Complete,  // the whole body has been read
    Malformed, // the framing is broken
    TooLarge,  // more body than the limit allows
};

// Longest chunk size line (with its extensions) and the most trailer bytes.
inline constexpr std::size_t kMaxChunkLineBytes = 4096;
inline constexpr std::size_t kMaxTrailerBytes = 65536;

// Decodes the chunked coding strictly: hexadecimal sizes, CRLF line ends (a
// lone LF is malformed), data followed by CRLF, a zero-size chunk, then
// trailer lines up to an empty one. Pieces may be cut anywhere.
struct ChunkedDecoder {
    explicit ChunkedDecoder(std::uint64_t limit = UINT64_MAX) : limit(limit) {}

    // Decodes from `in`, appending the data bytes to `out`. Returns how many
    // bytes of `in` were used: all of them unless the body ended (or broke)
    // inside `in`; what follows the end belongs to no body.
    std::size_t feed(std::string_view in, std::string& out);

    std::uint64_t limit;       // most data bytes accepted
    std::uint64_t decoded = 0; // data bytes so far
    BodyState state = BodyState::NeedMore;

  private:
    enum class Step {
        Size,        // hexadecimal digits of a size
        SizeBlank,   // blanks after the digits
        Extension,   // ";..." up to the CR
        SizeLf,      // the LF after the size line's CR
        Data,        // `left` data bytes
        DataCr,      // the CR after the data
        DataLf,      // the LF after the data
        TrailerLine, // a trailer line (or the empty line that ends them)
        TrailerLf,   // the LF after a trailer line's CR
    };
    Step step_ = Step::Size;
    std::uint64_t size_ = 0;
    std::uint64_t left_ = 0;
    std::size_t digits_ = 0;
    std::size_t lineBytes_ = 0;    // of the current size or trailer line
    std::size_t trailerBytes_ = 0; // all trailers together
};

// A request body: exactly `length` bytes, or a chunked one. Bytes after the
// body's end are never part of it.
struct BodyReader {
    static BodyReader ofLength(std::uint64_t length);
    static BodyReader chunked(std::uint64_t limit);

    // Takes the next received bytes; the state says whether more are needed.
    BodyState feed(std::string_view in);

    std::string body;
    BodyState state = BodyState::NeedMore;
    bool isChunked = false;
    std::uint64_t expected = 0; // length mode: bytes still missing
    ChunkedDecoder decoder;
    // Bytes received after the end of the body (never forwarded).
    std::uint64_t extraBytes = 0;
};

} // namespace zel
