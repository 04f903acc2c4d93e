#include "gateway/provider_rules.h"

#include <algorithm>

namespace zel {

namespace {

constexpr int kHighestPort = 65535;

int portOr(int port, int fallback) {
    return (port >= 1 && port <= kHighestPort) ? port : fallback;
}

} // namespace

int gatewayListenPort(int gatewayPort) {
    return portOr(gatewayPort, kDefaultListenPort);
}

int providerPort(int llamaPort) {
    return portOr(llamaPort, kDefaultLlamaPort);
}

std::string providerKey(std::string_view llamaApiKey, std::string_view defaultKey) {
    return std::string(llamaApiKey.empty() ? defaultKey : llamaApiKey);
}

std::shared_ptr<GatewayProvider> makeLocalProvider(int llamaPort, std::string_view llamaApiKey,
                                                   std::string_view defaultKey) {
    auto p = std::make_shared<GatewayProvider>();
    p->id = "local";
    p->host = "127.0.0.1";
    p->port = providerPort(llamaPort);
    p->apiKey = providerKey(llamaApiKey, defaultKey);
    p->healthy = true;
    return p;
}

void orderProviders(ProviderList& providers) {
    struct Entry {
        bool healthy;
        int busy;
        std::shared_ptr<GatewayProvider> provider;
    };
    std::vector<Entry> entries;
    entries.reserve(providers.size());
    // Null entries are dropped here. The braces evaluate left to right, so both values are read
    // before the pointer is moved away.
    for (auto& p : providers)
        if (p) entries.push_back({p->healthy.load(), p->busy.load(), std::move(p)});
    // Stable, so providers equal in health and load keep their list order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.healthy != b.healthy) return a.healthy;
        return a.busy < b.busy;
    });
    providers.clear();
    for (auto& e : entries)
        providers.push_back(std::move(e.provider));
}

namespace {

// Counts a request in flight on a provider, also when forwarding throws.
struct BusyMark {
    explicit BusyMark(GatewayProvider& p) : provider(p) { ++provider.busy; }
    ~BusyMark() { --provider.busy; }
    // A copy would lower the count a second time when destroyed.
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;
    GatewayProvider& provider;
};

// The model server's answer as the client gets it.
GatewayReply passedOn(const UpstreamRequest& request, UpstreamResult& r) {
    GatewayReply reply{r.status, std::move(r.body)};
    if (isRedirect(r.status)) reply.location = std::move(r.location);
    if (request.method == "HEAD") {
        reply.toHead = true;
        reply.announcesLength = r.announcesLength;
        reply.announcedLength = r.announcedLength;
    }
    return reply;
}

} // namespace

DispatchOutcome dispatchRequest(ProviderList providers, const UpstreamRequest& request,
                                const ForwardFn& forward, const AnswerSink& sink) {
    orderProviders(providers);
    std::string lastError;
    for (const auto& p : providers) {
        UpstreamResult r;
        {
            BusyMark mark(*p);
            r = forward(*p, request, sink);
        }
        if (r.stream != StreamEnd::None) {
            if (r.stream == StreamEnd::Complete && r.status >= 200 && r.status <= 299)
                p->healthy = true;
            if (r.stream == StreamEnd::Broken) p->healthy = false;
            return {{}, r.stream};
        }
        if (r.tooLarge) return {gatewayError(kAnswerTooLarge)};
        if (r.status >= 200 && r.status <= 299) {
            p->healthy = true;
            return {passedOn(request, r)};
        }
        if (r.status >= 1 && r.status <= 499) return {passedOn(request, r)};
        p->healthy = false;
        lastError = std::move(r.error);
    }
    return {gatewayError(lastError.empty() ? std::string_view("no provider") : lastError)};
}

} // namespace zel
