// RAII for WinHTTP handles.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <memory>

namespace zel {

struct WinHttpCloser {
    void operator()(HINTERNET h) const {
        if (h) WinHttpCloseHandle(h);
    }
};
using WinHttpHandle = std::unique_ptr<void, WinHttpCloser>;

// Client session with the system's default proxy configuration.
WinHttpHandle openHttpSession();
// Connection to the server in effect plus a request for `target` (UTF-8).
struct HttpRequestHandles {
    WinHttpHandle connection;
    WinHttpHandle request;
};
bool openHttpRequest(HINTERNET session, const wchar_t* method, std::string_view target,
                     HttpRequestHandles& out);

} // namespace zel
