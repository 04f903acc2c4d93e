#include "gateway/reply.h"

namespace zel {

std::string_view reasonPhrase(int status) {
    if (status >= 200 && status <= 299) return "OK";
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    default:
        // The gateway's own 403 and 413 replies get this phrase as well.
        return "Error";
    }
}

namespace {

void appendWithoutControls(std::string& out, std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
}

void appendStatusLine(std::string& h, int status) {
    h += "HTTP/1.1 ";
    h += std::to_string(status);
    h += ' ';
    h += reasonPhrase(status);
    h += "\r\n";
}

void appendLocation(std::string& h, std::string_view location) {
    std::string clean;
    appendWithoutControls(clean, location);
    if (clean.empty()) return;
    h += "Location: ";
    h += clean;
    h += "\r\n";
}

} // namespace

std::string replyHead(int status, std::size_t bodyLength) {
    GatewayReply r;
    r.status = status;
    r.toHead = true; // only the length matters here
    r.announcesLength = true;
    r.announcedLength = bodyLength;
    return replyHead(r);
}

std::string replyHead(const GatewayReply& reply) {
    std::string h;
    appendStatusLine(h, reply.status);
    h += "Content-Type: application/json; charset=utf-8\r\n";
    if (!reply.toHead || reply.announcesLength) {
        h += "Content-Length: ";
        h += std::to_string(reply.toHead ? reply.announcedLength : reply.body.size());
        h += "\r\n";
    }
    appendLocation(h, reply.location);
    h += "Connection: close\r\n\r\n";
    return h;
}

std::string replyBytes(const GatewayReply& reply) {
    std::string out = replyHead(reply);
    if (!reply.toHead) out += reply.body;
    return out;
}

std::string gatewayErrorBody(std::string_view message) {
    std::string body = "{\"error\":{\"message\":\"proxy error: ";
    // An unescaped quote or backslash would end or alter the JSON string around the message.
    for (char c : message)
        body += (c == '"' || c == '\\' || c == '\n') ? ' ' : c;
    body += "\"}}";
    return body;
}

GatewayReply gatewayError(std::string_view message) {
    return {502, gatewayErrorBody(message)};
}

GatewayReply forbiddenOriginReply() {
    return {403, gatewayErrorBody("forbidden origin")};
}

GatewayReply forbiddenHostReply() {
    return {403, gatewayErrorBody("forbidden host")};
}

GatewayReply requestTooLargeReply() {
    return {413, gatewayErrorBody("request too large")};
}

GatewayReply badFramingReply() {
    return {400, gatewayErrorBody("bad request")};
}

GatewayReply busyReply() {
    return {503, gatewayErrorBody("busy")};
}

std::string streamReplyHead(int status, std::string_view contentType, std::string_view location) {
    std::string type;
    appendWithoutControls(type, contentType);
    if (type.empty()) type = "application/json; charset=utf-8";
    std::string h;
    appendStatusLine(h, status);
    h += "Content-Type: ";
    h += type;
    h += "\r\nTransfer-Encoding: chunked\r\n";
    appendLocation(h, location);
    h += "Connection: close\r\n\r\n";
    return h;
}

std::string chunkFrame(std::string_view piece) {
    // A zero-size chunk ends a chunked body, so an empty piece must produce no bytes.
    if (piece.empty()) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    char size[20];
    int n = 0;
    // Digits come out lowest first and are written back in reverse: 26 bytes store 'a' then '1'
    // and send "1a".
    for (std::size_t v = piece.size(); v; v >>= 4)
        size[n++] = kHex[v & 15];
    std::string out;
    out.reserve(static_cast<std::size_t>(n) + piece.size() + 4);
    while (n)
        out += size[--n];
    out += "\r\n";
    out += piece;
    out += "\r\n";
    return out;
}

} // namespace zel
