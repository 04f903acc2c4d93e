// The HTTP transport and the token calls against the substitute server.
#include "itest_env_win.h"

#include "core/settings.h"
#include "core/text.h"
#include "net/http.h"

#include <winsock2.h>

using namespace zel;
using namespace zeltest;

namespace {

// Sends real requests through httpRequest and the token calls built for the signed-in user and the
// administrator, then checks both ends: the result the caller gets and the request the server
// journalled. A test notes the journal's sequence number before sending, so that journalSince
// returns just the entries that follow. The base URL, the thread's context and identity, and the
// two auth flags outlast a single call, so the order in which a test sets and clears them matters.
class HttpTest : public ServerTest {};

TEST_F(HttpTest, RequestTargetsFollowTheBaseUrlVerbatim) {
    const std::string root = "http://127.0.0.1:" + std::to_string(devserverPort());
    struct Case {
        std::string baseUrl;
        const char* target;
    };
    const Case cases[] = {
        {root + "/im", "/im/login"},
        {root + "/im/", "/im//login"},       // no slash removed
        {root + "/im?x=1", "/im?x=1/login"}, // base path taken verbatim
        {root, "/im/login"},                 // no path: "/im"
    };
    for (const Case& c : cases) {
        setServerBaseUrl(c.baseUrl);
        int seq = devserverJournalSeq();
        // The result is ignored because some of these targets are deliberately odd; only the
        // target that reached the server counts.
        httpRequest("POST", "/login", "{}");
        auto entries = journalSince(seq);
        ASSERT_EQ(entries.size(), 1u) << c.baseUrl << "\n" << devserverJournal(seq);
        EXPECT_EQ(jsonString(entries[0], "target"), c.target) << c.baseUrl;
    }
}

TEST_F(HttpTest, GetCarriesJsonContentTypeAndNoBody) {
    int seq = devserverJournalSeq();
    HttpResult r = httpRequest("GET", "/online?token=none", "");
    EXPECT_EQ(r.status, 401); // unknown token
    EXPECT_TRUE(r.body.empty());
    auto entries = journalSince(seq);
    ASSERT_EQ(entries.size(), 1u);
    std::string headers = jsonObjectText(entries[0], "headers");
    std::string ct = jsonString(headers, "Content-Type");
    EXPECT_EQ(ct, "application/json; charset=utf-8");
    EXPECT_EQ(jsonString(entries[0], "body"), "");
    EXPECT_EQ(jsonString(entries[0], "method"), "GET");
    std::string ua = jsonString(headers, "User-Agent");
    // Compares just the last four characters, which leaves the product name in front of the
    // version free to change.
    EXPECT_EQ(ua.substr(ua.size() - 4), "/1.0");
}

// A worker of the last main window keeps the server it was launched with
// while the next login cycle sets another one.
TEST_F(HttpTest, ARequestGoesToTheServerOfItsContext) {
    // Captured before the base URL changes, as it would otherwise describe the new server.
    RequestContext launched = currentRequestContext();
    setServerBaseUrl("http://127.0.0.1:1/im"); // the next cycle's server: nothing listens there
    setThreadContext(launched);
    int seq = devserverJournalSeq();
    HttpResult r = httpRequest("GET", "/online?token=none", "");
    EXPECT_EQ(r.status, 401); // answered by the launch-time server
    EXPECT_EQ(journalSince(seq).size(), 1u);
    // Without a context the thread falls back to the current base URL. The same request now
    // failing shows that the 401 above came through the context.
    clearThreadContext();
    EXPECT_EQ(httpRequest("GET", "/online?token=none", "").status, 0); // now the new one
}

TEST_F(HttpTest, TokenCallsPlaceTheTokenAndRaiseFlags) {
    std::string token = devserverTokenFor("2024001");
    ASSERT_FALSE(token.empty());
    Session s;
    s.token = token;
    s.adminToken = "admin-secret";
    // apiGet, apiPost and adminGet take no token argument, so the thread's identity must be in
    // place before the first of them.
    setThreadIdentity(s);

    int seq = devserverJournalSeq();
    std::string body = apiGet("/online");
    EXPECT_NE(body.find("\"ok\""), std::string::npos);
    apiPost("/read", R"({"peer":"李娜"})");
    auto entries = journalSince(seq);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(jsonString(entries[0], "target"), "/im/online?token=" + urlEncode(token));
    // A GET carries the token URL-encoded in its query, while a POST gets it as a last field
    // inside the JSON object: {"peer":"x"} would become {"peer":"x","token":"..."}.
    EXPECT_EQ(jsonString(entries[1], "body"), R"({"peer":"李娜","token":")" + token + "\"}");
    EXPECT_FALSE(authExpired);
    EXPECT_FALSE(authBanned);

    // A 401 with a JSON error body: the body never reaches the caller.
    devserverForce(
        R"({"path":"/online","status":401,"body":"{\"ok\":false,\"error\":\"expired\"}"})");
    EXPECT_EQ(apiGet("/online"), "");
    EXPECT_TRUE(authExpired);
    EXPECT_FALSE(authBanned);

    seq = devserverJournalSeq();
    devserverForce(R"({"path":"/admin/accounts","status":403})");
    EXPECT_EQ(adminGet("/admin/accounts"), "");
    EXPECT_TRUE(authBanned) << devserverJournal(seq);

    // Other failures change nothing.
    authExpired = false;
    // Still raised by the 403 above; left so, it would fail the final check whatever the 500 did.
    authBanned = false;
    devserverForce(R"({"path":"/online","status":500})");
    EXPECT_EQ(apiGet("/online"), "");
    EXPECT_FALSE(authExpired || authBanned);
}

TEST_F(HttpTest, ClosedPortGivesStatusZeroAtOnce) {
    // Take a free port and close it again: nothing listens there.
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The zeroed port asks the system to pick a free one. getsockname then reads the choice back,
    // which has to happen before the socket is closed.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    int len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    closesocket(s);
    setServerBaseUrl("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/im");

    ULONGLONG start = GetTickCount64();
    HttpResult r = httpRequest("GET", "/online", "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.body.empty());
    EXPECT_LT(GetTickCount64() - start, 6000u); // refused, not waited out (8 s)
}

TEST_F(HttpTest, BodyCutShortIsIncomplete) {
    std::string token = devserverTokenFor("2024001");
    devserverForce(R"({"path":"/online","cut":true})");
    HttpResult r = httpRequest("GET", "/online?token=" + token, "");
    // The status line arrived before the cut, so the status alone looks like success and only
    // complete tells the caller that the body is short.
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.complete);

    // The forced answer served one request, so this identical one gets the normal reply.
    r = httpRequest("GET", "/online?token=" + token, "");
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.complete);
    EXPECT_FALSE(r.body.empty());
}

// The closed-port test calls socket() directly, which fails until Winsock is started in the
// process. GoogleTest runs an environment's SetUp before the first test.
struct WinsockInit : ::testing::Environment {
    void SetUp() override {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
    }
};
// The initialiser runs before main, which registers the environment in time without a main of its
// own here. GoogleTest takes ownership of the object, so nothing may delete it.
const auto* const kWinsock = ::testing::AddGlobalTestEnvironment(new WinsockInit);

} // namespace
