#include "gateway/body_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;

namespace {

struct Decoded {
    BodyState state;
    std::string data;
    std::size_t used; // bytes of the input taken
};

// Feeds `in` in pieces of `step` bytes (0: all at once).
Decoded decode(std::string_view in, std::size_t step = 0, std::uint64_t limit = UINT64_MAX) {
    ChunkedDecoder d(limit);
    Decoded r{BodyState::NeedMore, "", 0};
    if (step == 0) step = in.size() ? in.size() : 1;
    for (std::size_t i = 0; i < in.size() && d.state == BodyState::NeedMore; i += step) {
        std::string_view piece = in.substr(i, step);
        r.used += d.feed(piece, r.data);
    }
    r.state = d.state;
    return r;
}

TEST(GatewayChunked, WellFormedBodies) {
    struct Case {
        const char* what;
        std::string wire;
        std::string data;
    };
    const std::vector<Case> cases = {
        {"one chunk", "5\r\nhello\r\n0\r\n\r\n", "hello"},
        {"two chunks", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world"},
        {"empty body", "0\r\n\r\n", ""},
        {"upper-case hex", "A\r\n0123456789\r\n0\r\n\r\n", "0123456789"},
        {"lower-case hex, leading zeros", "000a\r\n0123456789\r\n00\r\n\r\n", "0123456789"},
        {"extensions", "5;name=value\r\nhello\r\n0;last\r\n\r\n", "hello"},
        {"blanks before an extension", "5 \t;x\r\nhello\r\n0\r\n\r\n", "hello"},
        {"blanks after the size", "5  \r\nhello\r\n0\r\n\r\n", "hello"},
        {"trailers", "5\r\nhello\r\n0\r\nX-Sum: 1\r\nX-Other: 2\r\n\r\n", "hello"},
        {"data holding CRLF", "4\r\n\r\n\r\n\r\n0\r\n\r\n", "\r\n\r\n"},
        {"binary data", std::string("3\r\n\0\xff\n\r\n0\r\n\r\n", 13), std::string("\0\xff\n", 3)},
    };
    for (const auto& c : cases) {
        // Whole, byte by byte and in threes: the same result.
        for (std::size_t step : {std::size_t(0), std::size_t(1), std::size_t(3)}) {
            Decoded d = decode(c.wire, step);
            EXPECT_EQ(d.state, BodyState::Complete) << c.what << " step " << step;
            EXPECT_EQ(d.data, c.data) << c.what << " step " << step;
            EXPECT_EQ(d.used, c.wire.size()) << c.what << " step " << step;
        }
    }
}

TEST(GatewayChunked, StopsAtTheEnd) {
    // What follows the end (a pipelined request) is left unused.
    const std::string wire = "3\r\nabc\r\n0\r\n\r\nGET / HTTP/1.1\r\n\r\n";
    ChunkedDecoder d;
    std::string out;
    EXPECT_EQ(d.feed(wire, out), wire.find("GET"));
    EXPECT_EQ(d.state, BodyState::Complete);
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(d.feed("more", out), 0u); // nothing more is taken
    EXPECT_EQ(out, "abc");
}

TEST(GatewayChunked, Unfinished) {
    for (const char* wire : {"", "5", "5\r", "5\r\nhel", "5\r\nhello", "5\r\nhello\r\n",
                             "5\r\nhello\r\n0\r\n", "0\r\nX-A: 1\r\n", "0\r\n\r"}) {
        Decoded d = decode(wire, 1);
        EXPECT_EQ(d.state, BodyState::NeedMore) << wire;
    }
}

TEST(GatewayChunked, Malformed) {
    const std::vector<std::string> cases = {
        "\r\nhello\r\n0\r\n\r\n",     // no size
        "x\r\n",                      // not hexadecimal
        "-5\r\nhello\r\n0\r\n\r\n",   // sign
        "0x5\r\nhello\r\n0\r\n\r\n",  // prefix
        "5\nhello\r\n0\r\n\r\n",      // lone LF after the size
        "5\r\r\nhello",               // CR, then no LF
        "5\r\nhelloX\r\n0\r\n\r\n",   // data longer than its size
        "5\r\nhell\r\n0\r\n\r\n",     // shorter (the CR lands in the data, then "\n0" is no CRLF)
        "5\r\nhello\n0\r\n\r\n",      // lone LF after the data
        "5\r\nhello\r\n0\r\n\n",      // lone LF ending the trailers
        "5\r\nhello\r\n0\r\nX: 1\n",  // lone LF in a trailer
        "5 x\r\nhello\r\n",           // text after the blanks
        "5;a\nb\r\n",                 // LF inside an extension
        std::string("5;a\0b\r\n", 7), // control character inside an extension
        " 5\r\nhello\r\n",            // blank before the size
    };
    for (const auto& wire : cases) {
        for (std::size_t step : {std::size_t(0), std::size_t(1)}) {
            Decoded d = decode(wire, step);
            EXPECT_EQ(d.state, BodyState::Malformed) << wire << " step " << step;
        }
    }
    // Lines without end.
    EXPECT_EQ(decode("5;" + std::string(kMaxChunkLineBytes, 'x')).state, BodyState::Malformed);
    EXPECT_EQ(decode("0\r\nX: " + std::string(kMaxTrailerBytes, 'x')).state, BodyState::Malformed);
    // Long but within the limits.
    std::string longExt = "1;" + std::string(kMaxChunkLineBytes - 3, 'x') + "\r\nA\r\n0\r\n\r\n";
    EXPECT_EQ(decode(longExt).state, BodyState::Complete);
}

TEST(GatewayChunked, Limits) {
    // The announced size alone is refused before any of its data arrives.
    Decoded big = decode("11\r\n", 0, 16);
    EXPECT_EQ(big.state, BodyState::TooLarge);
    EXPECT_EQ(big.data, "");
    // Together with the chunks before it.
    EXPECT_EQ(decode("8\r\n12345678\r\n9\r\n", 0, 16).state, BodyState::TooLarge);
    Decoded exact = decode("8\r\n12345678\r\n8\r\n12345678\r\n0\r\n\r\n", 1, 16);
    EXPECT_EQ(exact.state, BodyState::Complete);
    EXPECT_EQ(exact.data.size(), 16u);
    // Sizes beyond 64 bits do not wrap round to a small one.
    EXPECT_EQ(decode("10000000000000005\r\nhello").state, BodyState::TooLarge);
    EXPECT_EQ(decode("FFFFFFFFFFFFFFFF\r\n", 0, 1u << 26).state, BodyState::TooLarge);
}

TEST(GatewayBodyReader, LengthTakesExactlyTheLength) {
    BodyReader r = BodyReader::ofLength(5);
    EXPECT_EQ(r.feed("hel"), BodyState::NeedMore);
    EXPECT_EQ(r.feed("lo, and the next request"), BodyState::Complete);
    EXPECT_EQ(r.body, "hello");
    EXPECT_EQ(r.extraBytes, std::string(", and the next request").size());
    EXPECT_EQ(r.feed("later"), BodyState::Complete);
    EXPECT_EQ(r.body, "hello");

    BodyReader none = BodyReader::ofLength(0);
    EXPECT_EQ(none.state, BodyState::Complete);
    EXPECT_EQ(none.feed("text sent without a length"), BodyState::Complete);
    EXPECT_EQ(none.body, "");
}

TEST(GatewayBodyReader, ChunkedDecodesAndLimits) {
    BodyReader r = BodyReader::chunked(100);
    EXPECT_EQ(r.feed("4\r\n{\"a\"\r"), BodyState::NeedMore);
    EXPECT_EQ(r.feed("\n2\r\n:1\r\n1\r\n}\r\n0\r\n\r\nextra"), BodyState::Complete);
    EXPECT_EQ(r.body, "{\"a\":1}");
    EXPECT_EQ(r.extraBytes, 5u);

    BodyReader small = BodyReader::chunked(4);
    EXPECT_EQ(small.feed("5\r\nhello\r\n0\r\n\r\n"), BodyState::TooLarge);
    BodyReader broken = BodyReader::chunked(100);
    EXPECT_EQ(broken.feed("5\r\nhello0\r\n\r\n"), BodyState::Malformed);
}

} // namespace
