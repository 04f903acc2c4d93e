// The real gateway in front of the stand-in model server: the fixture and
// helpers of the gateway tests.
#pragma once

#include "gateway/gateway.h"

#include "core/settings.h"
#include "gateway/raw_client_win.h"
#include "gateway/standin_win.h"
#include "support/devserver_wait_win.h"

#include <gtest/gtest.h>

#include <string>

namespace zeltest {

inline constexpr const char* kKey = "test-model-key";
inline constexpr int kShortIdleMs = 1500;

inline std::string fixedHead(const char* statusLine, std::size_t length) {
    return std::string(statusLine) +
           "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
           std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

inline std::string errorBody(const std::string& message) {
    return R"({"error":{"message":"proxy error: )" + message + R"("}})";
}

inline bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class GatewayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(standin.start(kKey)) << "stand-in model server did not start";
        gatewayPort = freeLoopbackPort();
        zel::MasterSettings& s = zel::settings();
        s.gatewayPort = gatewayPort;
        s.llamaPort = standin.port();
        s.llamaApiKey = kKey;
        zel::GatewayTestOptions o;
        o.idleLimitMs = kShortIdleMs;
        o.probeIntervalMs = 300;
        zel::gatewaySetTestOptions(o);
    }
    void TearDown() override {
        zel::gatewayStop();
        standin.stop();
    }

    void startGateway() {
        zel::gatewayStart();
        ASSERT_EQ(zel::gatewayLastError(), "");
        ASSERT_EQ(
            zel::gatewayStatusText().rfind("监听 127.0.0.1:" + std::to_string(gatewayPort), 0), 0u)
            << zel::gatewayStatusText();
    }

    // Starts the gateway with no probe after the first, and waits for that
    // one to be over: from then on only forwarded answers decide the health.
    void startGatewayHealthByForwardsOnly() {
        zel::GatewayTestOptions o;
        o.idleLimitMs = kShortIdleMs;
        o.probeIntervalMs = 600000;
        zel::gatewaySetTestOptions(o);
        ASSERT_NO_FATAL_FAILURE(startGateway());
        ASSERT_TRUE(waitFor([] { return zel::gatewayProbesDone() >= 1; }, kMustHappenMs));
    }

    // Starts the gateway serving at most `maxConnections` clients at once,
    // with an idle limit long enough that a quiet client keeps its slot.
    void startGatewayWithConnectionLimit(int maxConnections) {
        zel::GatewayTestOptions o;
        o.idleLimitMs = 60000;
        o.probeIntervalMs = 300;
        o.maxConnections = maxConnections;
        zel::gatewaySetTestOptions(o);
        startGateway();
    }

    RawReply ask(const std::string& request) { return rawExchange(gatewayPort, request); }

    ModelStandin standin;
    int gatewayPort = 0;
};

} // namespace zeltest
