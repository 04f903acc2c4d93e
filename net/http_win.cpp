#include "net/http.h"

#include "core/endpoint.h"
#include "core/text.h"
#include "net/api.h"
#include "net/winhttp_handle_win.h"

#include <algorithm>
#include <cwchar>

namespace zel {

namespace {

constexpr wchar_t kJsonHeader[] = L"Content-Type: application/json; charset=utf-8\r\n";

// Pulls pieces until an empty one arrives and succeeds only if exactly x.length bytes went out. A
// false return makes the caller drop the exchange before asking for a response.
bool writeBody(HINTERNET request, const HttpExchange& x) {
    std::uint64_t sent = 0;
    std::string piece;
    for (;;) {
        if (!x.pieces(piece)) return false;
        if (piece.empty()) return sent == x.length;
        // sent never exceeds x.length, so the subtraction cannot wrap: with length 10 and 8 sent,
        // a piece of 3 is refused before any of it is written.
        if (piece.size() > x.length - sent) return false;
        std::size_t done = 0;
        while (done < piece.size()) {
            DWORD wrote = 0;
            // A write may take fewer bytes than offered, so the loop moves on by wrote. The 1 MiB
            // cap keeps the count within a DWORD.
            const DWORD chunk =
                static_cast<DWORD>(std::min<std::size_t>(piece.size() - done, 1u << 20));
            if (!WinHttpWriteData(request, piece.data() + done, chunk, &wrote) || wrote == 0)
                return false;
            done += wrote;
        }
        sent += piece.size();
        if (x.sent) x.sent(sent);
    }
}

// The header is read as text, so lengths beyond 32 bits fit the result. known tells a missing
// header from an announced length of 0.
std::uint64_t announcedLength(HINTERNET request, bool& known) {
    wchar_t text[32];
    DWORD size = sizeof(text);
    known = WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                                text, &size, WINHTTP_NO_HEADER_INDEX) != FALSE;
    return known ? wcstoull(text, nullptr, 10) : 0;
}

void readAnswer(HINTERNET request, const HttpExchange& x, HttpResult& r) {
    bool known = false;
    const std::uint64_t total = announcedLength(request, known);
    // Nothing of an answer announced too long is read.
    if (x.limit > 0 && known && total > x.limit) {
        r.tooLarge = true;
        return;
    }
    std::uint64_t taken = 0;
    char chunk[8192];
    for (;;) {
        DWORD got = 0;
        if (!WinHttpReadData(request, chunk, sizeof(chunk), &got)) break;
        if (got == 0) {
            r.complete = true;
            break;
        }
        if (x.limit > 0 && got > x.limit - taken) {
            r.tooLarge = true;
            break;
        }
        taken += got;
        if (x.sink) {
            if (!x.sink(std::string_view(chunk, got))) break;
        } else {
            r.body.append(chunk, got);
        }
        if (x.received) x.received(taken, total);
    }
    // A connection closed before the announced length reads as a clean end on
    // some stacks; the length tells the truth.
    if (r.complete && known && total != taken) r.complete = false;
}

} // namespace

WinHttpHandle openHttpSession() {
    return WinHttpHandle(WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
}

// The request is opened on the connection, so both handles go to out and must outlive the
// exchange. HttpRequestHandles declares the connection first, so the request is closed before it.
bool openHttpRequest(HINTERNET session, const ServerEndpoint& ep, const wchar_t* method,
                     std::string_view target, HttpRequestHandles& out) {
    out.connection.reset(WinHttpConnect(session, toWide(ep.host).c_str(), ep.port, 0));
    if (!out.connection) return false;
    std::wstring wideTarget = toWide(target);
    out.request.reset(WinHttpOpenRequest(
        out.connection.get(), method, wideTarget.c_str(), L"HTTP/1.1", WINHTTP_NO_REFERER,
        WINHTTP_DEFAULT_ACCEPT_TYPES, ep.secure ? WINHTTP_FLAG_SECURE : 0));
    return static_cast<bool>(out.request);
}

HttpResult httpExchange(const HttpExchange& x) {
    HttpResult r;
    // The total length travels in a 32-bit field of the send call.
    if (x.length > 0xFFFFFFFFull || (x.length > 0 && !x.pieces)) return r;
    // Read once, so the base path and the endpoint come from the same configuration.
    const ServerConfigRef server = requestServer();
    WinHttpHandle session = openHttpSession();
    if (!session) return r;
    // In milliseconds: name resolution, connect, send, receive.
    WinHttpSetTimeouts(session.get(), 8000, 8000, 15000, 12000);

    // Declared after session, so these handles close before it on every return.
    HttpRequestHandles h;
    std::string target = server->basePath;
    target += x.path;
    if (!openHttpRequest(session.get(), server->endpoint, toWide(x.method).c_str(), target, h))
        return r;

    // The header length of -1 lets WinHTTP measure the null-terminated string. No body is passed
    // here, only its total length; writeBody supplies the bytes.
    if (!WinHttpSendRequest(h.request.get(), kJsonHeader, static_cast<DWORD>(-1L),
                            WINHTTP_NO_REQUEST_DATA, 0, static_cast<DWORD>(x.length), 0))
        return r;
    if (x.length > 0 && !writeBody(h.request.get(), x)) return r;
    if (!WinHttpReceiveResponse(h.request.get(), nullptr)) return r;

    DWORD status = 0, size = sizeof(status);
    if (!WinHttpQueryHeaders(h.request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return r;
    r.status = static_cast<int>(status);
    if (r.status == 200) readAnswer(h.request.get(), x, r);
    return r;
}

HttpResult httpRequest(std::string_view method, std::string_view path, std::string_view body) {
    HttpExchange x;
    x.method = method;
    x.path = path;
    x.length = body.size();
    bool given = false;
    // Hands over the whole body first, then an empty piece to end it. The captured references stay
    // valid because httpExchange returns before this function does. With an empty body the length
    // is 0 and this is not called.
    x.pieces = [&](std::string& piece) {
        if (given) {
            piece.clear();
        } else {
            piece.assign(body);
            given = true;
        }
        return true;
    };
    return httpExchange(x);
}

} // namespace zel
