// Calls to the model server over WinHTTP: forwarding one request, and the
// health probe.
#pragma once

#include "gateway/provider_rules.h"

namespace zel {

// Same method, path and body, with the provider's key and the JSON content
// type as the only headers. Time-outs: 30 s to resolve, connect and send,
// 60 s to receive.
UpstreamResult forwardToProvider(const GatewayProvider& provider, const UpstreamRequest& request);

// GET "/v1/models" with the key, 3 s time-outs; true for a status 200-399.
bool probeProvider(const GatewayProvider& provider);

} // namespace zel
