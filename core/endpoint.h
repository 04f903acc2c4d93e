// The server in effect: base URL, its host/port/scheme, and the base path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

struct ServerEndpoint {
    std::string host;
    uint16_t port = 443;
    bool secure = true;
};

// Built-in default base URL (a build setting) and its host.
std::string_view defaultBaseUrl();
std::string_view defaultHost();

// Pure derivations, used by the setters below and by tests.
ServerEndpoint endpointFromUrl(std::string_view url, std::string_view fallbackHost);
std::string basePathOf(std::string_view url);

// Process-wide server in effect. Written only at the start of a login cycle,
// when no request thread runs; read without locking afterwards.
void setServerBaseUrl(std::string_view url);
const std::string& serverBaseUrl();
const ServerEndpoint& serverEndpoint();
std::string basePath();

} // namespace zel
