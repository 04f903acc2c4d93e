#include "gateway/http_head.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;

namespace {

TEST(GatewayHeadReader, EndFoundAcrossEveryCut) {
    const std::string request = "POST /v1/x HTTP/1.1\r\nHost: a\r\n\r\nBODY";
    const std::size_t end = request.find("\r\n\r\n");
    // Split into two reads at every point, and three reads around the blank line.
    for (std::size_t cut = 0; cut <= request.size(); ++cut) {
        HeadReader r;
        r.append(request.substr(0, cut));
        r.append(request.substr(cut));
        ASSERT_EQ(r.state, HeadReader::State::Complete) << cut;
        EXPECT_EQ(r.headEnd, end) << cut;
        EXPECT_EQ(r.head(), "POST /v1/x HTTP/1.1\r\nHost: a");
        // Reading stops with the read that completes the head; what that read
        // brought after the blank line is the start of the body.
        std::size_t bodyStart = end + 4;
        EXPECT_EQ(r.rest(), cut >= bodyStart ? request.substr(bodyStart, cut - bodyStart) : "BODY");
    }
    for (std::size_t a = end; a <= end + 4; ++a) {
        HeadReader r;
        r.append(request.substr(0, a));
        r.append(request.substr(a, 1));
        r.append(request.substr(a + 1));
        EXPECT_EQ(r.state, HeadReader::State::Complete) << a;
        EXPECT_EQ(r.headEnd, end) << a;
    }
}

TEST(GatewayHeadReader, ByteByByteAndEarlyStates) {
    const std::string request = "GET / HTTP/1.1\r\n\r\n";
    HeadReader r;
    for (std::size_t i = 0; i + 1 < request.size(); ++i)
        EXPECT_EQ(r.append(request.substr(i, 1)), HeadReader::State::NeedMore) << i;
    EXPECT_EQ(r.append(request.substr(request.size() - 1)), HeadReader::State::Complete);
    EXPECT_EQ(r.head(), "GET / HTTP/1.1");
    EXPECT_EQ(r.rest(), "");

    HeadReader blank; // a request that is only the blank line: an empty head
    EXPECT_EQ(blank.append("\r\n\r\n"), HeadReader::State::Complete);
    EXPECT_EQ(blank.head(), "");

    HeadReader lone; // a bare "\n\n" is no end
    EXPECT_EQ(lone.append("GET / HTTP/1.1\n\n"), HeadReader::State::NeedMore);
}

TEST(GatewayHeadReader, SizeLimit) {
    // Exactly the limit without an end: still waiting; one byte more: too large.
    HeadReader r;
    EXPECT_EQ(r.append(std::string(kMaxHeadBytes, 'a')), HeadReader::State::NeedMore);
    EXPECT_EQ(r.append("a"), HeadReader::State::TooLarge);
    EXPECT_EQ(r.append("\r\n\r\n"), HeadReader::State::TooLarge); // stays refused

    // An end that arrives in the read that crosses the limit is still found.
    HeadReader late;
    late.append(std::string(kMaxHeadBytes - 2, 'a'));
    EXPECT_EQ(late.append("\r\n\r\nmore body"), HeadReader::State::Complete);
    EXPECT_EQ(late.headEnd, kMaxHeadBytes - 2);
}

TEST(GatewayRequestLine, Splitting) {
    struct Case {
        const char* head;
        bool ok;
        const char* method;
        const char* path;
    };
    const Case cases[] = {
        {"GET /v1/models HTTP/1.1", true, "GET", "/v1/models"},
        {"POST /v1/chat?a=1&b=2 HTTP/1.1\r\nHost: x", true, "POST", "/v1/chat?a=1&b=2"},
        {"GET /x", false, "", ""},          // one space: no second space
        {"GET", false, "", ""},             // no space
        {"GET ", false, "", ""},            // nothing after the first space
        {"", false, "", ""},                // empty head
        {"GET  HTTP/1.1", true, "GET", ""}, // empty path between the spaces
        {" / HTTP/1.1", true, "", "/"},     // empty method
        {"GET / ", true, "GET", "/"},       // version may be empty
        {"GET /a b HTTP/1.1", true, "GET", "/a"},
        // Only the request line counts: spaces in later lines do not make one.
        {"GET\r\nHost: a b", false, "", ""},
        {"GET /x\r\nHost: a", false, "", ""},
    };
    for (const auto& c : cases) {
        RequestLine r = splitRequestLine(c.head);
        EXPECT_EQ(r.ok, c.ok) << c.head;
        EXPECT_EQ(r.method, c.method) << c.head;
        EXPECT_EQ(r.path, c.path) << c.head;
    }
}

TEST(GatewayRequestFraming, LengthsAndCodings) {
    using K = RequestFraming::Kind;
    struct Case {
        const char* head;
        K kind;
        std::uint64_t length;
    };
    const Case cases[] = {
        {"POST / HTTP/1.1\r\nContent-Length: 12", K::Length, 12},
        {"POST / HTTP/1.1\r\ncontent-length: 7", K::Length, 7},
        {"POST / HTTP/1.1\r\nCONTENT-LENGTH:9", K::Length, 9},
        {"POST / HTTP/1.1\r\ncOnTeNt-LeNgTh: \t 42", K::Length, 42},
        {"POST / HTTP/1.1\r\nContent-Length: 12   ", K::Length, 12},
        {"POST / HTTP/1.1\r\nContent-Length: 0", K::Length, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 007", K::Length, 7},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999", K::Length, UINT64_MAX},
        {"POST / HTTP/1.1", K::None, 0},
        {"POST / HTTP/1.1\r\nX-Content-Length: 12", K::None, 0},
        // The request line is no header.
        {"Content-Length: 3", K::None, 0},
        // Repeated with the same value: one length.
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\ncontent-length: 5", K::Length, 5},
        // Values read loosely before: malformed now.
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 8", K::Malformed, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 8\r\ncontent-length: 0", K::Malformed, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 12abc", K::Malformed, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 5abc", K::Malformed, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 12 34", K::Malformed, 0},
        {"POST / HTTP/1.1\r\nContent-Length: abc", K::Malformed, 0},
        {"POST / HTTP/1.1\r\nContent-Length:", K::Malformed, 0},
        {"POST / HTTP/1.1\r\nContent-Length: -5", K::Malformed, 0},
        {"POST / HTTP/1.1\r\nContent-Length: +5", K::Malformed, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 5, 5", K::Malformed, 0},
        {"POST / HTTP/1.1\r\nContent-Length : 12", K::Malformed, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 1\r\n 2", K::Malformed, 0}, // folded
        // A folded line after another header is that header's.
        {"POST / HTTP/1.1\r\nX-A: 1\r\n Content-Length: 12", K::None, 0},
        // Chunked, in any letter case, alone.
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked", K::Chunked, 0},
        {"POST / HTTP/1.1\r\ntransfer-encoding:  CHUNKED ", K::Chunked, 0},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: ,chunked,", K::Chunked, 0},
        // Any other coding, or chunked beside a length or twice: malformed.
        {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip", K::Malformed, 0},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: identity", K::Malformed, 0},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked", K::Malformed, 0},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked",
         K::Malformed, 0},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked, chunked", K::Malformed, 0},
        {"POST / HTTP/1.1\r\nTransfer-Encoding:", K::Malformed, 0},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunkedx", K::Malformed, 0},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 5", K::Malformed, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked", K::Malformed, 0},
        {"POST / HTTP/1.1\r\nTransfer-Encoding : chunked", K::Malformed, 0},
    };
    for (const auto& c : cases) {
        RequestFraming f = requestFraming(c.head);
        EXPECT_EQ(f.kind, c.kind) << c.head;
        EXPECT_EQ(f.length, c.length) << c.head;
    }
}

TEST(GatewayRequestLine, MethodTokens) {
    for (const char* good : {"GET", "POST", "M-SEARCH", "x!#$%&'*+.^_`|~9"})
        EXPECT_TRUE(isMethodToken(good)) << good;
    for (const char* bad : {"", "GE\tT", "PO\nST", "GET\r", "G(ET)", "G\"", "\xe4\xbd\xa0", "A:B"})
        EXPECT_FALSE(isMethodToken(bad)) << bad;
}

TEST(GatewayOrigin, OnlyLoopbackPagesMayCall) {
    struct Case {
        const char* origin; // nullptr: no Origin line
        bool allowed;
    };
    const Case cases[] = {
        {nullptr, true},
        {"http://127.0.0.1", true},
        {"http://127.0.0.1:5173", true},
        {"http://localhost", true},
        {"http://localhost:8080", true},
        {"http://[::1]:3000", true},
        {"http://[::1]", true},
        {"HTTP://LOCALHOST:1", true},
        {"  http://localhost:80  ", true},
        {"http://evil.example", false},
        {"https://localhost", false},
        {"http://localhost.evil.example", false},
        {"http://127.0.0.1.evil.example", false},
        {"http://localhost:80/", false},
        {"http://localhost:", false},
        {"http://localhost:123456", false},
        {"http://localhost:80x", false},
        {"http://127.0.0.2", false},
        {"null", false},
        {"", false},
    };
    for (const auto& c : cases) {
        std::string head = "POST /v1/chat HTTP/1.1\r\nHost: 127.0.0.1:1235";
        if (c.origin) head += std::string("\r\nOrigin:") + c.origin;
        head += "\r\nContent-Length: 2";
        EXPECT_EQ(originAllowed(head), c.allowed) << (c.origin ? c.origin : "(none)");
    }
    // Any letter case of the name; any foreign line among several refuses.
    EXPECT_FALSE(originAllowed("GET / HTTP/1.1\r\norigin: http://evil.example"));
    EXPECT_FALSE(
        originAllowed("GET / HTTP/1.1\r\nOrigin: http://localhost\r\nOrigin: http://evil.example"));
    // The host is another rule's (tunnelled requests carry the tunnel's name).
    EXPECT_TRUE(originAllowed("GET / HTTP/1.1\r\nHost: tunnel.example.net"));
    // Lines merely containing the name are other headers.
    EXPECT_TRUE(originAllowed("GET / HTTP/1.1\r\nX-Origin: http://evil.example"));
}

} // namespace
