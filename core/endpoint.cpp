/*
 * Splits a base URL by plain text search into scheme, host, port and path, and publishes the
 * result as the server in effect. setServerBaseUrl builds a whole record and swaps it in under a
 * lock; readers copy the shared pointer under that lock and then read without it. Published
 * records don't change, so an old one stays valid for whoever still holds it.
 */
#include "core/endpoint.h"

#include <mutex>

#ifndef ZEL_DEFAULT_BASE_URL
#define ZEL_DEFAULT_BASE_URL "https://zelwall.example.com/im"
#endif

namespace zel {

namespace {

std::mutex g_serverLock;
// Starts as a default record, not null, so the accessors can dereference it before the first
// setServerBaseUrl.
ServerConfigRef g_server = std::make_shared<const ServerConfig>();

// Text after the first "://" when the URL is long enough to hold one.
std::string_view afterScheme(std::string_view url, std::string_view* scheme) {
    if (url.size() >= 3) {
        std::size_t p = url.find("://");
        if (p != std::string_view::npos) {
            if (scheme) *scheme = url.substr(0, p);
            return url.substr(p + 3);
        }
    }
    return url;
}

} // namespace

std::string_view defaultBaseUrl() {
    return ZEL_DEFAULT_BASE_URL;
}

std::string_view defaultHost() {
    // Kept in a static because the returned view needs storage that outlives the call.
    static const std::string host = [] {
        std::string_view rest = afterScheme(ZEL_DEFAULT_BASE_URL, nullptr);
        std::string_view hp = rest.substr(0, rest.find('/'));
        return std::string(hp.substr(0, hp.find(':')));
    }();
    return host;
}

ServerEndpoint endpointFromUrl(std::string_view url, std::string_view fallbackHost) {
    // Applies when the URL has no scheme: host/im gives secure and port 443.
    std::string_view scheme = "https";
    std::string_view rest = afterScheme(url, &scheme);
    ServerEndpoint ep;
    ep.secure = scheme == "https";
    std::string_view hostport = rest.substr(0, rest.find('/'));
    std::string_view portText;
    std::size_t colon = hostport.find(':');
    if (colon != std::string_view::npos) {
        ep.host = std::string(hostport.substr(0, colon));
        portText = hostport.substr(colon + 1);
    } else {
        ep.host = std::string(hostport);
    }
    // A URL such as :8080/im has a port but no host and takes the fallback.
    if (ep.host.empty()) ep.host = std::string(fallbackHost);
    if (!portText.empty()) {
        unsigned long v = 0;
        for (char c : portText) {
            if (c < '0' || c > '9') break;
            v = v * 10 + static_cast<unsigned long>(c - '0');
            if (v > 0xFFFFFFFFul) v = 0xFFFFFFFFul; // keep the accumulator bounded
        }
        ep.port = static_cast<uint16_t>(v);
    } else {
        ep.port = ep.secure ? 443 : 80;
    }
    return ep;
}

std::string basePathOf(std::string_view url) {
    std::string_view rest = url;
    if (url.size() > 2) {
        std::size_t p = url.find("://");
        if (p != std::string_view::npos) rest = url.substr(p + 3);
    }
    // Searched after the scheme is cut off, or its own slashes would match. host/api/v1 gives
    // /api/v1, and host alone gives /im.
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return "/im";
    return std::string(rest.substr(slash));
}

std::string resolveBaseUrl(const std::string& stored, const std::string& environment,
                           const std::string& deployed) {
    if (!stored.empty()) return stored;
    if (!environment.empty()) return environment;
    if (!deployed.empty()) return deployed;
    return std::string(defaultBaseUrl());
}

void setServerBaseUrl(std::string_view url) {
    // Parsing happens before the lock is taken, so readers wait only for the pointer swap.
    auto next = std::make_shared<ServerConfig>();
    next->baseUrl = std::string(url);
    next->endpoint = endpointFromUrl(url, defaultHost());
    next->basePath = basePathOf(url);
    std::lock_guard<std::mutex> lock(g_serverLock);
    g_server = std::move(next);
}

// Read several fields through one returned reference; separate calls to the accessors below can
// straddle a swap and mix two servers.
ServerConfigRef currentServer() {
    std::lock_guard<std::mutex> lock(g_serverLock);
    return g_server;
}

std::string serverBaseUrl() {
    return currentServer()->baseUrl;
}
ServerEndpoint serverEndpoint() {
    return currentServer()->endpoint;
}
std::string basePath() {
    return currentServer()->basePath;
}

} // namespace zel
