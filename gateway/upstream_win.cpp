#include "gateway/upstream_win.h"

#include "core/text.h"
#include "net/winhttp_handle_win.h"

#include <string>

namespace zel {

namespace {

WinHttpHandle openSession(const wchar_t* agent) {
    return WinHttpHandle(WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
}

std::wstring authorizationHeader(const GatewayProvider& p) {
    return L"Authorization: Bearer " + toWide(p.apiKey);
}

int statusOf(HINTERNET request) {
    DWORD status = 0, size = sizeof(status);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return 0;
    return static_cast<int>(status);
}

} // namespace

UpstreamResult forwardToProvider(const GatewayProvider& provider, const UpstreamRequest& request) {
    UpstreamResult r;
    WinHttpHandle session = openSession(L"zel-gw");
    if (!session) {
        r.error = "WinHttpOpen 失败";
        return r;
    }
    WinHttpSetTimeouts(session.get(), 30000, 30000, 30000, 60000);
    WinHttpHandle connection(WinHttpConnect(session.get(), toWide(provider.host).c_str(),
                                            static_cast<INTERNET_PORT>(provider.port), 0));
    if (!connection) {
        r.error = "上游建连失败";
        return r;
    }
    // A valid path goes upstream as the client wrote it; WinHTTP escapes only
    // bytes that may not appear in a request line (controls, blanks).
    WinHttpHandle req(WinHttpOpenRequest(connection.get(), toWide(request.method).c_str(),
                                         toWide(request.path).c_str(), nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
    if (!req) {
        r.error = "上游请求创建失败";
        return r;
    }
    std::wstring headers =
        authorizationHeader(provider) + L"\r\nContent-Type: application/json; charset=utf-8";
    DWORD length = static_cast<DWORD>(request.body.size());
    LPVOID data =
        request.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(request.body.data());
    if (!WinHttpSendRequest(req.get(), headers.c_str(), static_cast<DWORD>(-1L), data, length,
                            length, 0)) {
        // WinHTTP opens the connection while sending: a refused or unresolvable
        // provider shows up here.
        DWORD e = GetLastError();
        r.error = (e == ERROR_WINHTTP_CANNOT_CONNECT || e == ERROR_WINHTTP_NAME_NOT_RESOLVED)
                      ? "上游建连失败"
                      : "上游发送失败";
        return r;
    }
    if (!WinHttpReceiveResponse(req.get(), nullptr)) {
        r.error = "上游响应失败";
        return r;
    }
    r.status = statusOf(req.get());
    if (r.status == 0) {
        r.error = "上游响应失败";
        return r;
    }
    char chunk[8192];
    for (;;) {
        DWORD got = 0;
        if (!WinHttpReadData(req.get(), chunk, sizeof(chunk), &got) || got == 0) break;
        r.body.append(chunk, got);
    }
    return r;
}

bool probeProvider(const GatewayProvider& provider) {
    WinHttpHandle session = openSession(L"zel-gw-probe");
    if (!session) return false;
    WinHttpSetTimeouts(session.get(), 3000, 3000, 3000, 3000);
    WinHttpHandle connection(WinHttpConnect(session.get(), toWide(provider.host).c_str(),
                                            static_cast<INTERNET_PORT>(provider.port), 0));
    if (!connection) return false;
    WinHttpHandle req(WinHttpOpenRequest(connection.get(), L"GET", L"/v1/models", nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
    if (!req) return false;
    std::wstring header = authorizationHeader(provider);
    if (!WinHttpSendRequest(req.get(), header.c_str(), static_cast<DWORD>(-1L),
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(req.get(), nullptr))
        return false;
    int status = statusOf(req.get());
    return status >= 200 && status <= 399;
}

} // namespace zel
