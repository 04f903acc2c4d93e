// Streamed answers and kept connections, through the real gateway in front of
// the stand-in model server.
#include "gateway/gateway_fixture_win.h"

#include "core/json.h"
#include "gateway/body_reader.h"

#include <string>
#include <vector>

using namespace zeltest;

namespace {

const std::string kStreamRequestBody = R"({"model":"m","stream":true,"messages":[]})";

std::string streamRequest() {
    return "POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
           std::to_string(kStreamRequestBody.size()) + "\r\n\r\n" + kStreamRequestBody;
}

const char* const kStreamHead = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                                "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";

// The events a client has received so far, and whether the stream ended cleanly.
struct StreamSeen {
    zel::BodyState state;
    std::string data;
};
StreamSeen decodeStream(const std::string& reply) {
    zel::ChunkedDecoder d;
    StreamSeen s;
    d.feed(bodyOf(reply), s.data);
    s.state = d.state;
    return s;
}

bool holdsEvent(const std::string& reply, int n) {
    return decodeStream(reply).data.find("\"token " + std::to_string(n) + "\"") !=
           std::string::npos;
}

std::string streamEnd(ModelStandin& standin, std::size_t index = 0) {
    auto streams = standin.streams();
    return streams.size() > index ? zel::jsonString(streams[index], "end") : "";
}

TEST_F(GatewayTest, StreamedAnswerArrivesWhileTheModelIsStillAnswering) {
    startGateway();
    // The stand-in sends one event, then waits until it is released: the
    // client must see that event while the upstream has not finished.
    ASSERT_TRUE(standin.behaviour(R"({"events":5,"holdAfter":1})"));
    RawConnection c;
    ASSERT_TRUE(c.connectTo(gatewayPort));
    ASSERT_TRUE(c.sendBytes(streamRequest()));
    ASSERT_TRUE(c.readUntil([](const std::string& r) { return holdsEvent(r, 0); }, 30000))
        << c.received();
    EXPECT_EQ(headOf(c.received()), kStreamHead);
    auto streams = standin.streams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(zel::jsonString(streams[0], "end"), "running");
    EXPECT_EQ(zel::jsonInt(streams[0], "eventsSent"), 1);
    EXPECT_FALSE(holdsEvent(c.received(), 1));

    ASSERT_TRUE(standin.release());
    ASSERT_TRUE(c.readUntilClosed(30000));
    StreamSeen seen = decodeStream(c.received());
    EXPECT_EQ(seen.state, zel::BodyState::Complete) << c.received();
    for (int n = 0; n < 5; ++n)
        EXPECT_NE(seen.data.find("\"token " + std::to_string(n) + "\""), std::string::npos) << n;
    EXPECT_NE(seen.data.find("data: [DONE]\n\n"), std::string::npos);
    EXPECT_EQ(streamEnd(standin), "complete");
    EXPECT_TRUE(endsWith(zel::gatewayStatusText(), " · 健康"));
}

TEST_F(GatewayTest, StreamBrokenOffUpstreamStaysUnterminated) {
    ASSERT_NO_FATAL_FAILURE(startGatewayHealthByForwardsOnly());
    ASSERT_TRUE(standin.behaviour(R"({"events":10,"breakAfter":3})"));
    RawReply r = ask(streamRequest());
    ASSERT_TRUE(r.closed);
    EXPECT_EQ(headOf(r.bytes), kStreamHead);
    StreamSeen seen = decodeStream(r.bytes);
    // The three events, and no closing chunk: the client can tell the stream broke.
    EXPECT_EQ(seen.state, zel::BodyState::NeedMore) << r.bytes;
    EXPECT_TRUE(holdsEvent(r.bytes, 2));
    EXPECT_FALSE(holdsEvent(r.bytes, 3));
    EXPECT_EQ(seen.data.find("[DONE]"), std::string::npos);
    EXPECT_FALSE(endsWith(r.bytes, "0\r\n\r\n"));
    EXPECT_EQ(streamEnd(standin), "broken on purpose");
    EXPECT_TRUE(endsWith(zel::gatewayStatusText(), " · 待探测")) << zel::gatewayStatusText();
}

TEST_F(GatewayTest, ClientLeavingMidStreamEndsTheUpstreamExchange) {
    startGateway();
    // Long enough that it cannot end by itself during the test (100 s).
    ASSERT_TRUE(standin.behaviour(R"({"events":2000,"intervalMs":50})"));
    {
        RawConnection c;
        ASSERT_TRUE(c.connectTo(gatewayPort));
        ASSERT_TRUE(c.sendBytes(streamRequest()));
        ASSERT_TRUE(c.readUntil([](const std::string& r) { return holdsEvent(r, 1); }, 30000))
            << c.received();
    } // the client goes away
    EXPECT_TRUE(waitFor([&] { return streamEnd(standin) == "client gone"; }, 30000))
        << streamEnd(standin);
    auto streams = standin.streams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_LT(zel::jsonInt(streams[0], "eventsSent"), 2000);
    EXPECT_TRUE(waitFor([] { return zel::gatewayActiveConnections() == 0; }, 30000));
    // Leaving is the client's doing, not the model server's failure.
    EXPECT_TRUE(endsWith(zel::gatewayStatusText(), " · 健康"));
}

TEST_F(GatewayTest, EventsArriveAtTheModelsPace) {
    startGateway();
    ASSERT_TRUE(standin.behaviour(R"({"events":6,"intervalMs":400})"));
    RawConnection c;
    ASSERT_TRUE(c.connectTo(gatewayPort));
    ASSERT_TRUE(c.sendBytes(streamRequest()));
    // Each event comes on its own, before the next one is even made.
    for (int n = 0; n < 6; ++n) {
        ASSERT_TRUE(c.readUntil([n](const std::string& r) { return holdsEvent(r, n); }, 30000))
            << n;
        EXPECT_FALSE(holdsEvent(c.received(), n + 1)) << n;
        EXPECT_EQ(zel::jsonInt(standin.streams().at(0), "eventsSent"), n + 1);
    }
    ASSERT_TRUE(c.readUntilClosed(30000));
    EXPECT_EQ(decodeStream(c.received()).state, zel::BodyState::Complete);
}

TEST_F(GatewayTest, ConnectionsToTheModelServerAreKept) {
    startGateway();
    const int threadsBefore = zel::gatewayThreadsStarted();
    for (int i = 0; i < 20; ++i) {
        RawReply r =
            ask(i % 2 ? "GET /v1/models HTTP/1.1\r\n\r\n"
                      : "POST /v1/chat/completions HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
        ASSERT_EQ(statusLineOf(r.bytes), "HTTP/1.1 200 OK") << i;
    }
    // A streamed answer leaves the connection usable too.
    RawReply streamed = ask(streamRequest());
    EXPECT_EQ(decodeStream(streamed.bytes).state, zel::BodyState::Complete);
    ask("GET /v1/models HTTP/1.1\r\n\r\n");

    // Every request came over the same connection.
    auto seen = standin.requests();
    ASSERT_EQ(seen.size(), 22u);
    for (const auto& q : seen)
        EXPECT_EQ(zel::jsonInt(q, "clientPort"), zel::jsonInt(seen[0], "clientPort")) << q;
    EXPECT_EQ(zel::gatewayUpstreamConnectionsOpened(), 1);
    // One after another, the requests were served by threads used again.
    EXPECT_LE(zel::gatewayThreadsStarted() - threadsBefore, 4);
}

TEST_F(GatewayTest, KeptConnectionClosedByTheModelServerIsReplaced) {
    startGateway();
    RawReply first = ask("GET /v1/models HTTP/1.1\r\n\r\n");
    ASSERT_EQ(statusLineOf(first.bytes), "HTTP/1.1 200 OK");
    // The model server restarts on the same port: the kept connection is dead.
    const int port = standin.port();
    standin.stop();
    // The old process may still hold the port for a moment after it was told to go.
    ASSERT_TRUE(waitFor(
        [port] {
            RawConnection probe;
            return !probe.connectTo(port);
        },
        30000));
    ModelStandin again;
    ASSERT_TRUE(again.start(kKey, port));
    RawReply second = ask("POST /v1/chat/completions HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    EXPECT_EQ(statusLineOf(second.bytes), "HTTP/1.1 200 OK") << second.bytes;
    EXPECT_EQ(again.requests().size(), 1u); // sent once, on a new connection
    EXPECT_EQ(zel::gatewayUpstreamConnectionsOpened(), 2);
}

} // namespace
