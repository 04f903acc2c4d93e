// Upstream providers: their settings, their order for one request, and how a
// request is tried on them one after another.
#pragma once

#include "gateway/reply.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

struct GatewayProvider {
    std::string id;
    std::string host;
    int port = 0;
    std::string apiKey;
    std::atomic<bool> healthy{true};
    std::atomic<int> busy{0}; // requests being forwarded to it right now
};

// A request keeps the provider records it started with; a restart puts new
// records in the list for the requests that begin afterwards.
using ProviderList = std::vector<std::shared_ptr<GatewayProvider>>;

inline constexpr int kDefaultListenPort = 1235;
inline constexpr int kDefaultLlamaPort = 58390;

// The configured port, or the default when it is outside 1-65535.
int gatewayListenPort(int gatewayPort);
int providerPort(int llamaPort);
// The configured key, or the installation's default when it is empty.
std::string providerKey(std::string_view llamaApiKey, std::string_view defaultKey);

// The one provider the console forwards to.
std::shared_ptr<GatewayProvider> makeLocalProvider(int llamaPort, std::string_view llamaApiKey,
                                                   std::string_view defaultKey);

// Healthy before unhealthy; among equal health, fewer requests in flight
// first. Health and load are read once, so concurrent changes cannot upset
// the sort.
void orderProviders(ProviderList& providers);

struct UpstreamRequest {
    std::string_view method;
    std::string_view path; // with any query
    std::string_view body;
};

// 300-399: the answers whose "Location:" goes on to the client.
inline bool isRedirect(int status) {
    return status >= 300 && status <= 399;
}

// Where a streamed answer goes as it arrives: the client.
struct AnswerSink {
    // The answer's head (its location only with a 3xx); false when the
    // client is gone.
    std::function<bool(int status, std::string_view contentType, std::string_view location)> begin;
    // One piece of the answer's body; false when the client is gone.
    std::function<bool(std::string_view piece)> piece;
};

// How a streamed answer ended (None: the answer was not streamed).
enum class StreamEnd {
    None,
    Complete,   // the model server ended it cleanly
    Broken,     // the model server broke off; the client's stream stays unterminated
    ClientGone, // the client went away; the exchange with the model server was ended
};

// One forwarding attempt: status 0 when no HTTP status was obtained; error
// empty unless a transport step failed. A streamed answer has already gone to
// the sink; `stream` says how it ended.
struct UpstreamResult {
    int status = 0;
    std::string body;
    std::string error;
    StreamEnd stream = StreamEnd::None;
    bool tooLarge = false;  // the answer was longer than the gateway holds
    std::string location{}; // the answer's "Location:"
    // The answer's "Content-Length:" (for HEAD, where no body came).
    bool announcesLength = false;
    std::uint64_t announcedLength = 0;
};

using ForwardFn = std::function<UpstreamResult(const GatewayProvider&, const UpstreamRequest&,
                                               const AnswerSink&)>;

// What the connection still has to do: send `reply`, or (when the answer was
// streamed) end the stream as `stream` says.
struct DispatchOutcome {
    GatewayReply reply;
    StreamEnd stream = StreamEnd::None;
};

// Tries the providers in order. 2xx marks the provider healthy and is passed
// on; 1-499 otherwise is passed on unchanged (a 3xx with its location, the
// answer to HEAD with its announced length); 0 and 5xx mark it unhealthy and
// move to the next. With none left: 502 carrying the last attempt's error
// text, or "no provider". A streamed answer ends the tries (it has begun
// reaching the client): complete 2xx marks the provider healthy, a broken one
// unhealthy. An answer too large to hold is 502 "answer too large".
DispatchOutcome dispatchRequest(ProviderList providers, const UpstreamRequest& request,
                                const ForwardFn& forward, const AnswerSink& sink);

// The gateway's reply to an answer longer than it holds.
inline constexpr std::string_view kAnswerTooLarge = "answer too large";

} // namespace zel
