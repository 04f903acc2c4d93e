/*
 * Turns a status snapshot or a WinSock error code into display text, without reading any gateway
 * state itself.
 */
#include "gateway/status_text.h"

namespace zel {

std::string gatewayStatusLine(const GatewayStatus& s) {
    // Running is tested first, so a leftover lastError does not show while the gateway runs.
    if (s.running) {
        return "监听 127.0.0.1:" + std::to_string(s.listenPort) + " · 上游 " + s.upstreamHost +
               ":" + std::to_string(s.upstreamPort) + (s.upstreamHealthy ? " · 健康" : " · 待探测");
    }
    if (!s.lastError.empty()) return "未启动（" + s.lastError + "）";
    return "未启动";
}

std::string bindFailureText(int port, int socketError) {
    return "绑定 127.0.0.1:" + std::to_string(port) + " 失败 · WinSock " +
           std::to_string(socketError);
}

std::string listenFailureText(int socketError) {
    return "listen 失败 · WinSock " + std::to_string(socketError);
}

} // namespace zel
