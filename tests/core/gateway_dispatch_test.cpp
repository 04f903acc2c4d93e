/*
 * Runs provider ordering and request dispatch against a scripted upstream, so no socket is opened.
 * A dispatch test builds providers, usually fills a FakeUpstream table keyed by provider id, and
 * hands fn() to dispatchRequest as the forward callback. It then checks the reply together with
 * the recorded calls and the provider's health and busy count. Those last checks work because the
 * list holds shared pointers: what dispatch changes is visible through the test's own handles.
 * Answers have to be in the table before the dispatch starts.
 */
#include "gateway/provider_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <string>
#include <vector>

using namespace zel;

namespace {

// Port and key stay as constructed, since the fake upstream reads only the id and the busy count.
std::shared_ptr<GatewayProvider> provider(const char* id, bool healthy = true, int busy = 0) {
    auto p = std::make_shared<GatewayProvider>();
    p->id = id;
    p->host = "127.0.0.1";
    p->healthy = healthy;
    p->busy = busy;
    return p;
}

std::vector<std::string> ids(const ProviderList& list) {
    std::vector<std::string> out;
    for (const auto& p : list)
        out.push_back(p->id);
    return out;
}

// Answers each provider from a table and records the calls in order.
struct FakeUpstream {
    // Keyed by provider id. An id without an entry yields a value-initialised result, because the
    // lookup uses operator[].
    std::map<std::string, UpstreamResult> answers;
    std::vector<std::string> calls;
    // Runs parallel to calls. The count is sampled inside the callback because it is back at its
    // old value once dispatch returns.
    std::vector<int> busyDuringCall;

    // The returned function captures this, so the FakeUpstream must stay alive and in place for as
    // long as the function may be called.
    ForwardFn fn() {
        return [this](const GatewayProvider& p, const UpstreamRequest&, const AnswerSink&) {
            calls.push_back(p.id);
            busyDuringCall.push_back(p.busy.load());
            return answers[p.id];
        };
    }
};

const UpstreamRequest kRequest{"POST", "/v1/chat/completions", "{}"};

// A sink that is never used by these buffered answers.
AnswerSink unusedSink() {
    return {[](int, std::string_view, std::string_view) { return false; },
            [](std::string_view) { return false; }};
}

// For buffered answers only: it expects that no stream took place and drops that part of the
// outcome. Tests of streamed answers, or of another request, call dispatchRequest directly.
GatewayReply dispatch(ProviderList providers, const ForwardFn& forward) {
    DispatchOutcome o = dispatchRequest(std::move(providers), kRequest, forward, unusedSink());
    EXPECT_EQ(o.stream, StreamEnd::None);
    return o.reply;
}

TEST(GatewayProviderSettings, DefaultsForMissingValues) {
    EXPECT_EQ(gatewayListenPort(1235), 1235);
    EXPECT_EQ(gatewayListenPort(8081), 8081);
    EXPECT_EQ(gatewayListenPort(0), 1235);
    EXPECT_EQ(gatewayListenPort(-7), 1235);
    EXPECT_EQ(providerPort(0), 58390);
    EXPECT_EQ(providerPort(-1), 58390);
    EXPECT_EQ(providerPort(9000), 9000);
    // Beyond 16 bits is no port either: never cut down to another one.
    EXPECT_EQ(gatewayListenPort(65535), 65535);
    EXPECT_EQ(gatewayListenPort(65536), 1235);
    EXPECT_EQ(gatewayListenPort(70000), 1235);
    EXPECT_EQ(providerPort(65535), 65535);
    // 65536 + 8080 is 73616, whose low 16 bits are 8080. Narrowing before the range check would
    // give that port instead of the default.
    EXPECT_EQ(providerPort(65536 + 8080), 58390);
    // The same rule through the factory: 131071 cut to 16 bits would be 65535, which is a valid
    // port.
    EXPECT_EQ(makeLocalProvider(131071, "k", "")->port, 58390);
    EXPECT_EQ(providerKey("", "site-default"), "site-default");
    EXPECT_EQ(providerKey("mine", "site-default"), "mine");

    auto p = makeLocalProvider(0, "", "site-default");
    EXPECT_EQ(p->id, "local");
    EXPECT_EQ(p->host, "127.0.0.1");
    EXPECT_EQ(p->port, 58390);
    EXPECT_EQ(p->apiKey, "site-default");
    EXPECT_TRUE(p->healthy);
    EXPECT_EQ(p->busy, 0);
}

TEST(GatewayProviderOrder, HealthThenLoad) {
    ProviderList list = {provider("sick-idle", false, 0), provider("well-busy", true, 3),
                         provider("well-idle", true, 0), provider("sick-busy", false, 5),
                         provider("well-busy2", true, 3)};
    // Health outranks load: well-busy with 3 requests comes before sick-idle with 0. Equal entries
    // keep their given order, as well-busy and well-busy2 do, so the sort has to be stable.
    orderProviders(list);
    EXPECT_EQ(ids(list), (std::vector<std::string>{"well-idle", "well-busy", "well-busy2",
                                                   "sick-idle", "sick-busy"}));
}

TEST(GatewayDispatch, SuccessPassesOnAndMarksHealthy) {
    // Starts unhealthy, so the later healthy check can only pass if the success set the flag.
    auto a = provider("a", false);
    FakeUpstream up;
    up.answers["a"] = {201, "{\"id\":1}", ""};
    GatewayReply r = dispatch({a}, up.fn());
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, "{\"id\":1}");
    EXPECT_TRUE(a->healthy);
    EXPECT_EQ(up.busyDuringCall, std::vector<int>{1}); // counted while forwarding
    EXPECT_EQ(a->busy, 0);                             // and released after
}

TEST(GatewayDispatch, ClientErrorsPassUnchangedWithoutTouchingHealth) {
    for (int status : {101, 302, 400, 401, 403, 404, 499}) {
        // Both start unhealthy, so a status wrongly counted as a success would flip the flag and
        // show up.
        auto a = provider("a", false);
        auto b = provider("b", false);
        FakeUpstream up;
        up.answers["a"] = {status, "upstream says no", ""};
        GatewayReply r = dispatch({a, b}, up.fn());
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.body, "upstream says no");
        EXPECT_FALSE(a->healthy) << status;
        EXPECT_EQ(up.calls, std::vector<std::string>{"a"}) << status; // no second try
    }
}

TEST(GatewayDispatch, RedirectKeepsItsLocationAndHeadItsLength) {
    struct Case {
        const char* method;
        int status;
        const char* location; // of the model server's answer
        const char* passed;   // the reply's
        bool announces;
        bool toHead;
    };
    const Case cases[] = {
        {"POST", 302, "/v1/models", "/v1/models", true, false},
        {"GET", 301, "http://127.0.0.1:9/x", "http://127.0.0.1:9/x", true, false},
        {"GET", 399, "/y", "/y", false, false},
        // Only a redirect carries it on.
        {"GET", 201, "/v1/created", "", true, false},
        {"GET", 404, "/z", "", true, false},
        {"HEAD", 200, "", "", true, true},
        {"HEAD", 200, "", "", false, true},
        {"HEAD", 302, "/w", "/w", true, true},
    };
    for (const auto& c : cases) {
        auto a = provider("a");
        FakeUpstream up;
        // The method is compared as text through std::string, since comparing two char pointers
        // would compare addresses. A HEAD answer carries no body.
        UpstreamResult answer{c.status, c.method == std::string("HEAD") ? "" : "{}", ""};
        answer.location = c.location;
        answer.announcesLength = c.announces;
        // 987 matches no body used here, so a length computed from the body instead of taken from
        // the upstream's announcement would be noticed.
        answer.announcedLength = c.announces ? 987 : 0;
        up.answers["a"] = answer;
        DispatchOutcome o = dispatchRequest({a}, UpstreamRequest{c.method, "/v1/models", ""},
                                            up.fn(), unusedSink());
        const GatewayReply& r = o.reply;
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.status;
        EXPECT_EQ(r.location, c.passed) << c.method << " " << c.status;
        EXPECT_EQ(r.toHead, c.toHead) << c.method << " " << c.status;
        if (c.toHead) {
            EXPECT_EQ(r.announcesLength, c.announces) << c.status;
            EXPECT_EQ(r.announcedLength, c.announces ? 987u : 0u) << c.status;
        }
    }
}

TEST(GatewayDispatch, FailuresMoveOnAndMarkUnhealthy) {
    auto a = provider("a");
    auto b = provider("b");
    FakeUpstream up;
    // Status 0 stands for an attempt without an HTTP answer; the third field holds its error text.
    up.answers["a"] = {0, "", "上游建连失败"};
    up.answers["b"] = {200, "fine", ""};
    GatewayReply r = dispatch({a, b}, up.fn());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "fine");
    EXPECT_FALSE(a->healthy);
    EXPECT_TRUE(b->healthy);
    EXPECT_EQ(up.calls, (std::vector<std::string>{"a", "b"}));
}

TEST(GatewayDispatch, NothingLeft) {
    struct Case {
        UpstreamResult last;
        const char* body;
    };
    // Quotes and line breaks in the error text become one space each, which keeps the JSON string
    // valid without escapes. In the second row, the space and the quote before x give two spaces,
    // and the quote and newline after it give two more.
    const Case cases[] = {
        {{0, "", "上游建连失败"}, R"({"error":{"message":"proxy error: 上游建连失败"}})"},
        {{0, "", "say \"x\"\n"}, R"({"error":{"message":"proxy error: say  x  "}})"},
        // A 5xx carries no error text: its body is not passed on.
        {{500, "model crashed", ""}, R"({"error":{"message":"proxy error: no provider"}})"},
        {{503, "", ""}, R"({"error":{"message":"proxy error: no provider"}})"},
    };
    for (const auto& c : cases) {
        auto a = provider("a");
        auto b = provider("b");
        FakeUpstream up;
        up.answers["a"] = {0, "", "earlier failure"}; // only the last attempt's text counts
        up.answers["b"] = c.last;
        GatewayReply r = dispatch({a, b}, up.fn());
        // The status is the gateway's own, so a final 500 or 503 from a provider also ends as 502.
        EXPECT_EQ(r.status, 502);
        EXPECT_EQ(r.body, c.body);
        EXPECT_FALSE(a->healthy);
        EXPECT_FALSE(b->healthy);
    }

    FakeUpstream none;
    // With an empty list the forward callback is never invoked, and the reply is the one a final
    // 5xx gives.
    GatewayReply r = dispatch({}, none.fn());
    EXPECT_EQ(r.status, 502);
    EXPECT_EQ(r.body, R"({"error":{"message":"proxy error: no provider"}})");
    EXPECT_TRUE(none.calls.empty());
}

TEST(GatewayDispatch, AnswerTooLargeIsItsOwnError) {
    auto a = provider("a");
    auto b = provider("b");
    FakeUpstream up;
    // The last field marks the answer as too large. Status is 0 here as well, so the flag has to
    // take precedence over the ordinary failure path, which would mark a unhealthy and return b's
    // 200.
    up.answers["a"] = {0, "", "", StreamEnd::None, true};
    up.answers["b"] = {200, "fine", ""};
    GatewayReply r = dispatch({a, b}, up.fn());
    EXPECT_EQ(r.status, 502);
    EXPECT_EQ(r.body, R"({"error":{"message":"proxy error: answer too large"}})");
    // Not the provider's failure, and the same answer would come from the next.
    EXPECT_TRUE(a->healthy);
    EXPECT_EQ(up.calls, std::vector<std::string>{"a"});
}

TEST(GatewayDispatch, StreamedAnswersEndTheTries) {
    struct Case {
        int status;
        StreamEnd end;
        bool healthyAfter;
    };
    const Case cases[] = {
        {200, StreamEnd::Complete, true},    // a whole answer: healthy
        {200, StreamEnd::Broken, false},     // broken off: a transport failure
        {200, StreamEnd::ClientGone, false}, // the client's doing: health untouched
        {404, StreamEnd::Complete, false},   // passed on, health untouched
    };
    for (const auto& c : cases) {
        auto a = provider("a", false);
        auto b = provider("b", false);
        // The broken case starts healthy and the others unhealthy, so each expected change of the
        // flag is a real change.
        if (c.end == StreamEnd::Broken) a->healthy = true;
        FakeUpstream up;
        // The fake never writes to the sink; the end value alone tells dispatch that the answer
        // was streamed. The client may already hold part of such an answer, so b must not be asked
        // even after a break.
        up.answers["a"] = {c.status, "", "", c.end};
        up.answers["b"] = {200, "never asked", ""};
        DispatchOutcome o = dispatchRequest({a, b}, kRequest, up.fn(), unusedSink());
        EXPECT_EQ(o.stream, c.end) << c.status;
        EXPECT_EQ(a->healthy, c.healthyAfter) << c.status;
        EXPECT_EQ(up.calls, std::vector<std::string>{"a"}) << c.status;
        EXPECT_EQ(a->busy, 0);
    }
}

TEST(GatewayDispatch, BusyCountReleasedWhenForwardingThrows) {
    auto a = provider("a");
    // The explicit return type is needed: a body that only throws would deduce void, which does
    // not convert to an UpstreamResult. The exception must reach the caller, with the busy count
    // given back on the way out.
    ForwardFn throwing = [](const GatewayProvider&, const UpstreamRequest&,
                            const AnswerSink&) -> UpstreamResult { throw std::bad_alloc(); };
    EXPECT_THROW(dispatchRequest({a}, kRequest, throwing, unusedSink()), std::bad_alloc);
    EXPECT_EQ(a->busy, 0);
}

TEST(GatewayDispatch, TriesHealthyProvidersFirst) {
    auto sick = provider("sick", false);
    auto well = provider("well", true);
    FakeUpstream up;
    up.answers["well"] = {200, "ok", ""};
    // The unhealthy provider is listed first, so this passes only if dispatch orders the list
    // itself before the first attempt.
    dispatch({sick, well}, up.fn());
    EXPECT_EQ(up.calls, std::vector<std::string>{"well"});
}

} // namespace
