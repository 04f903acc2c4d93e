/*
 * Builds the bytes sent to a client, either as a whole reply with a known length or as the head
 * and pieces of a chunked stream. Error replies are first made as a status and a JSON body, which
 * replyBytes then turns into wire form. A streamed answer needs streamReplyHead first, then one
 * chunkFrame per piece.
 */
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

std::string replyHead(int status, std::size_t bodyLength) {
    std::string h = "HTTP/1.1 ";
    h += std::to_string(status);
    h += ' ';
    h += reasonPhrase(status);
    h += "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: ";
    h += std::to_string(bodyLength);
    h += "\r\nConnection: close\r\n\r\n";
    return h;
}

std::string replyBytes(const GatewayReply& reply) {
    std::string out = replyHead(reply.status, reply.body.size());
    out += reply.body;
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

GatewayReply requestTooLargeReply() {
    return {413, gatewayErrorBody("request too large")};
}

GatewayReply badFramingReply() {
    return {400, gatewayErrorBody("bad request")};
}

std::string streamReplyHead(int status, std::string_view contentType) {
    std::string type;
    // Dropping CR and LF keeps the type from starting another header line. The cast matters where
    // char is signed: bytes from 0x80 up would otherwise be negative and be dropped.
    for (char c : contentType)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) type += c;
    if (type.empty()) type = "application/json; charset=utf-8";
    std::string h = "HTTP/1.1 ";
    h += std::to_string(status);
    h += ' ';
    h += reasonPhrase(status);
    h += "\r\nContent-Type: ";
    h += type;
    h += "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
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
