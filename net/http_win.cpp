#include "net/http.h"

#include "core/endpoint.h"
#include "core/text.h"
#include "net/winhttp_handle_win.h"

namespace zel {

WinHttpHandle openHttpSession() {
    return WinHttpHandle(WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
}

bool openHttpRequest(HINTERNET session, const wchar_t* method, std::string_view target,
                     HttpRequestHandles& out) {
    const ServerEndpoint& ep = serverEndpoint();
    out.connection.reset(WinHttpConnect(session, toWide(ep.host).c_str(), ep.port, 0));
    if (!out.connection) return false;
    std::wstring wideTarget = toWide(target);
    out.request.reset(WinHttpOpenRequest(
        out.connection.get(), method, wideTarget.c_str(), L"HTTP/1.1", WINHTTP_NO_REFERER,
        WINHTTP_DEFAULT_ACCEPT_TYPES, ep.secure ? WINHTTP_FLAG_SECURE : 0));
    return static_cast<bool>(out.request);
}

HttpResult httpRequest(std::string_view method, std::string_view path, std::string_view body) {
    HttpResult r;
    WinHttpHandle session = openHttpSession();
    if (!session) return r;
    WinHttpSetTimeouts(session.get(), 8000, 8000, 15000, 12000);

    HttpRequestHandles h;
    std::string target = basePath();
    target += path;
    if (!openHttpRequest(session.get(), toWide(method).c_str(), target, h)) return r;

    static const wchar_t kHeader[] = L"Content-Type: application/json; charset=utf-8\r\n";
    DWORD length = static_cast<DWORD>(body.size());
    LPVOID data = body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data());
    BOOL sent = WinHttpSendRequest(h.request.get(), kHeader, static_cast<DWORD>(-1L), data, length,
                                   length, 0);
    if (!sent || !WinHttpReceiveResponse(h.request.get(), nullptr)) return r;

    DWORD status = 0, size = sizeof(status);
    if (!WinHttpQueryHeaders(h.request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return r;
    r.status = static_cast<int>(status);
    if (r.status != 200) return r;

    char chunk[8192];
    for (;;) {
        DWORD got = 0;
        if (!WinHttpReadData(h.request.get(), chunk, sizeof(chunk), &got)) break;
        if (got == 0) {
            r.complete = true;
            break;
        }
        r.body.append(chunk, got);
    }
    // A connection closed before the announced length reads as a clean end on
    // some stacks; the length tells the truth.
    wchar_t lengthText[32];
    DWORD lengthSize = sizeof(lengthText);
    if (r.complete && WinHttpQueryHeaders(h.request.get(), WINHTTP_QUERY_CONTENT_LENGTH,
                                          WINHTTP_HEADER_NAME_BY_INDEX, lengthText, &lengthSize,
                                          WINHTTP_NO_HEADER_INDEX)) {
        unsigned long long announced = wcstoull(lengthText, nullptr, 10);
        if (announced != r.body.size()) r.complete = false;
    }
    return r;
}

} // namespace zel
