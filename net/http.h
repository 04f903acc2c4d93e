// One blocking JSON exchange with the server in effect.
#pragma once

#include <string>
#include <string_view>

namespace zel {

struct HttpResult {
    int status = 0;        // 0 when no response was received
    std::string body;      // only for status 200
    bool complete = false; // the body was read to its end
};

// Product User-Agent sent with every request and the event stream.
inline constexpr const wchar_t* kUserAgent = L"ZelWallMaster/1.0";

// method "GET"/"POST"; path begins with "/" and is appended to basePath().
HttpResult httpRequest(std::string_view method, std::string_view path, std::string_view body);

} // namespace zel
