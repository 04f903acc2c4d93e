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

} // namespace zel
