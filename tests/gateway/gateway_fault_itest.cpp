// Faults of the gateway found in review, each through the real gateway in
// front of the stand-in model server: request framing, answers cut off,
// redirects, the port taken by another socket, slow and failing connections,
// sockets leaking into child programs.
#include "gateway/gateway_fixture_win.h"

#include <ws2tcpip.h>

#include "core/json.h"
#include "gateway/body_reader.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace zeltest;

namespace {

// Started again as a child by SocketsAreNotHandedToChildPrograms: then this
// program only waits to be ended, holding whatever handles it inherited.
const bool kInheritChild = [] {
    if (GetEnvironmentVariableW(L"ZEL_GATEWAY_INHERIT_CHILD", nullptr, 0) > 0) {
        Sleep(120000);
        ExitProcess(0);
    }
    return false;
}();

std::string bodyRequest(const std::string& headers, const std::string& body) {
    return "POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n" + body;
}

TEST_F(GatewayTest, ChunkedRequestBodyIsForwardedWithItsLength) {
    startGateway();
    RawReply r = ask(bodyRequest("Transfer-Encoding: chunked\r\n",
                                 "9\r\n{\"model\":\r\n6;x=1\r\n\"m\",\"a\r\n3\r\n\":1\r\n2\r\n}"
                                 "\n\r\n0\r\nX-Trailer: t\r\n\r\n"));
    ASSERT_TRUE(r.closed);
    EXPECT_EQ(statusLineOf(r.bytes), "HTTP/1.1 200 OK") << r.bytes;
    auto seen = standin.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(zel::jsonString(seen[0], "body"), "{\"model\":\"m\",\"a\":1}\n");
    EXPECT_EQ(zel::jsonInt(seen[0], "bodyLength"), 20);
    // Forwarded with its length, not as the client's coding.
    EXPECT_EQ(zel::jsonArrayText(seen[0], "headerNames").find("Transfer-Encoding"),
              std::string::npos);
}

TEST_F(GatewayTest, OnlyTheDeclaredBodyIsForwarded) {
    startGateway();
    // A pipelined second request is not the first one's body.
    RawReply r = ask(bodyRequest("Content-Length: 2\r\n",
                                 "{}POST /v1/chat/completions HTTP/1.1\r\nContent-Length: 2\r\n\r\n"
                                 "{}"));
    EXPECT_EQ(statusLineOf(r.bytes), "HTTP/1.1 200 OK") << r.bytes;
    // Text sent with a head that announces no body is no body.
    r = ask(bodyRequest("", "{\"model\":\"m\"}"));
    EXPECT_EQ(statusLineOf(r.bytes), "HTTP/1.1 200 OK") << r.bytes;
    auto seen = standin.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(zel::jsonString(seen[0], "body"), "{}");
    EXPECT_EQ(zel::jsonInt(seen[1], "bodyLength"), 0);
}

TEST_F(GatewayTest, BadFramingIsRefusedWith400) {
    startGateway();
    const std::string expected = errorBody("bad request");
    for (const std::string& headers :
         {std::string("Content-Length: 2\r\nContent-Length: 3\r\n"),
          std::string("Content-Length: 2abc\r\n"), std::string("Transfer-Encoding: gzip\r\n"),
          std::string("Transfer-Encoding: chunked\r\nContent-Length: 2\r\n")}) {
        RawReply r = ask(bodyRequest(headers, "{}"));
        ASSERT_TRUE(r.closed) << headers;
        EXPECT_EQ(r.bytes, fixedHead("HTTP/1.1 400 Bad Request", expected.size()) + expected)
            << headers;
    }
    EXPECT_TRUE(standin.requests().empty());
}

TEST_F(GatewayTest, AnswerCutOffIsAFailedAnswer) {
    ASSERT_NO_FATAL_FAILURE(startGatewayHealthByForwardsOnly());
    ASSERT_TRUE(standin.behaviour(R"({"shortBody":true,"path":"/v1/chat/completions"})"));
    RawReply r = ask(bodyRequest("Content-Length: 2\r\n", "{}"));
    ASSERT_TRUE(r.closed);
    const std::string expected = errorBody("上游响应失败");
    EXPECT_EQ(r.bytes, fixedHead("HTTP/1.1 502 Bad Gateway", expected.size()) + expected);
    EXPECT_TRUE(endsWith(zel::gatewayStatusText(), " · 待探测")) << zel::gatewayStatusText();
}

TEST_F(GatewayTest, RedirectAndHeadKeepWhatTheirHeadsSay) {
    startGateway();
    ASSERT_TRUE(standin.behaviour(
        R"({"status":302,"location":"/v1/models","path":"/v1/chat/completions"})"));
    RawReply r = ask(bodyRequest("Content-Length: 2\r\n", "{}"));
    ASSERT_TRUE(r.closed);
    std::string body = bodyOf(r.bytes);
    EXPECT_EQ(headOf(r.bytes), "HTTP/1.1 302 Error\r\n"
                               "Content-Type: application/json; charset=utf-8\r\n"
                               "Content-Length: " +
                                   std::to_string(body.size()) +
                                   "\r\nLocation: /v1/models\r\nConnection: close\r\n\r\n");
    EXPECT_NE(body.find("chat.completion"), std::string::npos) << r.bytes;
    // Nothing went to the redirect's target (with the key).
    auto seen = standin.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(zel::jsonString(seen[0], "path"), "/v1/chat/completions");

    // HEAD gets the length a GET gets, and no body.
    ASSERT_TRUE(standin.behaviour("{}"));
    RawReply get = ask("GET /v1/models HTTP/1.1\r\n\r\n");
    const std::size_t length = bodyOf(get.bytes).size();
    ASSERT_GT(length, 0u);
    RawReply head = ask("HEAD /v1/models HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(head.closed);
    EXPECT_EQ(head.bytes, fixedHead("HTTP/1.1 200 OK", length));
    seen = standin.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(zel::jsonString(seen[2], "method"), "HEAD");
}

TEST_F(GatewayTest, AmbiguousAnswerFramingIsReadChunkedAndNotKept) {
    startGateway();
    for (const char* framing : {"lengthAndChunked", "http10Chunked"}) {
        ASSERT_TRUE(standin.reset());
        ASSERT_TRUE(standin.behaviour(std::string(R"({"framing":")") + framing +
                                      R"(","path":"/v1/chat/completions"})"));
        // Read as chunked: the whole answer arrives, not the length's few bytes.
        RawReply r = ask(bodyRequest("Content-Length: 2\r\n", "{}"));
        ASSERT_TRUE(r.closed) << framing;
        EXPECT_EQ(statusLineOf(r.bytes), "HTTP/1.1 200 OK") << framing;
        std::string answer;
        zel::ChunkedDecoder decoder;
        decoder.feed(bodyOf(r.bytes), answer);
        EXPECT_EQ(decoder.state, zel::BodyState::Complete) << framing << ": " << r.bytes;
        EXPECT_NE(answer.find("\"received 2 bytes\"}}]}"), std::string::npos) << framing;
        // The connection that carried it carries nothing more.
        ASSERT_EQ(statusLineOf(ask("GET /v1/models HTTP/1.1\r\n\r\n").bytes), "HTTP/1.1 200 OK");
        auto seen = standin.requests();
        ASSERT_EQ(seen.size(), 2u) << framing;
        EXPECT_NE(zel::jsonInt(seen[1], "clientPort"), zel::jsonInt(seen[0], "clientPort"))
            << framing;
    }
}

TEST_F(GatewayTest, RequestTheModelServerHeldIsNeverSentTwice) {
    startGateway();
    // A first exchange leaves a kept connection to the model server.
    ASSERT_EQ(statusLineOf(ask("GET /v1/models HTTP/1.1\r\n\r\n").bytes), "HTTP/1.1 200 OK");
    // The model server takes the next request, holds it, and closes without an answer.
    ASSERT_TRUE(standin.behaviour(R"({"delayMs":300,"close":true,"path":"/v1/chat/completions"})"));
    RawReply r = ask(bodyRequest("Content-Length: 2\r\n", "{}"));
    ASSERT_TRUE(r.closed);
    const std::string expected = errorBody("上游响应失败");
    EXPECT_EQ(r.bytes, fixedHead("HTTP/1.1 502 Bad Gateway", expected.size()) + expected);
    // Sent once, on the kept connection, never again on a new one.
    auto seen = standin.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(zel::jsonString(seen[1], "method"), "POST");
    EXPECT_EQ(zel::jsonInt(seen[1], "clientPort"), zel::jsonInt(seen[0], "clientPort"));
    EXPECT_EQ(zel::gatewayUpstreamConnectionsOpened(), 1);
}

TEST_F(GatewayTest, BodiesBeyondTheSharedBudgetAreBusy) {
    zel::GatewayTestOptions o;
    o.idleLimitMs = 30000;
    o.probeIntervalMs = 300;
    o.bodyBudgetBytes = 1 << 20;
    zel::gatewaySetTestOptions(o);
    startGateway();
    // One client announces 768 KiB and sends only its start: its share is held.
    const std::size_t bigLength = 768 * 1024;
    const std::string bigBody(bigLength, 'b');
    RawConnection big;
    ASSERT_TRUE(big.connectTo(gatewayPort));
    ASSERT_TRUE(big.sendBytes(bodyRequest("Content-Length: " + std::to_string(bigLength) + "\r\n",
                                          bigBody.substr(0, 1000))));
    ASSERT_TRUE(waitFor([&] { return zel::gatewayBodyBytesHeld() == bigLength; }, kMustHappenMs));

    // Another one that would pass the budget is refused, and not forwarded.
    const std::string other(300 * 1024, 'o');
    const std::string otherRequest =
        bodyRequest("Content-Length: " + std::to_string(other.size()) + "\r\n", other);
    RawReply r = ask(otherRequest);
    ASSERT_TRUE(r.closed);
    const std::string busy = errorBody("busy");
    EXPECT_EQ(r.bytes, fixedHead("HTTP/1.1 503 Error", busy.size()) + busy);
    // Within what is left, requests are served.
    EXPECT_EQ(statusLineOf(ask(bodyRequest("Content-Length: 2\r\n", "{}")).bytes),
              "HTTP/1.1 200 OK");

    // The first one completes; then the whole budget is there again.
    ASSERT_TRUE(big.sendBytes(bigBody.substr(1000)));
    ASSERT_TRUE(big.readUntilClosed(30000));
    EXPECT_EQ(statusLineOf(big.received()), "HTTP/1.1 200 OK");
    EXPECT_TRUE(waitFor([] { return zel::gatewayBodyBytesHeld() == 0; }, kMustHappenMs));
    EXPECT_EQ(statusLineOf(ask(otherRequest).bytes), "HTTP/1.1 200 OK");

    auto seen = standin.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(zel::jsonInt(seen[0], "bodyLength"), 2);
    EXPECT_EQ(zel::jsonInt(seen[1], "bodyLength"), static_cast<int>(bigLength));
    EXPECT_EQ(zel::jsonInt(seen[2], "bodyLength"), static_cast<int>(other.size()));
}

SOCKET reusingSocket() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    return s;
}

bool bindLoopback(SOCKET s, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

TEST_F(GatewayTest, AnotherSocketCannotTakeThePort) {
    startGateway();
    // A program that asks to share the address does not get the gateway's clients.
    SOCKET thief = reusingSocket();
    EXPECT_FALSE(bindLoopback(thief, gatewayPort));
    closesocket(thief);
    RawReply r = ask("GET /v1/models HTTP/1.1\r\n\r\n");
    EXPECT_EQ(statusLineOf(r.bytes), "HTTP/1.1 200 OK");
    zel::gatewayStop();

    // Nor does the gateway bind beside a socket that already holds the port,
    // listening or only bound, even when that socket agreed to share it.
    for (bool listening : {true, false}) {
        SOCKET holder = reusingSocket();
        ASSERT_TRUE(bindLoopback(holder, gatewayPort));
        if (listening) {
            ASSERT_EQ(listen(holder, 4), 0);
        }
        zel::gatewayStart();
        std::string reason = zel::gatewayLastError();
        const std::string prefix =
            "绑定 127.0.0.1:" + std::to_string(gatewayPort) + " 失败 · WinSock ";
        EXPECT_EQ(reason.rfind(prefix, 0), 0u) << reason << (listening ? " (listening)" : "");
        EXPECT_EQ(zel::gatewayStatusText(), "未启动（" + reason + "）");
        zel::gatewayStop();
        closesocket(holder);
    }
}

TEST_F(GatewayTest, RequestTricklingInIsCutAtTheDeadline) {
    zel::GatewayTestOptions o;
    o.idleLimitMs = kShortIdleMs;
    o.probeIntervalMs = 300;
    o.requestDeadlineMs = 3000;
    zel::gatewaySetTestOptions(o);
    startGateway();
    // One byte every 500 ms: always within the idle limit, never a whole head.
    RawConnection c;
    ASSERT_TRUE(c.connectTo(gatewayPort));
    const std::string head = "GET /v1/models HTTP/1.1\r\nX-Slow: " + std::string(200, 'a');
    auto t0 = std::chrono::steady_clock::now();
    bool closed = false;
    for (char ch : head) {
        if (!c.sendBytes(std::string(1, ch)) || c.readUntilClosed(500)) {
            closed = true;
            break;
        }
    }
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_TRUE(closed) << "still open after " << head.size() << " bytes";
    EXPECT_EQ(c.received(), "");
    EXPECT_GE(took, std::chrono::milliseconds(2500));
    EXPECT_LT(took, std::chrono::seconds(60));
    EXPECT_TRUE(standin.requests().empty());
}

TEST_F(GatewayTest, AnswerTooLargeIsRefused) {
    zel::GatewayTestOptions o;
    o.idleLimitMs = kShortIdleMs;
    o.probeIntervalMs = 300;
    o.maxAnswerBytes = 1 << 20;
    zel::gatewaySetTestOptions(o);
    startGateway();
    ASSERT_TRUE(standin.behaviour(R"({"bodyBytes":2097152,"path":"/v1/chat/completions"})"));
    RawReply r = ask(bodyRequest("Content-Length: 2\r\n", "{}"));
    ASSERT_TRUE(r.closed);
    const std::string expected = errorBody("answer too large");
    EXPECT_EQ(r.bytes, fixedHead("HTTP/1.1 502 Bad Gateway", expected.size()) + expected);

    // Within the limit it is passed on whole.
    ASSERT_TRUE(standin.behaviour(R"({"bodyBytes":1048576,"path":"/v1/chat/completions"})"));
    r = ask(bodyRequest("Content-Length: 2\r\n", "{}"));
    EXPECT_EQ(statusLineOf(r.bytes), "HTTP/1.1 200 OK");
    EXPECT_EQ(bodyOf(r.bytes).size(), 1048576u);
}

TEST_F(GatewayTest, FailureWhileServingEndsOnlyThatConnection) {
    zel::GatewayTestOptions o;
    o.idleLimitMs = kShortIdleMs;
    o.probeIntervalMs = 300;
    o.throwWhileServing = true;
    zel::gatewaySetTestOptions(o);
    startGateway();
    for (int i = 0; i < 3; ++i) {
        RawReply r = ask(bodyRequest("Content-Length: 2\r\n", "{}"));
        EXPECT_TRUE(r.closed) << i; // closed, not left open
        EXPECT_EQ(r.bytes, "") << i;
    }
    // The program and the gateway live on.
    EXPECT_TRUE(waitFor([] { return zel::gatewayActiveConnections() == 0; }, 30000));
    EXPECT_EQ(zel::gatewayStatusText().rfind("监听", 0), 0u);
    EXPECT_TRUE(standin.requests().empty());

    zel::GatewayTestOptions normal;
    normal.probeIntervalMs = 300;
    zel::gatewaySetTestOptions(normal);
    startGateway();
    RawReply r = ask(bodyRequest("Content-Length: 2\r\n", "{}"));
    EXPECT_EQ(statusLineOf(r.bytes), "HTTP/1.1 200 OK");
}

TEST_F(GatewayTest, ClientThatLeftBeforeItsTurnIsNotForwarded) {
    startGatewayWithConnectionLimit(1);
    RawConnection first; // holds the only slot
    ASSERT_TRUE(first.connectTo(gatewayPort));
    ASSERT_TRUE(waitFor([] { return zel::gatewayActiveConnections() == 1; }, 30000));
    {
        RawConnection impatient; // asks, then gives up while it waits its turn
        ASSERT_TRUE(impatient.connectTo(gatewayPort));
        ASSERT_TRUE(impatient.sendBytes(bodyRequest("Content-Length: 2\r\n", "{}")));
    }
    first.close();
    // The slot frees, the waiting client is taken and found gone.
    ASSERT_TRUE(waitFor([] { return zel::gatewayActiveConnections() == 0; }, 30000));
    RawReply r = ask("GET /v1/models HTTP/1.1\r\n\r\n"); // later clients are served
    EXPECT_EQ(statusLineOf(r.bytes), "HTTP/1.1 200 OK");
    auto seen = standin.requests();
    ASSERT_EQ(seen.size(), 1u); // only the later one reached the model server
    EXPECT_EQ(zel::jsonString(seen[0], "path"), "/v1/models");
}

TEST_F(GatewayTest, ClientsGivingUpDoNotStopTheAccepting) {
    startGateway();
    // Eight clients at once ask and, as often as not, go away before their
    // answer (a reset, or a plain close), as a load tool does when it stops:
    // 400 connections in all.
    std::atomic<int> left{400};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([&, t] {
            for (int i = 0; left.fetch_sub(1) > 0; ++i) {
                RawConnection c;
                if (!c.connectTo(gatewayPort)) continue;
                c.sendBytes("GET /v1/models HTTP/1.1\r\n\r\n");
                switch ((i + t) % 3) {
                case 0:
                    c.readUntilClosed(5000);
                    break;
                case 1:
                    c.abort();
                    break;
                default:
                    c.close();
                }
            }
        });
    }
    for (auto& c : clients)
        c.join();
    // Whoever comes next is still served.
    for (int i = 0; i < 3; ++i) {
        RawReply r = ask("GET /v1/models HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(r.closed) << i;
        EXPECT_EQ(statusLineOf(r.bytes), "HTTP/1.1 200 OK") << i;
    }
    EXPECT_TRUE(waitFor([] { return zel::gatewayActiveConnections() == 0; }, 30000));
}

struct ChildProcess {
    PROCESS_INFORMATION pi{};
    ~ChildProcess() {
        if (pi.hProcess) {
            TerminateProcess(pi.hProcess, 0);
            WaitForSingleObject(pi.hProcess, 10000);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
};

TEST_F(GatewayTest, SocketsAreNotHandedToChildPrograms) {
    startGateway();
    RawConnection waiting; // a client the gateway is serving
    ASSERT_TRUE(waiting.connectTo(gatewayPort));
    ASSERT_TRUE(waitFor([] { return zel::gatewayActiveConnections() == 1; }, 30000));

    // A program started with inheritance on, as the console starts its services.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    ChildProcess child;
    SetEnvironmentVariableW(L"ZEL_GATEWAY_INHERIT_CHILD", L"1");
    BOOL started = CreateProcessW(self, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                  nullptr, nullptr, &si, &child.pi);
    SetEnvironmentVariableW(L"ZEL_GATEWAY_INHERIT_CHILD", nullptr);
    ASSERT_TRUE(started);

    zel::gatewayStop();
    // The client's connection really ends...
    EXPECT_TRUE(waiting.readUntilClosed(15000));
    // ...and nothing listens on the port any more while the child runs.
    EXPECT_EQ(WaitForSingleObject(child.pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    RawConnection late;
    EXPECT_FALSE(late.connectTo(gatewayPort)) << "the port is still held";
}

} // namespace
