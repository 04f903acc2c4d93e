/*
 * Defines the process-wide quit flag, initially false, and picks a base URL from the first
 * non-empty source.
 */
#include "core/app.h"

#include "core/endpoint.h"

namespace zel {

std::atomic<bool> quitRequested{false};

std::string resolveBaseUrl(const std::string& stored, const std::string& environment) {
    if (!stored.empty()) return stored;
    if (!environment.empty()) return environment;
    return std::string(defaultBaseUrl());
}

} // namespace zel
