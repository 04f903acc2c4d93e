// RAII for WinHTTP handles.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <string_view>

#include "core/endpoint.h"

namespace zel {

struct WinHttpCloser {
    void operator()(HINTERNET h) const {
        if (h) WinHttpCloseHandle(h);
    }
};
using WinHttpHandle = std::unique_ptr<void, WinHttpCloser>;

// Client session with the system's default proxy configuration.
WinHttpHandle openHttpSession();
// Connection to `server` plus a request for `target` (UTF-8).
struct HttpRequestHandles {
    WinHttpHandle connection;
    WinHttpHandle request;
};
bool openHttpRequest(HINTERNET session, const ServerEndpoint& server, const wchar_t* method,
                     std::string_view target, HttpRequestHandles& out);

} // namespace zel
