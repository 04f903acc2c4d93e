// Upstream providers: their settings, their order for one request, and how a
// request is tried on them one after another.
#pragma once

#include "gateway/reply.h"

#include <atomic>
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

// The configured port, or the default when it is zero or negative.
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

// One forwarding attempt: status 0 when no HTTP status was obtained; error
// empty unless a transport step failed.
struct UpstreamResult {
    int status = 0;
    std::string body;
    std::string error;
};

using ForwardFn = std::function<UpstreamResult(const GatewayProvider&, const UpstreamRequest&)>;

// Tries the providers in order. 2xx marks the provider healthy and is passed
// on; 1-499 otherwise is passed on unchanged; 0 and 5xx mark it unhealthy and
// move to the next. With none left: 502 carrying the last attempt's error
// text, or "no provider".
GatewayReply dispatchRequest(ProviderList providers, const UpstreamRequest& request,
                             const ForwardFn& forward);

} // namespace zel
