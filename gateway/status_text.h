// The gateway's one-line status for the local services panel.
#pragma once

#include <string>
#include <string_view>

namespace zel {

struct GatewayStatus {
    bool running = false;
    int listenPort = 0;
    std::string upstreamHost;
    int upstreamPort = 0;
    bool upstreamHealthy = false;
    std::string lastError; // reason of the last failed start
};

// "监听 127.0.0.1:<port> · 上游 <host>:<port> · 健康|待探测" while running,
// "未启动（<reason>）" after a failed start, "未启动" otherwise.
std::string gatewayStatusLine(const GatewayStatus& s);

// "绑定 127.0.0.1:<port> 失败 · WinSock <n>" and the other start failures.
std::string bindFailureText(int port, int socketError);
std::string listenFailureText(int socketError);

} // namespace zel
