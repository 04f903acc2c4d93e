// The gateway's client of the model server: HTTP/1.1 over sockets, with the
// connections kept for later requests, and the health probe (WinHTTP).
#pragma once

#include "gateway/gateway.h"
#include "gateway/provider_rules.h"
#include "gateway/socket_io_win.h"
#include "gateway/upstream_wire.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zel {

struct UpstreamLimits {
    int connectMs = 30000;
    int sendMs = 30000;
    int receiveMs = 60000; // longest wait for the next bytes of an answer
    std::uint64_t maxAnswerBytes = kMaxAnswerBytes;
};

// One client for the whole run of the gateway: connections to the model
// server are kept after a complete answer and used again by later requests.
// Every request names its provider, so a request keeps the values it began
// with. Used by many connection threads at once.
class UpstreamClient {
  public:
    explicit UpstreamClient(UpstreamLimits limits = {});
    ~UpstreamClient();
    UpstreamClient(const UpstreamClient&) = delete;
    UpstreamClient& operator=(const UpstreamClient&) = delete;

    // Same method, path and body, with the provider's key. A streamed answer
    // goes to `sink` as it arrives; `client` is watched meanwhile, and when it
    // goes the exchange with the model server is ended. Redirects are answers
    // like any other.
    UpstreamResult forward(const GatewayProvider& provider, const UpstreamRequest& request,
                           const AnswerSink& sink, EventSocket* client);

    // Connections opened so far (tests: they are kept and used again).
    int connectionsOpened() const;

    struct Connection;

  private:
    std::unique_ptr<Connection> take(const std::string& host, int port);
    void keep(std::unique_ptr<Connection> c);

    UpstreamLimits limits_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    int opened_ = 0;
};

// GET "/v1/models" with the key, 3 s time-outs; true for a status 200-399.
bool probeProvider(const GatewayProvider& provider);

} // namespace zel
