/*
 * Pins the bytes that answer a gateway client and the text gatewayStatusLine makes from a
 * GatewayStatus. A whole reply is a GatewayReply: replyHead writes its head, replyBytes adds the
 * body, and the error makers fill in a status and a JSON body. A streamed reply starts with
 * streamReplyHead, goes on with chunkFrame pieces and ends with kLastChunk. Where a head is
 * compared as a whole string, the order and spelling of its headers count too.
 */
#include "gateway/reply.h"
#include "gateway/status_text.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

TEST(GatewayReply, ReasonPhrases) {
    struct Case {
        int status;
        const char* reason;
    };
    // The rows 199, 200, 299 and 300 mark the edges of the success range: inside it the phrase is
    // OK whatever the code, so 201 does not read "Created". Outside it a few codes have their own
    // phrase and the rest, even 0, fall back to "Error".
    const Case cases[] = {
        {200, "OK"},    {201, "OK"},          {204, "OK"},          {299, "OK"},
        {199, "Error"}, {300, "Error"},       {400, "Bad Request"}, {401, "Unauthorized"},
        {403, "Error"}, {404, "Not Found"},   {413, "Error"},       {500, "Internal Server Error"},
        {501, "Error"}, {502, "Bad Gateway"}, {503, "Error"},       {0, "Error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reasonPhrase(c.status), c.reason) << c.status;
}

TEST(GatewayReply, FixedHead) {
    EXPECT_EQ(replyHead(201, 17), "HTTP/1.1 201 OK\r\n"
                                  "Content-Type: application/json; charset=utf-8\r\n"
                                  "Content-Length: 17\r\n"
                                  "Connection: close\r\n\r\n");
    EXPECT_EQ(replyBytes({403, "{}"}), "HTTP/1.1 403 Error\r\n"
                                       "Content-Type: application/json; charset=utf-8\r\n"
                                       "Content-Length: 2\r\n"
                                       "Connection: close\r\n\r\n{}");
    // An empty body still gets Content-Length: 0, which tells the client that nothing follows the
    // head.
    EXPECT_EQ(replyBytes({502, ""}), "HTTP/1.1 502 Bad Gateway\r\n"
                                     "Content-Type: application/json; charset=utf-8\r\n"
                                     "Content-Length: 0\r\n"
                                     "Connection: close\r\n\r\n");
    // The length counts bytes, not characters.
    EXPECT_NE(replyHead(200, std::string("上游").size()).find("Content-Length: 6\r\n"),
              std::string::npos);
}

TEST(GatewayReply, LocationAndTheAnswerToHead) {
    GatewayReply moved{302, "{}"};
    moved.location = "/v1/models?x=1";
    EXPECT_EQ(replyBytes(moved), "HTTP/1.1 302 Error\r\n"
                                 "Content-Type: application/json; charset=utf-8\r\n"
                                 "Content-Length: 2\r\n"
                                 "Location: /v1/models?x=1\r\n"
                                 "Connection: close\r\n\r\n{}");
    // The model server's location cannot add a header.
    moved.location = "/a\r\nSet-Cookie: s=1";
    EXPECT_EQ(replyHead(moved).find("\r\nSet-Cookie"), std::string::npos);
    // Just the CR and LF are dropped; the text around them closes up into one harmless-looking
    // value on a single line.
    EXPECT_NE(replyHead(moved).find("Location: /aSet-Cookie: s=1\r\n"), std::string::npos);
    // Nothing is left once the line breaks are dropped, so the header is omitted instead of being
    // sent with an empty value.
    moved.location = "\r\n";
    EXPECT_EQ(replyHead(moved).find("Location"), std::string::npos);

    // HEAD: the announced length, no body.
    GatewayReply head{200, ""};
    // With toHead set, the length comes from announcedLength and not from the body: the body here
    // is empty, yet 1234 is written instead of 0.
    head.toHead = true;
    head.announcesLength = true;
    head.announcedLength = 1234;
    EXPECT_EQ(replyBytes(head), "HTTP/1.1 200 OK\r\n"
                                "Content-Type: application/json; charset=utf-8\r\n"
                                "Content-Length: 1234\r\n"
                                "Connection: close\r\n\r\n");
    head.announcesLength = false; // none announced: none claimed
    EXPECT_EQ(replyBytes(head), "HTTP/1.1 200 OK\r\n"
                                "Content-Type: application/json; charset=utf-8\r\n"
                                "Connection: close\r\n\r\n");

    // The optional third argument is the location; it goes between the framing header and
    // Connection, as in a whole reply.
    EXPECT_EQ(streamReplyHead(307, "text/event-stream", "/v2"),
              "HTTP/1.1 307 Error\r\nContent-Type: text/event-stream\r\n"
              "Transfer-Encoding: chunked\r\nLocation: /v2\r\nConnection: close\r\n\r\n");
}

TEST(GatewayReply, ErrorBodies) {
    struct Case {
        const char* message;
        const char* body;
    };
    // Quotes, backslashes and line feeds would end or break the JSON string, so each becomes one
    // blank instead of an escape. In the second-last row three such bytes give three blanks, which
    // follow the one after "proxy error:". UTF-8 text passes through unchanged.
    const Case cases[] = {
        {"bad request", R"({"error":{"message":"proxy error: bad request"}})"},
        {"上游建连失败", R"({"error":{"message":"proxy error: 上游建连失败"}})"},
        {"say \"hi\"", R"({"error":{"message":"proxy error: say  hi "}})"},
        {"a\\b", R"({"error":{"message":"proxy error: a b"}})"},
        {"line\nnext", R"({"error":{"message":"proxy error: line next"}})"},
        {"\"\\\n", R"({"error":{"message":"proxy error:    "}})"},
        {"", R"({"error":{"message":"proxy error: "}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gatewayErrorBody(c.message), c.body) << c.message;

    // gatewayError takes just a message and answers 502; the fixed replies below carry their own
    // status.
    GatewayReply e = gatewayError("no provider");
    EXPECT_EQ(e.status, 502);
    EXPECT_EQ(e.body, R"({"error":{"message":"proxy error: no provider"}})");
    EXPECT_EQ(forbiddenOriginReply().status, 403);
    EXPECT_EQ(forbiddenOriginReply().body,
              R"({"error":{"message":"proxy error: forbidden origin"}})");
    EXPECT_EQ(forbiddenHostReply().status, 403);
    EXPECT_EQ(forbiddenHostReply().body, R"({"error":{"message":"proxy error: forbidden host"}})");
    EXPECT_EQ(requestTooLargeReply().status, 413);
    EXPECT_EQ(requestTooLargeReply().body,
              R"({"error":{"message":"proxy error: request too large"}})");
}

TEST(GatewayReply, BadFraming) {
    GatewayReply r = badFramingReply();
    EXPECT_EQ(r.status, 400);
    // The 48 is the byte count of the body: 9 for the outer key, 11 for the inner one, 26 for the
    // quoted message and 2 for the closing braces.
    EXPECT_EQ(replyBytes(r), "HTTP/1.1 400 Bad Request\r\n"
                             "Content-Type: application/json; charset=utf-8\r\n"
                             "Content-Length: 48\r\n"
                             "Connection: close\r\n\r\n"
                             R"({"error":{"message":"proxy error: bad request"}})");
}

TEST(GatewayReply, StreamedHeadAndChunks) {
    EXPECT_EQ(streamReplyHead(200, "text/event-stream"),
              "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
              "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    // An empty type falls back to the JSON type that whole replies use.
    EXPECT_EQ(streamReplyHead(404, ""), "HTTP/1.1 404 Not Found\r\n"
                                        "Content-Type: application/json; charset=utf-8\r\n"
                                        "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    // The model server's type cannot add a header.
    EXPECT_EQ(streamReplyHead(200, "text/plain\r\nSet-Cookie: a=1"),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plainSet-Cookie: a=1\r\n"
              "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");

    EXPECT_EQ(chunkFrame("hello"), "5\r\nhello\r\n");
    // The size line is in lower-case hexadecimal without padding: 26 bytes give 1a, and the 4096
    // below give 1000.
    EXPECT_EQ(chunkFrame(std::string(26, 'x')), "1a\r\n" + std::string(26, 'x') + "\r\n");
    EXPECT_EQ(chunkFrame(std::string(4096, 'x')).substr(0, 6), "1000\r\n");
    EXPECT_EQ(chunkFrame(""), ""); // an empty piece would read as the end
    EXPECT_EQ(kLastChunk, "0\r\n\r\n");
}

TEST(GatewayStatusLine, States) {
    GatewayStatus s;
    EXPECT_EQ(gatewayStatusLine(s), "未启动");
    // The failure text is put in full-width brackets after the "not started" words; with lastError
    // empty, as above, the brackets are left out as well.
    s.lastError = bindFailureText(1235, 10048);
    EXPECT_EQ(gatewayStatusLine(s), "未启动（绑定 127.0.0.1:1235 失败 · WinSock 10048）");
    s.lastError = listenFailureText(10022);
    EXPECT_EQ(gatewayStatusLine(s), "未启动（listen 失败 · WinSock 10022）");

    // lastError still holds the listen failure from above, so the two lines below also show that
    // running takes precedence over it.
    s.running = true; // a running gateway never shows an old failure
    s.listenPort = 1235;
    s.upstreamHost = "127.0.0.1";
    s.upstreamPort = 58390;
    s.upstreamHealthy = true;
    EXPECT_EQ(gatewayStatusLine(s), "监听 127.0.0.1:1235 · 上游 127.0.0.1:58390 · 健康");
    // Health changes just the last part of the line; both addresses stay.
    s.upstreamHealthy = false;
    EXPECT_EQ(gatewayStatusLine(s), "监听 127.0.0.1:1235 · 上游 127.0.0.1:58390 · 待探测");
}

} // namespace
