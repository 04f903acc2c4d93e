#include "gateway/upstream_wire.h"

#include "gateway/header_text.h"

#include <limits>

namespace zel {

namespace {

bool mayStandInRequestLine(unsigned char c) {
    return c > 0x20 && c < 0x7f;
}

// Dropping CR and LF keeps the text on one header line: "a\r\nX: y" becomes "aX: y". Bytes above
// 127 pass.
void appendWithoutControls(std::string& out, std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
}

} // namespace

std::string upstreamRequestHead(std::string_view method, std::string_view path,
                                std::string_view host, int port, std::string_view apiKey,
                                std::size_t bodyLength) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string h;
    h.reserve(160 + path.size() + apiKey.size());
    h.append(method);
    h += ' ';
    if (path.empty()) h += '/';
    for (char c : path) {
        unsigned char u = static_cast<unsigned char>(c);
        if (mayStandInRequestLine(u)) {
            h += c;
        } else {
            // Byte 0xE4 gives "%E4": its high half is 14, its low half 4. A '%' from the client
            // passes through above, so existing escapes are not escaped again.
            h += '%';
            h += kHex[u >> 4];
            h += kHex[u & 15];
        }
    }
    h += " HTTP/1.1\r\nHost: ";
    appendWithoutControls(h, host);
    h += ':';
    h += std::to_string(port);
    h += "\r\nUser-Agent: zel-gw\r\nAuthorization: Bearer ";
    appendWithoutControls(h, apiKey);
    h += "\r\nContent-Type: application/json; charset=utf-8\r\n";
    if (bodyLength > 0 || method == "POST" || method == "PUT" || method == "PATCH") {
        h += "Content-Length: ";
        h += std::to_string(bodyLength);
        h += "\r\n";
    }
    h += "\r\n";
    return h;
}

AnswerHead parseAnswerHead(std::string_view head, bool headRequest) {
    AnswerHead a;
    std::size_t lineEnd = head.find("\r\n");
    std::string_view statusLine = head.substr(0, lineEnd);
    // "HTTP/1.x NNN[ reason]"
    if (statusLine.size() < 12 || statusLine.substr(0, 7) != "HTTP/1." || !isDigit(statusLine[7]) ||
        statusLine[8] != ' ' || !isDigit(statusLine[9]) || !isDigit(statusLine[10]) ||
        !isDigit(statusLine[11]) || (statusLine.size() > 12 && statusLine[12] != ' '))
        return a;
    const bool http11 = statusLine[7] != '0';
    a.status = (statusLine[9] - '0') * 100 + (statusLine[10] - '0') * 10 + (statusLine[11] - '0');
    if (a.status < 100) return a;

    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    bool haveLength = false, brokenLength = false;
    std::uint64_t length = 0;
    bool haveCoding = false, chunkedLast = false;
    bool close = false, keepAlive = false, haveType = false, haveLocation = false;
    std::size_t pos = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string_view::npos) end = head.size();
        std::string_view line = head.substr(pos, end - pos);
        pos = end + 2;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || line.empty() || isBlank(line.front())) continue;
        std::string_view name = trimBlanks(line.substr(0, colon));
        std::string_view value = trimBlanks(line.substr(colon + 1));
        if (equalsNoCase(name, "content-length")) {
            std::uint64_t n = 0;
            bool digits = !value.empty();
            for (char c : value) {
                if (!isDigit(c)) {
                    digits = false;
                    break;
                }
                unsigned d = static_cast<unsigned>(c - '0');
                n = (n > (kMax - d) / 10) ? kMax : n * 10 + d;
            }
            if (!digits || (haveLength && n != length)) brokenLength = true;
            haveLength = true;
            length = n;
        } else if (equalsNoCase(name, "transfer-encoding")) {
            forEachListItem(value, [&](std::string_view item) {
                haveCoding = true;
                chunkedLast = equalsNoCase(item, "chunked");
            });
        } else if (equalsNoCase(name, "connection")) {
            forEachListItem(value, [&](std::string_view item) {
                if (equalsNoCase(item, "close")) close = true;
                if (equalsNoCase(item, "keep-alive")) keepAlive = true;
            });
        } else if (equalsNoCase(name, "content-type") && !haveType) {
            haveType = true;
            a.contentType = std::string(value);
        } else if (equalsNoCase(name, "location") && !haveLocation) {
            haveLocation = true;
            a.location = std::string(value);
        }
    }

    const bool noBody =
        headRequest || (a.status >= 100 && a.status <= 199) || a.status == 204 || a.status == 304;
    if (noBody) {
        a.body = AnswerHead::Body::None;
    } else if (haveCoding) {
        // A coding other than a final "chunked" leaves only the close as the end.
        a.body = chunkedLast ? AnswerHead::Body::Chunked : AnswerHead::Body::UntilClose;
    } else if (haveLength) {
        if (brokenLength) return a;
        a.body = AnswerHead::Body::Length;
        a.length = length;
    } else {
        a.body = AnswerHead::Body::UntilClose;
    }
    if (haveLength && !brokenLength) {
        a.announcesLength = true;
        a.announcedLength = length;
    }
    // The body is read as chunked then, but the sender may have meant the
    // length (or, speaking HTTP/1.0, no coding at all): what follows could be
    // taken for the next answer's start.
    const bool ambiguous = haveCoding && (haveLength || !http11);
    a.keepAlive = a.body != AnswerHead::Body::UntilClose && a.status != 101 && !close &&
                  !ambiguous && (http11 || keepAlive);
    a.ok = true;
    return a;
}

// After a 101 the connection changes protocol, so no further HTTP head may be awaited.
bool isInterimAnswer(const AnswerHead& head) {
    return head.status >= 100 && head.status <= 199 && head.status != 101;
}

// A chunked 200 is streamed whatever its type; a 500 is held even as an event stream.
bool isStreamedAnswer(const AnswerHead& head) {
    if (head.status < 1 || head.status > 499) return false;
    if (head.body == AnswerHead::Body::Chunked) return true;
    std::string_view type = head.contentType;
    // Parameters are cut off, so "text/event-stream; charset=utf-8" still matches.
    type = trimBlanks(type.substr(0, type.find(';')));
    return head.body != AnswerHead::Body::None && equalsNoCase(type, "text/event-stream");
}

} // namespace zel
