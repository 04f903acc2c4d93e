/*
 * Pins both directions of the gateway's talk with a model server: the request head it sends and
 * how it reads the answer's head. upstreamRequestHead builds the head from method, path, host,
 * port, key and body length. parseAnswerHead turns the answer's head into an AnswerHead, which
 * says where the body ends, whether the connection can be used again and what to pass on to the
 * client. isStreamedAnswer and isInterimAnswer then decide from that result alone. The parser is
 * given the head without the blank line that ends it.
 */
#include "gateway/upstream_wire.h"

#include <gtest/gtest.h>

#include <string>

using namespace zel;

namespace {

TEST(GatewayUpstreamRequest, HeadCarriesTheKeyAndTheLength) {
    // The %20 in the query stays as it is: a percent sign is not encoded again, or the model
    // server would see %2520.
    EXPECT_EQ(upstreamRequestHead("POST", "/v1/chat/completions?x=%20", "127.0.0.1", 58390,
                                  "kpt-range-7m", 17),
              "POST /v1/chat/completions?x=%20 HTTP/1.1\r\n"
              "Host: 127.0.0.1:58390\r\n"
              "User-Agent: zel-gw\r\n"
              "Authorization: Bearer kpt-range-7m\r\n"
              "Content-Type: application/json; charset=utf-8\r\n"
              "Content-Length: 17\r\n\r\n");
    // No body: a length only where the method carries one.
    EXPECT_EQ(upstreamRequestHead("GET", "/v1/models", "127.0.0.1", 1, "k", 0).find("Length"),
              std::string::npos);
    // A POST without a body states a length of 0, while the GET above leaves the header out.
    EXPECT_NE(
        upstreamRequestHead("POST", "/", "127.0.0.1", 1, "k", 0).find("Content-Length: 0\r\n"),
        std::string::npos);
    // An empty key still sends the header (the model server decides).
    EXPECT_NE(upstreamRequestHead("GET", "/", "h", 1, "", 0).find("Authorization: Bearer \r\n"),
              std::string::npos);
}

TEST(GatewayUpstreamRequest, PathAndKeyCannotBreakTheHead) {
    struct Case {
        // A std::string and not a const char*, because the last row holds a NUL byte that would
        // cut a C string short; its length of 4 is given for the same reason.
        std::string path;
        const char* line;
    };
    // Blanks, control bytes, DEL and bytes above ASCII are written as % and two upper-case hex
    // digits, byte by byte: the one character in the row before the last is three UTF-8 bytes and
    // gives %E4%BD%A0. An encoded CR or LF cannot end the request line early. An empty path
    // becomes "/", since the line needs a target.
    const Case cases[] = {
        {"/v1/models", "GET /v1/models HTTP/1.1"},
        {"", "GET / HTTP/1.1"},
        {"/a?b=c&d={e}#f", "GET /a?b=c&d={e}#f HTTP/1.1"}, // printable bytes as written
        {"/a\tb", "GET /a%09b HTTP/1.1"},
        {"/a\rX-Evil: 1", "GET /a%0DX-Evil:%201 HTTP/1.1"},
        {"/a\nX-Evil: 1", "GET /a%0AX-Evil:%201 HTTP/1.1"},
        {"/\x7f", "GET /%7F HTTP/1.1"},
        {"/你", "GET /%E4%BD%A0 HTTP/1.1"},
        {std::string("/a\0b", 4), "GET /a%00b HTTP/1.1"},
    };
    for (const auto& c : cases) {
        std::string h = upstreamRequestHead("GET", c.path, "127.0.0.1", 80, "k", 0);
        // Cutting at the first CRLF compares the whole request line, so a raw line break let
        // through from the path would show up as a shorter line.
        EXPECT_EQ(h.substr(0, h.find("\r\n")), c.line) << c.path;
    }
    // The key is treated differently from the path: its CR and LF are dropped, not
    // percent-encoded, and the rest stays on the Authorization line.
    std::string h = upstreamRequestHead("GET", "/", "127.0.0.1", 80, "key\r\nX-Evil: 1", 0);
    EXPECT_NE(h.find("Authorization: Bearer keyX-Evil: 1\r\n"), std::string::npos) << h;
    EXPECT_EQ(h.find("\r\nX-Evil"), std::string::npos);
}

// The order of precedence is what matters here. A HEAD request or a 1xx, 204 or 304 status means
// no body whatever the headers say; then comes a final chunked coding, then a length, and
// otherwise the close ends the body. A body that ends with the close rules out keeping the
// connection.
TEST(GatewayAnswerHead, StatusAndFraming) {
    using B = AnswerHead::Body;
    struct Case {
        const char* head;
        bool headRequest;
        bool ok;
        int status;
        B body;
        // The body bytes to read, and so 0 unless the body is framed by a length: the 304 row
        // announces 50 but expects 0 here.
        std::uint64_t length;
        bool keepAlive;
    };
    // A malformed length fails the head when it stands alone, but "5x" beside a chunked coding is
    // tolerated, because the length is not used there. HTTP/1.1 keeps the connection unless told
    // to close; HTTP/1.0 closes unless told keep-alive.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 12", false, true, 200, B::Length, 12, true},
        {"HTTP/1.1 200 OK\r\ncontent-length:  3 \r\nConnection: close", false, true, 200, B::Length,
         3, false},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", false, true, 200, B::Chunked, 0, true},
        // Chunked wins over a length, and the connection carries nothing more:
        // the model server may have meant the length.
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked", false, true, 200,
         B::Chunked, 0, false},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 5", false, true, 200,
         B::Chunked, 0, false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5x\r\nTransfer-Encoding: chunked", false, true, 200,
         B::Chunked, 0, false},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\nTransfer-Encoding: chunked", false, true,
         404, B::Chunked, 0, false},
        // The coding in an HTTP/1.0 answer: read as chunked, never kept.
        {"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive", false, true,
         200, B::Chunked, 0, false},
        {"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked", false, true, 200, B::Chunked, 0, false},
        // Even where no body follows (HEAD, 304) the doubt ends the connection.
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked", true, true, 200,
         B::None, 0, false},
        // Another final coding, or none at all: the close ends the body.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip", false, true, 200, B::UntilClose, 0,
         false},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream", false, true, 200, B::UntilClose, 0,
         false},
        {"HTTP/1.0 200 OK\r\nContent-Length: 2", false, true, 200, B::Length, 2, false},
        {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive", false, true, 200,
         B::Length, 2, true},
        {"HTTP/1.1 204 No Content", false, true, 204, B::None, 0, true},
        {"HTTP/1.1 304 Not Modified\r\nContent-Length: 50", false, true, 304, B::None, 0, true},
        {"HTTP/1.1 100 Continue", false, true, 100, B::None, 0, true},
        {"HTTP/1.1 200 OK\r\nContent-Length: 50", true, true, 200, B::None, 0, true}, // HEAD
        {"HTTP/1.1 302 Found\r\nLocation: http://x/\r\nContent-Length: 0", false, true, 302,
         B::Length, 0, true},
        {"HTTP/1.1 200", false, true, 200, B::UntilClose, 0, false}, // no reason, no headers
        // Broken heads.
        {"HTTP/1.1 200 OK\r\nContent-Length: 5x", false, false, 200, B::None, 0, false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6", false, false, 200, B::None, 0,
         false},
        {"HTTP/1.1 200 OK\r\nContent-Length: ", false, false, 200, B::None, 0, false},
        {"HTTP/2 200 OK", false, false, 0, B::None, 0, false},
        {"HTTP/1.1 20 OK", false, false, 0, B::None, 0, false},
        {"HTTP/1.1 2000 OK", false, false, 0, B::None, 0, false},
        {"HTTP/1.1 099 Odd", false, false, 99, B::None, 0, false},
        {"ICY 200 OK", false, false, 0, B::None, 0, false},
        {"", false, false, 0, B::None, 0, false},
    };
    for (const auto& c : cases) {
        AnswerHead a = parseAnswerHead(c.head, c.headRequest);
        EXPECT_EQ(a.ok, c.ok) << c.head;
        // Checked for broken heads too: a bad length leaves the 200 already read, 099 leaves 99,
        // and a status line that cannot be read leaves 0.
        EXPECT_EQ(a.status, c.status) << c.head;
        // A failed parse promises nothing about the framing fields, so the values in those rows
        // are placeholders.
        if (!c.ok) continue;
        EXPECT_EQ(a.body, c.body) << c.head;
        EXPECT_EQ(a.length, c.length) << c.head;
        EXPECT_EQ(a.keepAlive, c.keepAlive) << c.head;
    }
}

TEST(GatewayAnswerHead, LocationAndAnnouncedLength) {
    struct Case {
        const char* head;
        bool headRequest;
        const char* location;
        bool announces;
        std::uint64_t announced;
    };
    // Announced and actual length differ for HEAD: 1234 is kept here although no body follows. Two
    // equal lengths count as one, as with 7 and 7, while the 5 and 6 in the table above make the
    // head broken.
    const Case cases[] = {
        {"HTTP/1.1 302 Found\r\nlocation:  /v1/models \r\nContent-Length: 0", false, "/v1/models",
         true, 0},
        {"HTTP/1.1 301 Moved\r\nLocation: http://a/\r\nLocation: http://b/", false, "http://a/",
         false, 0}, // the first one
        // The answer to HEAD announces the length a GET would get.
        {"HTTP/1.1 200 OK\r\nContent-Length: 1234", true, "", true, 1234},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", true, "", false, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 7\r\ncontent-length: 7", true, "", true, 7},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12", false, "", true, 12},
        {"HTTP/1.1 200 OK", true, "", false, 0},
    };
    for (const auto& c : cases) {
        AnswerHead a = parseAnswerHead(c.head, c.headRequest);
        // ASSERT leaves the whole test at the first head that fails to parse, since the fields
        // below would mean nothing.
        ASSERT_TRUE(a.ok) << c.head;
        EXPECT_EQ(a.location, c.location) << c.head;
        EXPECT_EQ(a.announcesLength, c.announces) << c.head;
        EXPECT_EQ(a.announcedLength, c.announced) << c.head;
    }
}

TEST(GatewayAnswerHead, WhatIsStreamed) {
    struct Case {
        const char* head;
        bool streamed;
    };
    // The status is weighed before the framing: a chunked 404 is streamed but a chunked 500 is
    // held. The event type counts even with a length, in upper or lower case and with parameters
    // after it, but it must match as a whole, so "text/event-streamer" does not.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/event-stream", true},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json", true},
        {"HTTP/1.1 200 OK\r\nContent-Type: Text/Event-Stream; charset=utf-8\r\nContent-Length: 9",
         true},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream", true}, // until the close
        {"HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked", true},
        // Held whole: a length without the event type, a 5xx (it may go to
        // another provider), or nothing to stream.
        {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 9", false},
        {"HTTP/1.1 500 Oops\r\nTransfer-Encoding: chunked", false},
        {"HTTP/1.1 503 Busy\r\nContent-Type: text/event-stream", false},
        {"HTTP/1.1 204 No Content\r\nContent-Type: text/event-stream", false},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/event-streamer\r\nContent-Length: 1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isStreamedAnswer(parseAnswerHead(c.head, false)), c.streamed) << c.head;

    AnswerHead a = parseAnswerHead("HTTP/1.1 200 OK\r\nContent-Type:  text/event-stream \r\n"
                                   "Content-Type: text/plain\r\nContent-Length: 1",
                                   false);
    EXPECT_EQ(a.contentType, "text/event-stream"); // the first, without blanks
    EXPECT_TRUE(isInterimAnswer(parseAnswerHead("HTTP/1.1 100 Continue", false)));
    EXPECT_TRUE(isInterimAnswer(parseAnswerHead("HTTP/1.1 103 Early Hints", false)));
    // 101 is a 1xx status but not an interim one: it is the last HTTP answer before the connection
    // changes protocol, so waiting for another would not end.
    EXPECT_FALSE(isInterimAnswer(parseAnswerHead("HTTP/1.1 101 Switching", false)));
    EXPECT_FALSE(isInterimAnswer(parseAnswerHead("HTTP/1.1 200 OK", false)));
}

} // namespace
