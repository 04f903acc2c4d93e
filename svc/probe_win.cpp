/*
 * Sends one blocking GET to a loopback port and reduces the outcome to yes or no, with a failure
 * at a checked step counting as no. The session, connection and request are locals, so they are
 * destroyed in reverse order on each return.
 */
#include "svc/probe_win.h"

#include "core/text.h"
#include "net/winhttp_handle_win.h"

#include <string>

namespace zel::svc {

namespace {
// Applied separately to resolving, connecting, sending and receiving, so a whole probe can last
// longer than this.
constexpr int kProbeTimeoutMs = 3000;
}

bool probeLocalEndpoint(int port, std::string_view path, std::string_view bearerKey) {
    // Checked before the cast to the 16-bit INTERNET_PORT, where 65616 would wrap to 80.
    if (port < 1 || port > 65535) return false;
    WinHttpHandle session(WinHttpOpen(L"zel-probe", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return false;
    WinHttpSetTimeouts(session.get(), kProbeTimeoutMs, kProbeTimeoutMs, kProbeTimeoutMs,
                       kProbeTimeoutMs);
    WinHttpHandle connection(
        WinHttpConnect(session.get(), L"127.0.0.1", static_cast<INTERNET_PORT>(port), 0));
    if (!connection) return false;
    std::wstring target = toWide(path);
    WinHttpHandle request(WinHttpOpenRequest(connection.get(), L"GET", target.c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
    if (!request) return false;
    // Set before sending; a 302 then arrives as the final status and counts as success.
    DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects,
                     sizeof(noRedirects));

    std::wstring header;
    if (!bearerKey.empty()) header = L"Authorization: Bearer " + toWide(bearerKey);
    // The length -1 makes WinHTTP measure the null-terminated header itself.
    BOOL sent = WinHttpSendRequest(
        request.get(), header.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : header.c_str(),
        header.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0);
    // The header held the key: wipe our copy.
    if (!header.empty()) SecureZeroMemory(header.data(), header.size() * sizeof(wchar_t));
    if (!sent || !WinHttpReceiveResponse(request.get(), nullptr)) return false;

    DWORD status = 0, size = sizeof(status);
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return false;
    return status >= 200 && status <= 399;
}

} // namespace zel::svc
