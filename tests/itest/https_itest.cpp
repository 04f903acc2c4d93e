// TLS: the substitute server with a certificate from a throwaway authority
// that the fixture trusts for the run, and one from an authority never trusted.
#include "itest_env_win.h"

#include "net/event_stream.h"
#include "net/http.h"

#include <thread>

using namespace zel;
using namespace zeltest;

namespace {

class HttpsTest : public ServerTest {};

TEST_F(HttpsTest, TrustedAuthorityCarriesExchangeAndStream) {
    int port = devserverPort("https_port");
    ASSERT_GT(port, 0);
    setServerBaseUrl("https://localhost:" + std::to_string(port) + "/im");
    ASSERT_TRUE(serverEndpoint().secure);

    // The TLS instance keeps its own state: sign in there.
    HttpResult login = httpRequest(
        "POST", "/login",
        R"({"sid":"2024001","name":"张伟","password":"张伟","client":"desktop","os":"windows","deviceId":"d","deviceName":"pc"})");
    ASSERT_EQ(login.status, 200);
    std::string token = jsonString(login.body, "token");
    ASSERT_FALSE(token.empty()) << login.body;

    HttpResult r = httpRequest("GET", "/online?token=" + token, "");
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.complete);
    EXPECT_NE(r.body.find("\"ok\""), std::string::npos);

    std::atomic<bool> stop{false};
    std::atomic<int> got{0};
    std::string data;
    std::thread t([&] {
        streamEvents("/events?token=", token, stop, [&](const std::string&, const std::string& d) {
            data = d;
            got = 1;
        });
    });
    // A message sent over TLS comes back on the TLS stream. The stream may not
    // be open yet when the first one goes out: send until one comes back.
    bool delivered = false;
    for (int i = 0; i < 60 && !delivered; ++i) {
        HttpResult sent = httpRequest(
            "POST", "/send",
            R"({"text":"over tls","msgType":"text","kind":"group","token":")" + token + "\"}");
        EXPECT_EQ(sent.status, 200);
        delivered = waitFor([&] { return got.load() == 1; }, 1000);
    }
    stop = true;
    t.join();
    ASSERT_TRUE(delivered);
    EXPECT_NE(data.find("over tls"), std::string::npos) << data;
}

TEST_F(HttpsTest, UntrustedAuthorityIsRefused) {
    int port = devserverPort("untrusted_port");
    ASSERT_GT(port, 0);
    setServerBaseUrl("https://localhost:" + std::to_string(port) + "/im");
    HttpResult r = httpRequest("GET", "/online?token=x", "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.body.empty());
}

} // namespace
