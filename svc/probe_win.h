// HTTP health check of a program listening on 127.0.0.1.
#pragma once

#include <string_view>

namespace zel::svc {

// GET `path` (with its query) on 127.0.0.1:port over plain HTTP, no proxy,
// 3 s time-outs, "Authorization: Bearer <key>" when the key is not empty.
// True when a response with a status from 200 to 399 arrives. Redirects are
// not followed, so the key never leaves this request.
bool probeLocalEndpoint(int port, std::string_view path, std::string_view bearerKey);

} // namespace zel::svc
