#include "gateway/body_reader.h"
#include "gateway/connection.h"
#include "gateway/http_head.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zel;

namespace {

// One read the client delivers, `afterMs` after the previous one.
struct Read {
    std::string bytes;
    int afterMs = 0;
};

// A client that delivers the given reads on a clock of its own, then the
// given end (0: closed, -1: error), and records what the gateway sent. A read
// that comes later than the gateway waits is a time-out (-1).
struct FakeClient {
    std::deque<Read> reads;
    long end = 0;
    // Counts calls, not bytes. Tests use it to prove that no further read was asked for once a
    // decision was made.
    int receives = 0;
    std::vector<int> waits; // the wait asked for by each receive
    // Starts at a value other than zero, so a deadline has to be measured from the start of the
    // connection, not from the clock's zero. Sending and dispatching take no time here.
    std::int64_t now = 1000;
    std::string sent;
    std::vector<std::string> sends;
    // A failing send records nothing, so `sent` and `sends` hold just what the client accepted.
    bool sendFails = false;
    std::atomic<bool>* stopAfterReads = nullptr; // set when the last read is delivered
    std::vector<std::string> methods, paths, bodies;
    GatewayReply upstreamReply{200, "{\"ok\":true}"};
    // Instead of a reply: a streamed answer, passed to the sink piece by piece.
    bool stream = false;
    std::vector<std::string> pieces;
    StreamEnd streamEnd = StreamEnd::Complete;
    bool clientGoneSeen = false;

    ClientChannel channel() {
        ClientChannel c;
        c.receive = [this](char* buf, std::size_t size, int waitMs) -> long {
            ++receives;
            waits.push_back(waitMs);
            if (reads.empty()) {
                if (end < 0) now += waitMs; // an idle client: the wait runs out
                return end;
            }
            Read& front = reads.front();
            if (front.afterMs > waitMs) { // too late
                front.afterMs -= waitMs;
                now += waitMs;
                return -1;
            }
            now += front.afterMs;
            front.afterMs = 0;
            std::size_t n = std::min(size, front.bytes.size());
            std::memcpy(buf, front.bytes.data(), n);
            front.bytes.erase(0, n);
            if (front.bytes.empty()) reads.pop_front();
            if (reads.empty() && stopAfterReads) *stopAfterReads = true;
            return static_cast<long>(n);
        };
        c.send = [this](std::string_view bytes) {
            if (sendFails) return false;
            sent.append(bytes);
            sends.emplace_back(bytes);
            return true;
        };
        c.nowMs = [this] { return now; };
        return c;
    }
    DispatchFn dispatch() {
        return [this](const UpstreamRequest& r, const AnswerSink& sink) -> DispatchOutcome {
            methods.emplace_back(r.method);
            paths.emplace_back(r.path);
            bodies.emplace_back(r.body);
            if (!stream) return {upstreamReply};
            if (!sink.begin(200, "text/event-stream", "")) return {{}, StreamEnd::ClientGone};
            for (const auto& p : pieces) {
                if (!sink.piece(p)) {
                    clientGoneSeen = true;
                    return {{}, StreamEnd::ClientGone};
                }
            }
            return {{}, streamEnd};
        };
    }
    ConnectionEnd run(ConnectionLimits limits = {}) {
        std::atomic<bool> stopping{false};
        return serveConnection(channel(), stopping, dispatch(), limits);
    }
};

ConnectionLimits withMaxBody(std::uint64_t maxBody) {
    ConnectionLimits l;
    l.maxBody = maxBody;
    return l;
}

// Without a line end, find gives npos and substr returns the whole text, so an empty reply yields
// an empty status line and the comparison simply fails.
std::string statusLineOf(const std::string& reply) {
    return reply.substr(0, reply.find("\r\n"));
}
std::string bodyOf(const std::string& reply) {
    std::size_t p = reply.find("\r\n\r\n");
    // The npos check is needed because npos + 4 wraps round to 3, which would return text from the
    // middle of the reply or throw on a very short one.
    return p == std::string::npos ? "" : reply.substr(p + 4);
}

const char* const kBadFraming = R"({"error":{"message":"proxy error: bad request"}})";

TEST(GatewayConnection, ForwardsMethodPathAndBody) {
    FakeClient c;
    // The 11 declared bytes are split over two reads: 5 come with the head and 6 in the next one,
    // so the body has to be joined from both.
    c.reads = {{"POST /v1/chat?x=1 HTTP/1.1\r\ncontent-length: 11\r\n\r\nhello"}, {" world"}};
    EXPECT_EQ(c.run(), ConnectionEnd::Served);
    ASSERT_EQ(c.bodies.size(), 1u);
    EXPECT_EQ(c.methods[0], "POST");
    EXPECT_EQ(c.paths[0], "/v1/chat?x=1");
    EXPECT_EQ(c.bodies[0], "hello world");
    EXPECT_EQ(c.sent, replyBytes(c.upstreamReply));
}

TEST(GatewayConnection, BodyIsExactlyTheDeclaredLength) {
    struct Case {
        std::vector<std::string> reads;
        const char* body;
    };
    // In each case the gateway must dispatch exactly once, with a body set by the declared length
    // and not by how the bytes happened to be cut into reads. With a length of 3, for example, the
    // reads "ab" and "cde" give "abc".
    const std::vector<Case> cases = {
        {{"GET /v1/models HTTP/1.1\r\nHost: a\r\n\r\n"}, ""}, // no length: empty body
        {{"POST / HTTP/1.1\r\n\r\n", "late bytes"}, ""},      // never read
        // Text in the first packet of a request without a length is not a body.
        {{"POST / HTTP/1.1\r\n\r\n{\"model\":\"m\"}"}, ""},
        // Bytes after the declared length are not forwarded...
        {{"POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\nabcd"}, "ab"},
        // ...nor a pipelined second request.
        {{"POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}GET /v1/models HTTP/1.1\r\n\r\n"}, "{}"},
        {{"POST / HTTP/1.1\r\nContent-Length: 3\r\n", "\r\n", "ab", "cde"}, "abc"},
        {{"POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n"}, ""},
        {{"POST / HTTP/1.1\r\nContent-Length: 4\r\ncontent-length: 4\r\n\r\nabcd"}, "abcd"},
    };
    for (const auto& k : cases) {
        FakeClient c;
        for (const auto& r : k.reads)
            c.reads.push_back({r});
        EXPECT_EQ(c.run(), ConnectionEnd::Served) << k.reads[0];
        ASSERT_EQ(c.bodies.size(), 1u) << k.reads[0];
        EXPECT_EQ(c.bodies[0], k.body) << k.reads[0];
    }
}

TEST(GatewayConnection, ChunkedBodyIsDecoded) {
    FakeClient c;
    // The cuts fall in awkward places. The first chunk of 7 bytes shares a read with the head, and
    // the line end after the second chunk of 8 bytes is split between its \r and its \n. The
    // decoder must therefore keep its state from read to read.
    c.reads = {{"POST /v1/chat/completions HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n7\r\n"
                "{\"a\":1,\r\n"},
               {"8\r\n\"b\":\"x\"}\r"},
               {"\n0\r\n\r\n"}};
    EXPECT_EQ(c.run(), ConnectionEnd::Served);
    ASSERT_EQ(c.bodies.size(), 1u);
    EXPECT_EQ(c.bodies[0], "{\"a\":1,\"b\":\"x\"}");

    // A chunked body larger than the limit is refused once the limit is passed.
    FakeClient big;
    // With a limit of 10, the first chunk brings the body to 6 bytes and the second to 12. The
    // refusal comes there, without waiting for the closing chunk.
    big.reads = {{"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"},
                 {"6\r\n123456\r\n"},
                 {"6\r\n123456\r\n"},
                 {"never read"}};
    EXPECT_EQ(big.run(withMaxBody(10)), ConnectionEnd::Refused);
    EXPECT_TRUE(big.bodies.empty());
    EXPECT_EQ(statusLineOf(big.sent), "HTTP/1.1 413 Error");
    // The fourth read is still queued, which shows that reading stopped at the refusal.
    EXPECT_EQ(big.reads.size(), 1u);
}

TEST(GatewayConnection, BadFramingIsRefusedWith400) {
    // The first five are decided by the headers alone: two lengths that differ, a length with
    // letters behind it, a negative one, a coding other than chunked, and chunked beside a length.
    // The last two have valid headers and fail in the body: an X stands where the line end after 5
    // bytes belongs, and "zz" is no hexadecimal size.
    const std::vector<std::string> requests = {
        "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!",
        "POST / HTTP/1.1\r\nContent-Length: 5abc\r\n\r\nhello",
        "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
        "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\nxxxx",
        "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n5\r\nhello\r\n0"
        "\r\n\r\n",
        // A broken chunked body: refused when the break is seen.
        "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloX\r\n0\r\n\r\n",
        "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
    };
    for (const auto& r : requests) {
        FakeClient c;
        c.reads = {{r}};
        EXPECT_EQ(c.run(), ConnectionEnd::Refused) << r;
        EXPECT_EQ(statusLineOf(c.sent), "HTTP/1.1 400 Bad Request") << r;
        EXPECT_EQ(bodyOf(c.sent), kBadFraming) << r;
        // A request whose length is in doubt must not reach an upstream, not even with part of its
        // body.
        EXPECT_TRUE(c.bodies.empty()) << r;
    }
}

TEST(GatewayConnection, MalformedRequestLine) {
    // Each head is complete, so the refusal is about its content and not about waiting for more.
    // The cases lack one or both spaces of the request line, have an empty method, or have a tab
    // or newline inside the method. In "GET\r\nHost: a b" the spaces of the second line must not
    // count.
    for (const char* head :
         {"GET\r\n\r\n", "GET /\r\n\r\n", "\r\n\r\n", "GET \r\n\r\n", "GET\r\nHost: a b\r\n\r\n",
          " / HTTP/1.1\r\n\r\n", "GE\tT / HTTP/1.1\r\n\r\n", "PO\nST / HTTP/1.1\r\n\r\n"}) {
        FakeClient c;
        c.reads = {{head}};
        EXPECT_EQ(c.run(), ConnectionEnd::Refused) << head;
        // The error text is the same as for bad framing, but the status is 502 here and 400 there.
        EXPECT_EQ(statusLineOf(c.sent), "HTTP/1.1 502 Bad Gateway") << head;
        EXPECT_EQ(bodyOf(c.sent), R"({"error":{"message":"proxy error: bad request"}})");
        EXPECT_TRUE(c.bodies.empty());
    }
}

TEST(GatewayConnection, ForeignOriginRefusedBeforeTheBody) {
    FakeClient c;
    // The first read ends exactly with the head, so a single receive proves that the origin was
    // judged before the body was wanted.
    c.reads = {
        {"POST /v1/chat HTTP/1.1\r\nOrigin: http://evil.example\r\nContent-Length: 5\r\n\r\n"},
        {"hello"}};
    EXPECT_EQ(c.run(), ConnectionEnd::Refused);
    EXPECT_EQ(c.receives, 1); // the body was never asked for
    EXPECT_TRUE(c.bodies.empty());
    EXPECT_EQ(statusLineOf(c.sent), "HTTP/1.1 403 Error");
    EXPECT_EQ(bodyOf(c.sent), R"({"error":{"message":"proxy error: forbidden origin"}})");

    // A page served from localhost passes, whatever its port.
    FakeClient local;
    local.reads = {{"POST /v1/chat HTTP/1.1\r\nOrigin: http://localhost:5173\r\n"
                    "Content-Length: 2\r\n\r\n{}"}};
    EXPECT_EQ(local.run(), ConnectionEnd::Served);
    EXPECT_EQ(local.bodies.size(), 1u);
}

TEST(GatewayConnection, PagesUnderAnotherNameAreRefused) {
    // A browser's request carries an Origin or Sec-Fetch-* headers; under a
    // name that is not the machine's own (a page's name made to resolve to
    // 127.0.0.1) it is refused. Programs send neither and pass under any name.
    enum Outcome { Forwarded, ForeignOrigin, ForeignHost };
    struct Case {
        const char* host;   // nullptr: no Host line
        const char* origin; // nullptr: no Origin line
        const char* fetch;  // a Sec-Fetch-* line, or nullptr
        Outcome outcome;
    };
    const Case cases[] = {
        // The rebinding: a same-origin GET sends no Origin, only Sec-Fetch-Site.
        {"evil.test:1235", nullptr, "Sec-Fetch-Site: same-origin", ForeignHost},
        {"evil.test:1235", nullptr, "sec-fetch-mode: cors", ForeignHost},
        {"evil.test:1235", nullptr, "Sec-Fetch-User: ?1", ForeignHost},
        {"evil.test", "http://localhost:1235", nullptr, ForeignHost},
        {"evil.test:1235", "http://evil.test:1235", "Sec-Fetch-Site: same-origin", ForeignOrigin},
        // A program through the tunnel, with the tunnel's name.
        {"tunnel.example.net", nullptr, nullptr, Forwarded},
        {"tunnel.example.net:443", nullptr, nullptr, Forwarded},
        {"tunnel.example.net", nullptr, "Sec-Fetch-Site: none", ForeignHost},
        // The machine's own names, any port, any letter case.
        {"127.0.0.1:1235", nullptr, "Sec-Fetch-Site: same-origin", Forwarded},
        {"127.0.0.1", "http://127.0.0.1:5173", "Sec-Fetch-Site: same-site", Forwarded},
        {"localhost:1235", "http://localhost:5173", "Sec-Fetch-Mode: cors", Forwarded},
        {"LOCALHOST", nullptr, "Sec-Fetch-Dest: empty", Forwarded},
        {"[::1]:1235", "http://[::1]:3000", "Sec-Fetch-Site: same-site", Forwarded},
        {"  localhost:1235  ", nullptr, "Sec-Fetch-Site: same-origin", Forwarded},
        // Names that only look like them.
        {"localhost.evil.test", nullptr, "Sec-Fetch-Site: same-origin", ForeignHost},
        {"127.0.0.1.evil.test:1235", nullptr, "Sec-Fetch-Site: same-origin", ForeignHost},
        {"localhost:12a5", nullptr, "Sec-Fetch-Site: same-origin", ForeignHost},
        {"localhost:", nullptr, "Sec-Fetch-Site: same-origin", ForeignHost},
        {"127.0.0.2:1235", nullptr, "Sec-Fetch-Site: same-origin", ForeignHost},
        {"", nullptr, "Sec-Fetch-Site: same-origin", ForeignHost},
        // The Origin rule is unchanged: a foreign page is refused under any name.
        {"127.0.0.1:1235", "http://evil.example", nullptr, ForeignOrigin},
        {nullptr, "http://evil.example", nullptr, ForeignOrigin},
        // No Host line: no browser's request.
        {nullptr, "http://localhost:5173", nullptr, Forwarded},
        {nullptr, nullptr, "Sec-Fetch-Site: same-origin", Forwarded},
    };
    for (const auto& k : cases) {
        std::string request = "GET /v1/models HTTP/1.1\r\n";
        if (k.host) request += std::string("Host:") + k.host + "\r\n";
        if (k.origin) request += std::string("Origin: ") + k.origin + "\r\n";
        if (k.fetch) request += std::string(k.fetch) + "\r\n";
        request += "\r\n";
        FakeClient c;
        c.reads = {{request}};
        ConnectionEnd end = c.run();
        if (k.outcome == Forwarded) {
            EXPECT_EQ(end, ConnectionEnd::Served) << request;
            EXPECT_EQ(c.paths.size(), 1u) << request;
            continue;
        }
        EXPECT_EQ(end, ConnectionEnd::Refused) << request;
        EXPECT_TRUE(c.paths.empty()) << request;
        EXPECT_EQ(statusLineOf(c.sent), "HTTP/1.1 403 Error") << request;
        EXPECT_EQ(bodyOf(c.sent), k.outcome == ForeignHost
                                      ? R"({"error":{"message":"proxy error: forbidden host"}})"
                                      : R"({"error":{"message":"proxy error: forbidden origin"}})")
            << request;
    }
    // One foreign Host line among several is enough.
    FakeClient twice;
    twice.reads = {{"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.test\r\n"
                    "Sec-Fetch-Site: same-origin\r\n\r\n"}};
    EXPECT_EQ(twice.run(), ConnectionEnd::Refused);
    EXPECT_TRUE(twice.paths.empty());
    // Refused before the body is read.
    FakeClient post;
    post.reads = {{"POST /v1/chat HTTP/1.1\r\nHost: evil.test\r\nSec-Fetch-Mode: no-cors\r\n"
                   "Content-Length: 5\r\n\r\n"},
                  {"hello"}};
    EXPECT_EQ(post.run(), ConnectionEnd::Refused);
    EXPECT_EQ(post.receives, 1);
    EXPECT_TRUE(post.bodies.empty());
}

TEST(GatewayConnection, AnnouncedBodyTooLarge) {
    FakeClient c;
    // The length is 64 MiB plus one byte, tested with the default limits. The announcement alone
    // is enough to refuse, so "more" is never asked for.
    c.reads = {{"POST / HTTP/1.1\r\nContent-Length: 67108865\r\n\r\nabc"}, {"more"}};
    EXPECT_EQ(c.run(), ConnectionEnd::Refused);
    EXPECT_EQ(c.receives, 1);
    EXPECT_TRUE(c.bodies.empty());
    EXPECT_EQ(statusLineOf(c.sent), "HTTP/1.1 413 Error");
    EXPECT_EQ(bodyOf(c.sent), R"({"error":{"message":"proxy error: request too large"}})");

    // Exactly the limit is accepted (shown with a small limit).
    FakeClient exact;
    exact.reads = {{"POST / HTTP/1.1\r\nContent-Length: 8\r\n\r\n"}, {"12345678"}};
    EXPECT_EQ(exact.run(withMaxBody(8)), ConnectionEnd::Served);
    EXPECT_EQ(exact.bodies.at(0), "12345678");
}

// `data` in chunks of `piece` bytes, with the last chunk when `last`.
std::string chunked(const std::string& data, std::size_t piece, bool last = true) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += piece)
        out += chunkFrame(std::string_view(data).substr(i, piece));
    return last ? out + "0\r\n\r\n" : out;
}

TEST(GatewayConnection, BodiesShareOneBudget) {
    BodyBudget budget(1000);
    ConnectionLimits limits;
    limits.bodyBudget = &budget;
    const char* const kBusy = R"({"error":{"message":"proxy error: busy"}})";

    // While one request holds 600 bytes (its dispatch is running), the others
    // have 400 between them.
    struct Case {
        const char* what;
        std::vector<std::string> reads;
        bool busy;
    };
    const std::string chunkedHead = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::vector<Case> cases = {
        {"announced beyond the rest",
         {"POST / HTTP/1.1\r\nContent-Length: 401\r\n\r\n", std::string(401, 'b')},
         true},
        {"exactly the rest",
         {"POST / HTTP/1.1\r\nContent-Length: 400\r\n\r\n" + std::string(400, 'b')},
         false},
        {"no body", {"GET /v1/models HTTP/1.1\r\n\r\n"}, false},
        {"chunked within the rest", {chunkedHead, chunked(std::string(300, 'c'), 100)}, false},
        {"chunked beyond the rest",
         {chunkedHead, chunked(std::string(300, 'c'), 100, false),
          chunked(std::string(300, 'c'), 100), "never read"},
         true},
    };
    std::vector<std::uint64_t> usedDuring;
    std::uint64_t usedAtReply = 1;
    FakeClient holder;
    holder.reads = {
        {"POST /first HTTP/1.1\r\nContent-Length: 600\r\n\r\n" + std::string(600, 'a')}};
    DispatchFn holding = [&](const UpstreamRequest&, const AnswerSink&) -> DispatchOutcome {
        for (const auto& k : cases) {
            FakeClient c;
            for (const auto& r : k.reads)
                c.reads.push_back({r});
            ConnectionEnd end = c.run(limits);
            usedDuring.push_back(budget.used());
            if (!k.busy) {
                EXPECT_EQ(end, ConnectionEnd::Served) << k.what;
                EXPECT_EQ(c.bodies.size(), 1u) << k.what;
                continue;
            }
            EXPECT_EQ(end, ConnectionEnd::Refused) << k.what;
            EXPECT_TRUE(c.bodies.empty()) << k.what;
            EXPECT_EQ(statusLineOf(c.sent), "HTTP/1.1 503 Error") << k.what;
            EXPECT_EQ(bodyOf(c.sent), kBusy) << k.what;
            // Refused before its body was read (the chunked one where it passed).
            EXPECT_FALSE(c.reads.empty()) << k.what;
        }
        return {GatewayReply{200, "{}"}};
    };
    ClientChannel channel = holder.channel();
    auto send = channel.send;
    channel.send = [&](std::string_view bytes) {
        usedAtReply = budget.used();
        return send(bytes);
    };
    std::atomic<bool> stopping{false};
    EXPECT_EQ(serveConnection(channel, stopping, holding, limits), ConnectionEnd::Served);
    // Every other request gave its share back when it ended; the holder's
    // came back before its reply went out.
    EXPECT_EQ(usedDuring, std::vector<std::uint64_t>(cases.size(), 600));
    EXPECT_EQ(usedAtReply, 0u);
    EXPECT_EQ(budget.used(), 0u);

    // With nothing held, the whole budget is there for one request.
    FakeClient whole;
    whole.reads = {{"POST / HTTP/1.1\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'w')}};
    EXPECT_EQ(whole.run(limits), ConnectionEnd::Served);
    FakeClient more;
    more.reads = {{"POST / HTTP/1.1\r\nContent-Length: 1001\r\n\r\n"}, {std::string(1001, 'w')}};
    EXPECT_EQ(more.run(limits), ConnectionEnd::Refused);
    EXPECT_EQ(more.receives, 1);
    EXPECT_EQ(statusLineOf(more.sent), "HTTP/1.1 503 Error");
    // A request dropped half-way gives its share back too.
    FakeClient cut;
    cut.reads = {{"POST / HTTP/1.1\r\nContent-Length: 900\r\n\r\nabc"}};
    EXPECT_EQ(cut.run(limits), ConnectionEnd::Dropped);
    EXPECT_EQ(budget.used(), 0u);
}

TEST(GatewayBodyBudget, TakeAndGive) {
    BodyBudget b(100);
    EXPECT_TRUE(b.take(60));
    EXPECT_FALSE(b.take(41)); // nothing taken
    EXPECT_EQ(b.used(), 60u);
    EXPECT_TRUE(b.take(40));
    EXPECT_FALSE(b.take(1));
    b.give(100);
    EXPECT_FALSE(b.take(UINT64_MAX)); // no wrap-around
    {
        BodyReservation r(&b);
        EXPECT_TRUE(r.holdAtLeast(30));
        EXPECT_TRUE(r.holdAtLeast(10)); // already held
        EXPECT_TRUE(r.holdAtLeast(90)); // 60 more
        EXPECT_FALSE(r.holdAtLeast(101));
        EXPECT_EQ(r.held(), 90u);
        EXPECT_EQ(b.used(), 90u);
    }
    EXPECT_EQ(b.used(), 0u);
    // A lower limit holds what is already taken and refuses more.
    EXPECT_TRUE(b.take(80));
    b.setLimit(50);
    EXPECT_FALSE(b.take(1));
    b.give(80);
    EXPECT_TRUE(b.take(50));
    // Without a budget a reservation holds anything.
    BodyReservation none(nullptr);
    EXPECT_TRUE(none.holdAtLeast(UINT64_MAX));
}

// A request that never becomes whole gets no reply and reaches no upstream, whether the client
// closes or goes quiet. The same holds for a head that outgrows its limit, unlike a body that is
// too large, which is answered with 413.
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
        {"half a chunked body, then closed",
         {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel"},
         0},
        {"chunked body without its end, then closed",
         {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"},
         0},
        {"head too large", {std::string(kMaxHeadBytes + 1, 'a')}, -1},
    };
    for (const auto& k : cases) {
        FakeClient c;
        for (const auto& r : k.reads)
            c.reads.push_back({r});
        c.end = k.end;
        EXPECT_EQ(c.run(), ConnectionEnd::Dropped) << k.what;
        EXPECT_EQ(c.sent, "") << k.what;
        EXPECT_TRUE(c.bodies.empty()) << k.what;
    }
}

TEST(GatewayConnection, TrickleCannotHoldAConnectionPastTheDeadline) {
    ConnectionLimits limits;
    limits.idleMs = 30000;
    limits.requestDeadlineMs = 60000;
    // One byte every 29 s: each within the idle limit, the head never whole.
    FakeClient c;
    // The head has 27 bytes, so at this pace it would need 783 s to arrive.
    std::string head = "GET /v1/models HTTP/1.1\r\n\r\n";
    for (char ch : head)
        c.reads.push_back({std::string(1, ch), 29000});
    // Taken before the run, as the fake clock does not begin at zero.
    const std::int64_t start = c.now;
    EXPECT_EQ(c.run(limits), ConnectionEnd::Dropped);
    EXPECT_TRUE(c.bodies.empty());
    EXPECT_EQ(c.sent, "");
    // Dropped at the deadline, not a moment later...
    EXPECT_EQ(c.now - start, 60000);
    // ...and no wait reached past it.
    for (int w : c.waits)
        EXPECT_LE(w, 30000);
    // Two bytes take 58 s, so the third wait is cut from the idle limit of 30000 ms to the 2000
    // that are left. The third byte needs 29000, and the wait runs out exactly at the deadline.
    EXPECT_EQ(c.waits.back(), 60000 - 2 * 29000);

    // The same with a body that trickles.
    FakeClient body;
    body.reads = {{"POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\n"}};
    // At 20 s a byte no single wait reaches the idle limit, so it is the deadline for the whole
    // request that ends this one.
    for (int i = 0; i < 100; ++i)
        body.reads.push_back({"x", 20000});
    EXPECT_EQ(body.run(limits), ConnectionEnd::Dropped);
    EXPECT_TRUE(body.bodies.empty());
}

TEST(GatewayConnection, ABodyThatKeepsFlowingEarnsTime) {
    ConnectionLimits limits;
    limits.idleMs = 30000;
    limits.requestDeadlineMs = 60000;
    // The time allowed grows with the bytes received. A steady 1200 bytes a second earns more than
    // a second for each second spent, so this upload never catches up with its deadline, although
    // it lasts 100 s and the base is 60.
    limits.bodyBytesPerExtraSecond = 1000; // each 1000 bytes: one more second
    // 100 s for 120,000 bytes: 1,200 bytes a second, above the rate.
    FakeClient c;
    c.reads = {{"POST / HTTP/1.1\r\nContent-Length: 120000\r\n\r\n"}};
    for (int i = 0; i < 100; ++i)
        c.reads.push_back({std::string(1200, 'b'), 1000});
    EXPECT_EQ(c.run(limits), ConnectionEnd::Served);
    ASSERT_EQ(c.bodies.size(), 1u);
    EXPECT_EQ(c.bodies[0].size(), 120000u);

    // Below the rate (500 bytes a second) it is cut off.
    FakeClient slow;
    slow.reads = {{"POST / HTTP/1.1\r\nContent-Length: 120000\r\n\r\n"}};
    // At 500 bytes a second only half a second is earned for each one spent. The base of 60 s is
    // gone after about 120 s, well before the 240 s the whole body would take.
    for (int i = 0; i < 240; ++i)
        slow.reads.push_back({std::string(500, 'b'), 1000});
    EXPECT_EQ(slow.run(limits), ConnectionEnd::Dropped);
    EXPECT_TRUE(slow.bodies.empty());
}

TEST(GatewayConnection, RequestTimeLeft) {
    ConnectionLimits l;
    l.requestDeadlineMs = 60000;
    l.bodyBytesPerExtraSecond = 65536;
    // The arguments are the limits, the start, the present time and the bytes received so far. The
    // result is what is left, not a point in time.
    EXPECT_EQ(requestTimeLeftMs(l, 0, 0, 0), 60000);
    EXPECT_EQ(requestTimeLeftMs(l, 0, 59000, 0), 1000);
    // Past the deadline the result goes below zero and is not held at zero.
    EXPECT_EQ(requestTimeLeftMs(l, 0, 61000, 0), -1000);
    // Twice 65536 bytes earn two seconds: 60000 + 2000 - 61000 leaves 1000.
    EXPECT_EQ(requestTimeLeftMs(l, 0, 61000, 65536 * 2), 1000);
    EXPECT_EQ(requestTimeLeftMs(l, 100, 100, 65535), 60000); // whole seconds only
    // A huge count earns at most a day, without overflow.
    EXPECT_EQ(requestTimeLeftMs(l, 0, 0, UINT64_MAX), 60000 + 86400000);
}

TEST(GatewayConnection, StopEndsReadingWithoutReply) {
    // The stop is tried in both phases of reading: in the middle of the head, and after a whole
    // head while the body is still awaited.
    for (const char* first :
         {"GET / HTTP/1.1\r\n", "POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\n"}) {
        std::atomic<bool> stopping{false};
        FakeClient c;
        c.reads = {{first}};
        c.stopAfterReads = &stopping; // the stop comes while the client is still sending
        EXPECT_EQ(serveConnection(c.channel(), stopping, c.dispatch()), ConnectionEnd::Dropped);
        EXPECT_EQ(c.receives, 1); // no read after the stop
        EXPECT_EQ(c.sent, "");
        EXPECT_TRUE(c.bodies.empty());
    }
    // With the flag set beforehand not even the first read is made, although a whole request is
    // waiting.
    std::atomic<bool> stopped{true};
    FakeClient c;
    c.reads = {{"GET / HTTP/1.1\r\n\r\n"}};
    EXPECT_EQ(serveConnection(c.channel(), stopped, c.dispatch()), ConnectionEnd::Dropped);
    EXPECT_EQ(c.receives, 0);
}

TEST(GatewayConnection, FailedSendEndsQuietly) {
    FakeClient c;
    c.reads = {{"GET /v1/models HTTP/1.1\r\n\r\n"}};
    c.sendFails = true;
    // The request was read and dispatched, so a buffered reply that cannot be delivered still
    // counts as served. A stream cut off by a failed send ends as Streamed instead.
    EXPECT_EQ(c.run(), ConnectionEnd::Served);
    EXPECT_EQ(c.bodies.size(), 1u);
}

TEST(GatewayConnection, LargeAnswerIsNotCopiedBehindItsHead) {
    FakeClient c;
    c.reads = {{"GET /v1/models HTTP/1.1\r\n\r\n"}};
    // At 1 MiB the body goes out in a send of its own, so it need not be joined to the head in one
    // more large buffer.
    c.upstreamReply = {200, std::string(1 << 20, 'a')};
    EXPECT_EQ(c.run(), ConnectionEnd::Served);
    ASSERT_EQ(c.sends.size(), 2u);
    EXPECT_EQ(c.sends[0], replyHead(200, 1 << 20));
    EXPECT_EQ(c.sends[1].size(), 1u << 20);
    // A small one goes out in one piece.
    FakeClient small;
    small.reads = {{"GET /v1/models HTTP/1.1\r\n\r\n"}};
    EXPECT_EQ(small.run(), ConnectionEnd::Served);
    EXPECT_EQ(small.sends.size(), 1u);
}

// Decodes a streamed reply's body; its state says whether it ended cleanly.
BodyState decodeStream(const std::string& reply, std::string& data) {
    ChunkedDecoder d;
    // bodyOf takes the head off first, so the decoder sees nothing but chunks. Complete needs the
    // closing chunk. A reply that stops after a whole piece gives NeedMore.
    d.feed(bodyOf(reply), data);
    return d.state;
}

TEST(GatewayConnection, StreamedAnswerIsPassedOnChunked) {
    FakeClient c;
    c.reads = {{"POST /v1/chat/completions HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}"}};
    c.stream = true;
    // The empty piece matters: in chunked coding a chunk of size zero ends the body, so passing it
    // on would cut off the two pieces after it.
    c.pieces = {"data: {\"n\":1}\n\n", "", "data: {\"n\":2}\n\n", "data: [DONE]\n\n"};
    EXPECT_EQ(c.run(), ConnectionEnd::Served);
    EXPECT_EQ(c.sent.substr(0, c.sent.find("\r\n\r\n") + 4),
              "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
              "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    std::string data;
    EXPECT_EQ(decodeStream(c.sent, data), BodyState::Complete);
    EXPECT_EQ(data, "data: {\"n\":1}\n\ndata: {\"n\":2}\n\ndata: [DONE]\n\n");
    // The head and each piece went out as they came: one send each (the empty
    // piece sends nothing), then the closing chunk.
    EXPECT_EQ(c.sends.size(), 5u);
    EXPECT_EQ(c.sends.back(), kLastChunk);
}

TEST(GatewayConnection, BrokenStreamStaysUnterminated) {
    FakeClient c;
    c.reads = {{"POST /v1/chat/completions HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}"}};
    c.stream = true;
    c.pieces = {"data: 1\n\n", "data: 2\n\n"};
    // The upstream fails after both pieces were passed on. The 200 has already gone out, so
    // leaving off the closing chunk is how the client can tell a cut answer from a whole one.
    c.streamEnd = StreamEnd::Broken;
    EXPECT_EQ(c.run(), ConnectionEnd::Streamed);
    std::string data;
    EXPECT_EQ(decodeStream(c.sent, data), BodyState::NeedMore); // no closing chunk
    EXPECT_EQ(data, "data: 1\n\ndata: 2\n\n");
}

TEST(GatewayConnection, ClientLeavingMidStreamIsReported) {
    FakeClient c;
    c.reads = {{"POST /v1/chat/completions HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}"}};
    c.stream = true;
    c.pieces = {"data: 1\n\n", "data: 2\n\n"};
    // Sends fail from the start, the head included, so nothing is recorded as sent.
    c.sendFails = true;
    EXPECT_EQ(c.run(), ConnectionEnd::Streamed);
    EXPECT_TRUE(c.sent.empty());
}

} // namespace
