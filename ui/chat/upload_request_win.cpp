/*
 * Sends a JSON POST whose body is pulled piece by piece from a callback, so it need not be in
 * memory at once. The total length is announced first, then the pieces are written, and only after
 * the last one is the response received and read. A failed step returns the result as filled so
 * far, and its status is still passed to recordAuthStatus.
 */
#include "ui/chat/upload_request_win.h"

#include "core/endpoint.h"
#include "net/api.h"
#include "net/winhttp_handle_win.h"

#include <algorithm>
#include <cwchar>

namespace zel {

namespace {

// An empty piece ends the body, and success needs the sum to equal the announced length. With
// length 10, pieces of 6 and 4 succeed; with 6 and 5 the second is refused before any of it is
// written.
bool writeBody(HINTERNET request, std::uint64_t length, const BodyPieces& pieces,
               const SendProgress& progress) {
    std::uint64_t sent = 0;
    std::string piece;
    for (;;) {
        if (!pieces(piece)) return false;
        if (piece.empty()) return sent == length;
        // sent never exceeds length here, so the subtraction cannot wrap.
        if (piece.size() > length - sent) return false;
        std::size_t done = 0;
        while (done < piece.size()) {
            DWORD wrote = 0;
            const DWORD chunk =
                static_cast<DWORD>(std::min<std::size_t>(piece.size() - done, 1u << 20));
            // A call may take fewer bytes than offered, so the loop advances by wrote; stopping at
            // zero prevents an endless loop.
            if (!WinHttpWriteData(request, piece.data() + done, chunk, &wrote) || wrote == 0)
                return false;
            done += wrote;
        }
        sent += piece.size();
        if (progress) progress(sent);
    }
}

void readAnswer(HINTERNET request, HttpResult& r) {
    char chunk[8192];
    for (;;) {
        DWORD got = 0;
        if (!WinHttpReadData(request, chunk, sizeof(chunk), &got)) break;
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
    // Without a Content-Length header the query fails and complete stays true. If 500 bytes were
    // announced and 320 arrived, it becomes false.
    if (r.complete &&
        WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                            lengthText, &lengthSize, WINHTTP_NO_HEADER_INDEX)) {
        unsigned long long announced = wcstoull(lengthText, nullptr, 10);
        if (announced != r.body.size()) r.complete = false;
    }
}

HttpResult exchange(std::string_view path, std::uint64_t length, const BodyPieces& pieces,
                    const SendProgress& progress) {
    HttpResult r;
    // The total length travels in a 32-bit field of the send call.
    if (length > 0xFFFFFFFFull) return r;
    // Declared before the request handles, so it is destroyed after them.
    WinHttpHandle session = openHttpSession();
    if (!session) return r;
    // Milliseconds for resolving, connecting, sending and receiving, in that order.
    WinHttpSetTimeouts(session.get(), 8000, 8000, 15000, 12000);

    HttpRequestHandles h;
    std::string target = basePath();
    target += path;
    if (!openHttpRequest(session.get(), L"POST", target, h)) return r;

    static const wchar_t kHeader[] = L"Content-Type: application/json; charset=utf-8\r\n";
    // The -1 makes WinHTTP measure the null-terminated header itself; no body goes here, only its
    // total length.
    if (!WinHttpSendRequest(h.request.get(), kHeader, static_cast<DWORD>(-1L),
                            WINHTTP_NO_REQUEST_DATA, 0, static_cast<DWORD>(length), 0))
        return r;
    if (!writeBody(h.request.get(), length, pieces, progress)) return r;
    if (!WinHttpReceiveResponse(h.request.get(), nullptr)) return r;

    DWORD status = 0, size = sizeof(status);
    if (!WinHttpQueryHeaders(h.request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return r;
    r.status = static_cast<int>(status);
    // For other statuses the body stays unread and only the status is reported.
    if (r.status == 200) readAnswer(h.request.get(), r);
    return r;
}

} // namespace

HttpResult streamedPost(std::string_view path, std::uint64_t length, const BodyPieces& pieces,
                        const SendProgress& progress) {
    HttpResult r = exchange(path, length, pieces, progress);
    recordAuthStatus(r.status);
    return r;
}

} // namespace zel
