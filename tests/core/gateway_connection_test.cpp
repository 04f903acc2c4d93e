#include "gateway/connection.h"
#include "gateway/http_head.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

using namespace zel;

namespace {

// A client that delivers the given reads, then the given end (0: closed,
// -1: error or time-out), and records what the gateway sent.
struct FakeClient {
    std::deque<std::string> reads;
    long end = 0;
    int receives = 0;
    std::string sent;
    bool sendFails = false;
    std::atomic<bool>* stopAfterReads = nullptr; // set when the last read is delivered
    std::vector<UpstreamRequest> forwarded;
    std::vector<std::string> forwardedBodies;
    GatewayReply upstreamReply{200, "{\"ok\":true}"};

    ClientChannel channel() {
        ClientChannel c;
        c.receive = [this](char* buf, std::size_t size) -> long {
            ++receives;
            if (reads.empty()) return end;
            std::string& front = reads.front();
            std::size_t n = std::min(size, front.size());
            std::memcpy(buf, front.data(), n);
            front.erase(0, n);
            if (front.empty()) reads.pop_front();
            if (reads.empty() && stopAfterReads) *stopAfterReads = true;
            return static_cast<long>(n);
        };
        c.send = [this](std::string_view bytes) {
            if (sendFails) return false;
            sent.append(bytes);
            return true;
        };
        return c;
    }
    DispatchFn dispatch() {
        return [this](const UpstreamRequest& r) {
            forwarded.push_back(r);
            forwardedBodies.emplace_back(r.body);
            return upstreamReply;
        };
    }
    ConnectionEnd run(std::uint64_t maxBody = kMaxBodyBytes) {
        std::atomic<bool> stopping{false};
        return serveConnection(channel(), stopping, dispatch(), maxBody);
    }
};

std::string statusLineOf(const std::string& reply) {
    return reply.substr(0, reply.find("\r\n"));
}
std::string bodyOf(const std::string& reply) {
    std::size_t p = reply.find("\r\n\r\n");
    return p == std::string::npos ? "" : reply.substr(p + 4);
}

TEST(GatewayConnection, ForwardsMethodPathAndBody) {
    FakeClient c;
    c.reads = {"POST /v1/chat?x=1 HTTP/1.1\r\ncontent-length: 11\r\n\r\nhello", " world"};
    EXPECT_EQ(c.run(), ConnectionEnd::Served);
    ASSERT_EQ(c.forwarded.size(), 1u);
    EXPECT_EQ(c.forwarded[0].method, "POST");
    EXPECT_EQ(c.forwarded[0].path, "/v1/chat?x=1");
    EXPECT_EQ(c.forwardedBodies[0], "hello world");
    EXPECT_EQ(c.sent, replyBytes(c.upstreamReply));
}

TEST(GatewayConnection, BodyLengthRules) {
    struct Case {
        std::vector<std::string> reads;
        const char* body;
    };
    const std::vector<Case> cases = {
        {{"GET /v1/models HTTP/1.1\r\nHost: a\r\n\r\n"}, ""},           // no length: empty body
        {{"POST / HTTP/1.1\r\n\r\n", "late bytes"}, ""},                // never read
        {{"POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\nabcd"}, "abcd"}, // extra bytes stay
        {{"POST / HTTP/1.1\r\nContent-Length: 3\r\n", "\r\n", "ab", "cde"}, "abcde"},
        {{"POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n"}, ""},
    };
    for (const auto& k : cases) {
        FakeClient c;
        c.reads.assign(k.reads.begin(), k.reads.end());
        EXPECT_EQ(c.run(), ConnectionEnd::Served) << k.reads[0];
        ASSERT_EQ(c.forwardedBodies.size(), 1u) << k.reads[0];
        EXPECT_EQ(c.forwardedBodies[0], k.body) << k.reads[0];
    }
}

TEST(GatewayConnection, MalformedRequestLine) {
    for (const char* head :
         {"GET\r\n\r\n", "GET /\r\n\r\n", "\r\n\r\n", "GET \r\n\r\n", "GET\r\nHost: a b\r\n\r\n"}) {
        FakeClient c;
        c.reads = {head};
        EXPECT_EQ(c.run(), ConnectionEnd::Refused) << head;
        EXPECT_EQ(statusLineOf(c.sent), "HTTP/1.1 502 Bad Gateway") << head;
        EXPECT_EQ(bodyOf(c.sent), R"({"error":{"message":"proxy error: bad request"}})");
        EXPECT_TRUE(c.forwarded.empty());
    }
}

TEST(GatewayConnection, ForeignOriginRefusedBeforeTheBody) {
    FakeClient c;
    c.reads = {"POST /v1/chat HTTP/1.1\r\nOrigin: http://evil.example\r\nContent-Length: 5\r\n\r\n",
               "hello"};
    EXPECT_EQ(c.run(), ConnectionEnd::Refused);
    EXPECT_EQ(c.receives, 1); // the body was never asked for
    EXPECT_TRUE(c.forwarded.empty());
    EXPECT_EQ(statusLineOf(c.sent), "HTTP/1.1 403 Error");
    EXPECT_EQ(bodyOf(c.sent), R"({"error":{"message":"proxy error: forbidden origin"}})");

    FakeClient local;
    local.reads = {"POST /v1/chat HTTP/1.1\r\nOrigin: http://localhost:5173\r\n"
                   "Content-Length: 2\r\n\r\n{}"};
    EXPECT_EQ(local.run(), ConnectionEnd::Served);
    EXPECT_EQ(local.forwarded.size(), 1u);
}

TEST(GatewayConnection, AnnouncedBodyTooLarge) {
    FakeClient c;
    c.reads = {"POST / HTTP/1.1\r\nContent-Length: 67108865\r\n\r\nabc", "more"};
    EXPECT_EQ(c.run(), ConnectionEnd::Refused);
    EXPECT_EQ(c.receives, 1);
    EXPECT_TRUE(c.forwarded.empty());
    EXPECT_EQ(statusLineOf(c.sent), "HTTP/1.1 413 Error");
    EXPECT_EQ(bodyOf(c.sent), R"({"error":{"message":"proxy error: request too large"}})");

    // Exactly the limit is accepted (shown with a small limit).
    FakeClient exact;
    exact.reads = {"POST / HTTP/1.1\r\nContent-Length: 8\r\n\r\n", "12345678"};
    EXPECT_EQ(exact.run(8), ConnectionEnd::Served);
    EXPECT_EQ(exact.forwardedBodies.at(0), "12345678");
}

TEST(GatewayConnection, ReceivedBodyTooLarge) {
    // Announced within the limit, but more bytes arrive than the limit allows.
    FakeClient c;
    c.reads = {"POST / HTTP/1.1\r\nContent-Length: 8\r\n\r\n", "1234", "567890", "rest"};
    EXPECT_EQ(c.run(8), ConnectionEnd::Refused);
    EXPECT_TRUE(c.forwarded.empty());
    EXPECT_EQ(statusLineOf(c.sent), "HTTP/1.1 413 Error");
    EXPECT_EQ(c.reads.size(), 1u); // the rest was left unread

    FakeClient inHead; // already in the first read
    inHead.reads = {"POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\n123456789"};
    EXPECT_EQ(inHead.run(8), ConnectionEnd::Refused);
    EXPECT_TRUE(inHead.forwarded.empty());
}

TEST(GatewayConnection, DroppedWithoutReply) {
    struct Case {
        const char* what;
        std::vector<std::string> reads;
        long end;
    };
    const std::vector<Case> cases = {
        {"silent, then time-out", {}, -1},
        {"closed at once", {}, 0},
        {"half a head, then time-out", {"GET / HTTP/1.1\r\nHo"}, -1},
        {"half a head, then closed", {"GET / HTTP/1.1\r\n"}, 0},
        {"half a body, then time-out", {"POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\nabc"}, -1},
        {"half a body, then closed", {"POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\nabc"}, 0},
        {"head too large", {std::string(kMaxHeadBytes + 1, 'a')}, -1},
    };
    for (const auto& k : cases) {
        FakeClient c;
        c.reads.assign(k.reads.begin(), k.reads.end());
        c.end = k.end;
        EXPECT_EQ(c.run(), ConnectionEnd::Dropped) << k.what;
        EXPECT_EQ(c.sent, "") << k.what;
        EXPECT_TRUE(c.forwarded.empty()) << k.what;
    }
}

TEST(GatewayConnection, StopEndsReadingWithoutReply) {
    for (const char* first :
         {"GET / HTTP/1.1\r\n", "POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\n"}) {
        std::atomic<bool> stopping{false};
        FakeClient c;
        c.reads = {first};
        c.stopAfterReads = &stopping; // the stop comes while the client is still sending
        EXPECT_EQ(serveConnection(c.channel(), stopping, c.dispatch()), ConnectionEnd::Dropped);
        EXPECT_EQ(c.receives, 1); // no read after the stop
        EXPECT_EQ(c.sent, "");
        EXPECT_TRUE(c.forwarded.empty());
    }
    std::atomic<bool> stopped{true};
    FakeClient c;
    c.reads = {"GET / HTTP/1.1\r\n\r\n"};
    EXPECT_EQ(serveConnection(c.channel(), stopped, c.dispatch()), ConnectionEnd::Dropped);
    EXPECT_EQ(c.receives, 0);
}

TEST(GatewayConnection, FailedSendEndsQuietly) {
    FakeClient c;
    c.reads = {"GET /v1/models HTTP/1.1\r\n\r\n"};
    c.sendFails = true;
    EXPECT_EQ(c.run(), ConnectionEnd::Served);
    EXPECT_EQ(c.forwarded.size(), 1u);
}

} // namespace
