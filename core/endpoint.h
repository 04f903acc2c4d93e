// The server in effect: base URL, its host/port/scheme, and the base path.
#pragma once

#include <cstdint>
#include <memory>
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

// Base URL for a login cycle: the stored one, else the environment's, else the
// installation's (deployment file), else the built-in default.
std::string resolveBaseUrl(const std::string& stored, const std::string& environment,
                           const std::string& deployed = {});

// Pure derivations, used by the setters below and by tests.
ServerEndpoint endpointFromUrl(std::string_view url, std::string_view fallbackHost);
std::string basePathOf(std::string_view url);

// The server in effect for a login cycle, as one immutable record.
struct ServerConfig {
    std::string baseUrl;
    ServerEndpoint endpoint;
    std::string basePath;
};
using ServerConfigRef = std::shared_ptr<const ServerConfig>;

// Process-wide server in effect, set at the start of each login cycle.
// Setting it publishes a new record; a thread that holds the previous one
// (a worker of the last main window) keeps reading it unchanged.
void setServerBaseUrl(std::string_view url);
ServerConfigRef currentServer();
std::string serverBaseUrl();
ServerEndpoint serverEndpoint();
std::string basePath();

} // namespace zel
