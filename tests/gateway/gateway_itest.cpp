// The real gateway in front of the stand-in model server.
#include "gateway/gateway_fixture_win.h"

#include "core/json.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/text.h"

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zeltest;

namespace {

// The expected head is built from the size of the body received, so a Content-Length that
// disagrees with the bytes sent fails the comparison. The whole head is compared, which means an
// extra or reordered header line fails too.
TEST_F(GatewayTest, ModelsWithTheGatewaysOwnHead) {
    startGateway();
    RawReply r = ask("GET /v1/models HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(r.closed); // the gateway closes after its reply
    std::string body = bodyOf(r.bytes);
    EXPECT_NE(body.find("\"standin-model\""), std::string::npos) << r.bytes;
    // The stand-in answered with a text/plain type; the client sees the fixed one.
    EXPECT_EQ(headOf(r.bytes), fixedHead("HTTP/1.1 200 OK", body.size()));
    EXPECT_EQ(zel::gatewayStatusText(), "监听 127.0.0.1:" + std::to_string(gatewayPort) +
                                            " · 上游 127.0.0.1:" + std::to_string(standin.port()) +
                                            " · 健康");
}

TEST_F(GatewayTest, KeyAttachedAndNoClientHeaderPassedOn) {
    startGateway();
    // The content holds non-ASCII text, so size() counts bytes and not characters. The length
    // sent, the "received N bytes" answer and the recorded body must all agree on bytes.
    const std::string body = R"({"model":"m","messages":[{"role":"user","content":"你好"}]})";
    RawReply r = ask("POST /v1/chat/completions?trace=1&x=%20 HTTP/1.1\r\n"
                     "Host: tunnel.example.net\r\n"
                     "Authorization: Bearer client-supplied\r\n"
                     "Content-Type: text/plain\r\n"
                     "Cookie: session=1\r\n"
                     "X-Secret: s3\r\n"
                     "content-length: " +
                     std::to_string(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(r.closed);
    EXPECT_EQ(statusLineOf(r.bytes), "HTTP/1.1 200 OK");
    EXPECT_NE(bodyOf(r.bytes).find("received " + std::to_string(body.size()) + " bytes"),
              std::string::npos)
        << r.bytes;

    // The exact count holds only as long as the gateway's periodic probes add nothing to
    // requests(). The other tests that count requests or expect none depend on the same thing.
    auto seen = standin.requests();
    ASSERT_EQ(seen.size(), 1u);
    const std::string& q = seen[0];
    EXPECT_EQ(zel::jsonString(q, "method"), "POST");
    EXPECT_EQ(zel::jsonString(q, "path"), "/v1/chat/completions?trace=1&x=%20");
    EXPECT_EQ(zel::jsonString(q, "authorization"), std::string("Bearer ") + kKey);
    EXPECT_EQ(zel::jsonString(q, "contentType"), "application/json; charset=utf-8");
    EXPECT_EQ(zel::jsonString(q, "userAgent"), "zel-gw");
    EXPECT_EQ(zel::jsonString(q, "body"), body);
    // find and rfind give the same position when a name occurs once. They would also agree, on
    // npos, if it were absent, but the authorization check above has already shown that the header
    // arrived.
    std::string names = zel::jsonArrayText(q, "headerNames");
    for (const char* clientOnly : {"Cookie", "X-Secret"})
        EXPECT_EQ(names.find(clientOnly), std::string::npos) << names;
    // One Authorization line: the gateway's, not the client's.
    EXPECT_EQ(names.find("Authorization"), names.rfind("Authorization")) << names;
}

// Without a Content-Length the gateway must take the body as empty and forward at once. If it
// waited for body bytes, the idle limit would close the connection with no reply.
TEST_F(GatewayTest, RequestWithoutLengthForwardsAnEmptyBody) {
    startGateway();
    RawReply r = ask("POST /v1/chat/completions HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_TRUE(r.closed);
    EXPECT_EQ(statusLineOf(r.bytes), "HTTP/1.1 200 OK");
    auto seen = standin.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(zel::jsonInt(seen[0], "bodyLength"), 0);
}

// Statuses below 500 reach the client with the model server's body, while the reason text is the
// gateway's own: 201 is sent as "OK" and 403 as plain "Error". A 500 is treated differently, as
// the next test shows.
TEST_F(GatewayTest, UpstreamStatusesAndReasons) {
    startGateway();
    struct Case {
        int upstream;
        const char* statusLine;
    };
    const Case cases[] = {
        {201, "HTTP/1.1 201 OK"},           {403, "HTTP/1.1 403 Error"},
        {401, "HTTP/1.1 401 Unauthorized"}, {404, "HTTP/1.1 404 Not Found"},
        {400, "HTTP/1.1 400 Bad Request"},
    };
    for (const auto& c : cases) {
        // The behaviour is set anew before each request. For the first case the text becomes
        // {"status":201,"path":"/v1/chat/completions"}.
        ASSERT_TRUE(standin.behaviour(R"({"status":)" + std::to_string(c.upstream) +
                                      R"(,"path":"/v1/chat/completions"})"));
        RawReply r = ask("POST /v1/chat/completions HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
        ASSERT_TRUE(r.closed) << c.upstream;
        std::string body = bodyOf(r.bytes);
        EXPECT_EQ(headOf(r.bytes), fixedHead(c.statusLine, body.size())) << c.upstream;
        EXPECT_NE(body.find("chat.completion"), std::string::npos) << r.bytes; // passed through
    }
}

// Unlike a 4xx, a 500 is not passed through: status and body are both replaced by the gateway's
// 502 error. Comparing the complete reply shows that nothing of the upstream answer leaks into it.
TEST_F(GatewayTest, UpstreamServerErrorBecomesNoProvider) {
    startGateway();
    ASSERT_TRUE(standin.behaviour(R"({"status":500,"path":"/v1/chat/completions"})"));
    RawReply r = ask("POST /v1/chat/completions HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    ASSERT_TRUE(r.closed);
    std::string expected = errorBody("no provider");
    EXPECT_EQ(r.bytes, fixedHead("HTTP/1.1 502 Bad Gateway", expected.size()) + expected);
}

// Here the connection is made but no answer follows, which has its own message, distinct from the
// one for a failed connect and the one for a 500.
TEST_F(GatewayTest, UpstreamClosingWithoutAnswer) {
    startGateway();
    ASSERT_TRUE(standin.behaviour(R"({"close":true,"path":"/v1/chat/completions"})"));
    RawReply r = ask("POST /v1/chat/completions HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    ASSERT_TRUE(r.closed);
    EXPECT_EQ(statusLineOf(r.bytes), "HTTP/1.1 502 Bad Gateway");
    EXPECT_EQ(bodyOf(r.bytes), errorBody("上游响应失败"));
}

TEST_F(GatewayTest, ProviderDownUntilTheNextGoodProbe) {
    int downPort = freeLoopbackPort();
    zel::settings().llamaPort = downPort;
    startGateway();
    RawReply r = ask("GET /v1/models HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(r.closed);
    std::string expected = errorBody("上游建连失败");
    EXPECT_EQ(r.bytes, fixedHead("HTTP/1.1 502 Bad Gateway", expected.size()) + expected);
    EXPECT_TRUE(endsWith(zel::gatewayStatusText(), " · 待探测")) << zel::gatewayStatusText();

    // The model server comes up on that port: the probe notices.
    ModelStandin late;
    // The late server takes the same port and key the gateway already has, so no restart is
    // needed. No client request is sent after this point, which leaves a probe as the only thing
    // that can turn the status healthy.
    ASSERT_TRUE(late.start(kKey, downPort));
    EXPECT_TRUE(waitFor([] { return endsWith(zel::gatewayStatusText(), " · 健康"); }, 30000))
        << zel::gatewayStatusText();
}

TEST_F(GatewayTest, MalformedRequestLine) {
    startGateway();
    // Three shapes of bad request line: one word, one word followed by a header that contains a
    // space, and two words without a version. The second makes sure the search for a separator
    // stops at the end of the first line.
    for (const char* request : {"GET\r\n\r\n", "GET\r\nHost: a b\r\n\r\n", "GET /only\r\n\r\n"}) {
        RawReply r = ask(request);
        ASSERT_TRUE(r.closed) << request;
        std::string expected = errorBody("bad request");
        EXPECT_EQ(r.bytes, fixedHead("HTTP/1.1 502 Bad Gateway", expected.size()) + expected);
    }
    EXPECT_TRUE(standin.requests().empty());
}

// Two separate checks are covered, one on Origin and one on Host, and both must refuse before
// anything is forwarded. The last two requests are the allowed counterparts, so the final count of
// 2 is exactly those.
TEST_F(GatewayTest, WebPagesRefusedAndNotForwarded) {
    startGateway();
    RawReply r = ask("POST /v1/chat/completions HTTP/1.1\r\nOrigin: http://evil.example\r\n"
                     "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\n{}");
    ASSERT_TRUE(r.closed);
    std::string expected = errorBody("forbidden origin");
    EXPECT_EQ(r.bytes, fixedHead("HTTP/1.1 403 Error", expected.size()) + expected);

    // A page whose name was made to resolve to this machine (DNS rebinding):
    // its same-origin GET carries no Origin, only the browser's fetch headers.
    const std::string port = std::to_string(gatewayPort);
    r = ask("GET /v1/models HTTP/1.1\r\nHost: evil.test:" + port +
            "\r\nSec-Fetch-Site: same-origin\r\nSec-Fetch-Mode: cors\r\n"
            "Sec-Fetch-Dest: empty\r\n\r\n");
    ASSERT_TRUE(r.closed);
    expected = errorBody("forbidden host");
    EXPECT_EQ(r.bytes, fixedHead("HTTP/1.1 403 Error", expected.size()) + expected);
    EXPECT_TRUE(standin.requests().empty());

    // A page served from this machine may call it, and so may a program
    // through the tunnel under the tunnel's name.
    r = ask("POST /v1/chat/completions HTTP/1.1\r\nHost: localhost:" + port +
            "\r\nOrigin: http://localhost:5173\r\nSec-Fetch-Site: same-site\r\n"
            "Content-Length: 2\r\n\r\n{}");
    EXPECT_EQ(statusLineOf(r.bytes), "HTTP/1.1 200 OK");
    // This Host is foreign too, but without the Sec-Fetch headers the request does not look like a
    // browser's and is let through. Refusing every unknown host would cut off the tunnel.
    r = ask("GET /v1/models HTTP/1.1\r\nHost: tunnel.example.net\r\n\r\n");
    EXPECT_EQ(statusLineOf(r.bytes), "HTTP/1.1 200 OK");
    EXPECT_EQ(standin.requests().size(), 2u);
}

TEST_F(GatewayTest, SilentClientsAreClosedAfterTheIdleLimit) {
    startGateway();
    // The clients fall silent at three stages: before any byte, in the middle of the head, and in
    // the body with 3 of the 10 declared bytes sent.
    const char* partial[] = {
        "", "GET /v1/models HTTP/1.1\r\nHo",
        "POST /v1/chat/completions HTTP/1.1\r\nContent-Length: 10\r\n\r\n{\"a"};
    for (const char* sent : partial) {
        RawConnection c;
        ASSERT_TRUE(c.connectTo(gatewayPort));
        ASSERT_TRUE(c.sendBytes(sent));
        // The clock starts after the send, when the gateway's idle wait may already be running.
        // That is why the lower bound below allows 200 ms less than the limit: 1500 - 200 = 1300
        // ms.
        auto t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(c.readUntilClosed(60000)) << "not closed: " << sent;
        auto waited = std::chrono::steady_clock::now() - t0;
        EXPECT_EQ(c.received(), "") << sent; // no reply at all
        EXPECT_GE(waited, std::chrono::milliseconds(kShortIdleMs - 200)) << sent;
    }
    // A client can see its connection close slightly before the gateway lowers its count, so the
    // count is polled rather than read once.
    EXPECT_TRUE(waitFor([] { return zel::gatewayActiveConnections() == 0; }, 30000));
    EXPECT_TRUE(standin.requests().empty());
}

TEST_F(GatewayTest, OversizedBodyRefusedAtOnce) {
    startGateway();
    RawConnection c;
    ASSERT_TRUE(c.connectTo(gatewayPort));
    // 67108865 is 64 * 1024 * 1024 + 1, one byte over 64 MiB. Only 13 body bytes are sent, so the
    // refusal has to come from the declared length alone.
    ASSERT_TRUE(c.sendBytes("POST /v1/chat/completions HTTP/1.1\r\nContent-Length: 67108865\r\n\r\n"
                            "{\"messages\":["));
    ASSERT_TRUE(c.readUntilClosed(30000));
    std::string expected = errorBody("request too large");
    EXPECT_EQ(c.received(), fixedHead("HTTP/1.1 413 Error", expected.size()) + expected);
    EXPECT_TRUE(standin.requests().empty());
}

TEST_F(GatewayTest, StopReturnsPromptlyWithASilentClient) {
    zel::GatewayTestOptions o; // the product's 30 s idle limit
    o.probeIntervalMs = 300;
    zel::gatewaySetTestOptions(o);
    startGateway();
    RawConnection c;
    ASSERT_TRUE(c.connectTo(gatewayPort));
    // Wait until the gateway has counted the client. A stop issued earlier could find no
    // connection being served, and the test would prove nothing.
    ASSERT_TRUE(waitFor([] { return zel::gatewayActiveConnections() == 1; }, 30000));

    auto t0 = std::chrono::steady_clock::now();
    zel::gatewayStop();
    auto took = std::chrono::steady_clock::now() - t0;
    // Ten seconds is far below the 30 s idle limit, so a stop that waited for the silent client to
    // time out would fail here.
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(zel::gatewayStatusText(), "未启动");
    // The connection sees the stop well before its idle limit.
    ASSERT_TRUE(c.readUntilClosed(15000));
    EXPECT_EQ(c.received(), "");
    EXPECT_TRUE(waitFor([] { return zel::gatewayActiveConnections() == 0; }, 15000));
}

TEST_F(GatewayTest, RequestWaitingForTheProviderSurvivesARestart) {
    startGateway();
    // The 2000 ms delay is longer than the fixture's 1500 ms idle limit, so the 200 expected below
    // also shows that waiting for the model server does not count as client silence.
    ASSERT_TRUE(standin.behaviour(R"({"delayMs":2000,"path":"/v1/chat/completions"})"));
    RawReply slow;
    std::thread client(
        [&] { slow = ask("POST /v1/chat/completions HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}"); });
    ASSERT_TRUE(waitFor([&] { return standin.requests().size() == 1; }, 30000));

    // Restart with another key while the first request waits for its answer.
    zel::settings().llamaApiKey = "changed-key";
    startGateway();
    // The join must come before slow is read, because the client thread writes it.
    client.join();
    // The request in flight used the values it started with and got its reply.
    EXPECT_EQ(statusLineOf(slow.bytes), "HTTP/1.1 200 OK") << slow.bytes;

    ASSERT_TRUE(standin.behaviour("{}"));
    RawReply later = ask("POST /v1/chat/completions HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    EXPECT_EQ(statusLineOf(later.bytes), "HTTP/1.1 401 Unauthorized");
    auto seen = standin.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(zel::jsonString(seen[1], "authorization"), "Bearer changed-key");
}

TEST_F(GatewayTest, RestartOnTheSamePortKeepsTheListeningSocket) {
    startGatewayWithConnectionLimit(1);
    const int listeners = zel::gatewayListenersOpened();

    // One client being served (half its head sent), one waiting in the listen
    // queue behind the connection limit.
    RawConnection served, queued;
    ASSERT_TRUE(served.connectTo(gatewayPort));
    // The blank line that ends the head is held back, so this client occupies the only slot
    // through all the restarts. The 60 s idle limit set by the helper keeps it from being closed
    // meanwhile.
    ASSERT_TRUE(served.sendBytes("GET /v1/models HTTP/1.1\r\n"));
    ASSERT_TRUE(waitFor([] { return zel::gatewayActiveConnections() == 1; }, kMustHappenMs));
    // The connect succeeds although the slot is taken, since the system completes connections for
    // the listen queue before the gateway accepts them.
    ASSERT_TRUE(queued.connectTo(gatewayPort));
    ASSERT_TRUE(queued.sendBytes("GET /v1/models HTTP/1.1\r\n\r\n"));

    // Clients keep knocking while the gateway restarts again and again: the
    // port is never free, so none is refused.
    std::atomic<bool> restarting{true};
    std::atomic<int> knocks{0}, refused{0};
    std::thread knocking([&] {
        while (restarting) {
            RawConnection c;
            ++knocks;
            if (!c.connectTo(gatewayPort)) ++refused;
        }
    });
    // Calling start on a running gateway restarts it with the current settings; no stop is needed
    // in between.
    for (int i = 0; i < 10; ++i)
        startGateway();
    restarting = false;
    knocking.join();
    EXPECT_EQ(refused, 0) << "of " << knocks << " connections";
    EXPECT_EQ(zel::gatewayListenersOpened(), listeners);

    // The client accepted before the restarts finishes its request and is
    // answered; the queued one is served after it.
    ASSERT_TRUE(served.sendBytes("\r\n"));
    ASSERT_TRUE(served.readUntilClosed(30000));
    EXPECT_EQ(statusLineOf(served.received()), "HTTP/1.1 200 OK") << served.received();
    ASSERT_TRUE(queued.readUntilClosed(30000));
    EXPECT_EQ(statusLineOf(queued.received()), "HTTP/1.1 200 OK") << queued.received();

    // Another port: a new listening socket, and the old port is let go.
    const int oldPort = gatewayPort;
    // The fixture's member has to follow the setting, because startGateway checks the status text
    // against it and ask connects to it.
    gatewayPort = freeLoopbackPort();
    zel::settings().gatewayPort = gatewayPort;
    startGateway();
    EXPECT_EQ(zel::gatewayListenersOpened(), listeners + 1);
    RawConnection late;
    EXPECT_FALSE(late.connectTo(oldPort));
    EXPECT_EQ(statusLineOf(ask("GET /v1/models HTTP/1.1\r\n\r\n").bytes), "HTTP/1.1 200 OK");
}

TEST_F(GatewayTest, ConnectionLimitHoldsNewClientsBack) {
    startGatewayWithConnectionLimit(2);

    RawConnection a, b;
    ASSERT_TRUE(a.connectTo(gatewayPort));
    ASSERT_TRUE(b.connectTo(gatewayPort));
    ASSERT_TRUE(waitFor([] { return zel::gatewayActiveConnections() == 2; }, 30000));

    RawConnection third; // waits in the listen queue
    ASSERT_TRUE(third.connectTo(gatewayPort));
    ASSERT_TRUE(third.sendBytes("GET /v1/models HTTP/1.1\r\n\r\n"));
    // This read is meant to time out. The two silent clients cannot free a slot by themselves
    // within 1500 ms, as their idle limit is 60 s.
    EXPECT_FALSE(third.readUntilClosed(1500));
    EXPECT_EQ(third.received(), "");
    EXPECT_EQ(zel::gatewayActiveConnections(), 2);

    a.close(); // one ends: the waiting client is served
    ASSERT_TRUE(third.readUntilClosed(30000));
    EXPECT_EQ(statusLineOf(third.received()), "HTTP/1.1 200 OK");
}

TEST_F(GatewayTest, ConnectionThreadThatCannotStart) {
    // These options replace the ones from SetUp as a whole, so the short idle limit has to be
    // repeated here.
    zel::GatewayTestOptions o;
    o.idleLimitMs = kShortIdleMs;
    o.failConnectionThreads = true;
    zel::gatewaySetTestOptions(o);
    startGateway();
    RawReply r = ask("GET /v1/models HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(r.closed); // closed at once, not left open
    EXPECT_EQ(r.bytes, "");
    // The count is read without polling, so the failed connection must have given up its slot by
    // the time the client sees the close. A slot kept here would count against the connection
    // limit for good.
    EXPECT_EQ(zel::gatewayActiveConnections(), 0);
    EXPECT_TRUE(standin.requests().empty());
    EXPECT_EQ(zel::gatewayStatusText().rfind("监听", 0), 0u); // still listening
}

TEST_F(GatewayTest, PortTakenShowsTheBindFailure) {
    SOCKET holder = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(1235);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The test takes the port itself before the gateway starts, so the gateway's own bind is bound
    // to fail.
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0)
        << "port 1235 is already in use on this machine";
    ASSERT_EQ(listen(holder, 4), 0);

    zel::settings().gatewayPort = 0; // means 1235
    // gatewayStart is called directly because the startGateway helper asserts that there is no
    // error.
    zel::gatewayStart();
    // The number is the socket error of the bind (10013 or 10048, depending
    // on how the holder bound the port).
    std::string reason = zel::gatewayLastError();
    const std::string prefix = "绑定 127.0.0.1:1235 失败 · WinSock ";
    ASSERT_EQ(reason.rfind(prefix, 0), 0u) << reason;
    // atoi reads the digits after the prefix and ignores whatever follows. Rebuilding the text
    // from the number below then proves that nothing does follow.
    int error = std::atoi(reason.c_str() + prefix.size());
    EXPECT_TRUE(error == WSAEACCES || error == WSAEADDRINUSE) << reason;
    EXPECT_EQ(reason, prefix + std::to_string(error));
    EXPECT_EQ(zel::gatewayStatusText(), "未启动（" + reason + "）");
    // The port must be released before the second start, which needs to bind it.
    closesocket(holder);

    // A later successful start clears the reason.
    zel::gatewayStart();
    EXPECT_EQ(zel::gatewayLastError(), "");
    EXPECT_EQ(zel::gatewayStatusText().rfind("监听 127.0.0.1:1235 · ", 0), 0u);
}

TEST_F(GatewayTest, PortZeroListensOn1235) {
    zel::settings().gatewayPort = 0;
    zel::gatewayStart();
    ASSERT_EQ(zel::gatewayLastError(), "");
    // No client request has been sent yet, so the healthy state shown here does not come from a
    // forwarded answer.
    EXPECT_EQ(zel::gatewayStatusText(),
              "监听 127.0.0.1:1235 · 上游 127.0.0.1:" + std::to_string(standin.port()) + " · 健康");
    // ask would use the free port picked in SetUp, so the port is given explicitly.
    RawReply r = rawExchange(1235, "GET /v1/models HTTP/1.1\r\n\r\n");
    EXPECT_EQ(statusLineOf(r.bytes), "HTTP/1.1 200 OK");
}

TEST_F(GatewayTest, EmptyKeyUsesTheInstallationDefault) {
    const std::string deployFile = zel::deploymentFilePath();
    std::string previous;
    // The deployment file is a real file on this machine. Its content is kept so that it can be
    // put back after the test has overwritten and deleted it.
    bool hadFile = zel::readWholeFile(deployFile, previous);

    zel::settings().llamaApiKey = "";
    ASSERT_TRUE(zel::writeFileReplacing(deployFile, R"({"llamaApiKey":"SITE-LLM"})"));
    startGateway();
    ask("GET /v1/models HTTP/1.1\r\n\r\n");
    DeleteFileW(zel::toWide(deployFile).c_str());
    // The key is settled at each start, so removing the file takes effect only through this
    // restart.
    startGateway(); // without the file: the reference value
    ask("GET /v1/models HTTP/1.1\r\n\r\n");
    if (hadFile) zel::writeFileReplacing(deployFile, previous);

    // Only the recorded headers matter here, so the two replies are ignored. The entries follow
    // the order of the requests: first with the file, then without it.
    auto seen = standin.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(zel::jsonString(seen[0], "authorization"), "Bearer SITE-LLM");
    EXPECT_EQ(zel::jsonString(seen[1], "authorization"), "Bearer kpt-range-7m");
}

// Plain TEST is used so that no fixture starts a server or changes settings first. TearDown relies
// on this behaviour, since it stops the gateway again after a test that has already stopped it.
TEST(GatewayStopped, StopWhenNotRunningIsHarmless) {
    zel::gatewayStop();
    zel::gatewayStop();
    EXPECT_EQ(zel::gatewayStatusText(), "未启动");
    EXPECT_EQ(zel::gatewayLastError(), "");
}

} // namespace
