// Sockets and threads of the gateway; the request rules live in the portable
// files beside this one.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "gateway/gateway.h"

#include "core/settings.h"
#include "core/settings_store.h"
#include "gateway/connection.h"
#include "gateway/provider_rules.h"
#include "gateway/status_text.h"
#include "gateway/upstream_win.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace zel {

namespace {

constexpr int kSliceMs = 100;   // how often waiting threads look at `stopping`
constexpr int kLingerMs = 1000; // at most this long discarding an unread request
constexpr int kListenBacklog = 16;

struct GatewayState {
    std::mutex lifecycle; // start, stop and the fields below it
    SOCKET listener = INVALID_SOCKET;
    int listenPort = kDefaultListenPort;
    std::string lastError;
    bool socketsStarted = false;
    std::thread acceptThread;
    std::thread probeThread;

    std::atomic<bool> stopping{false};
    std::atomic<bool> running{false};

    std::mutex providersMutex;
    ProviderList providers;

    std::mutex connectionsMutex;
    std::condition_variable connectionEnded;
    int activeConnections = 0;

    GatewayTestOptions options; // guarded by lifecycle
    std::atomic<int> idleLimitMs{kIdleLimitMs};
    std::atomic<int> probeIntervalMs{kProbeIntervalMs};
    std::atomic<int> maxConnections{kMaxConnections};
    std::atomic<bool> failConnectionThreads{false};
};

// Detached connection threads may outlive every other object at exit: the
// state is never destroyed.
GatewayState& gw() {
    static GatewayState* state = new GatewayState;
    return *state;
}

long receiveWithin(SOCKET s, char* buf, std::size_t size, int idleMs) {
    GatewayState& g = gw();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(idleMs);
    for (;;) {
        if (g.stopping) return -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return -1;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        long wait = std::min<long long>(left, kSliceMs);
        timeval tv{0, static_cast<long>(wait * 1000)};
        int ready = select(0, &readable, nullptr, nullptr, &tv);
        if (ready < 0) return -1;
        if (ready == 0) continue;
        int want = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
        int got = recv(s, buf, want, 0);
        return got < 0 ? -1 : got;
    }
}

bool sendAll(SOCKET s, std::string_view bytes) {
    while (!bytes.empty()) {
        int piece = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
        int sent = send(s, bytes.data(), piece, 0);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// After a refusal the client may still be sending: closing with unread bytes
// would reset the connection and could destroy the reply before the client
// reads it. Discard what arrives for a short while instead.
void closeAfterRefusal(SOCKET s) {
    shutdown(s, SD_SEND);
    char sink[kReceiveChunk];
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLingerMs);
    while (std::chrono::steady_clock::now() < until) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        until - std::chrono::steady_clock::now())
                        .count();
        if (receiveWithin(s, sink, sizeof sink, static_cast<int>(std::max<long long>(left, 1))) <=
            0)
            break;
    }
    closesocket(s);
}

void connectionEnded() {
    GatewayState& g = gw();
    {
        std::lock_guard<std::mutex> lock(g.connectionsMutex);
        --g.activeConnections;
    }
    g.connectionEnded.notify_all();
}

void connectionMain(SOCKET s, bool holdsSockets, int idleMs) {
    GatewayState& g = gw();
    // A client that stops reading must not hold the thread for ever either.
    DWORD sendLimit = static_cast<DWORD>(idleMs);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendLimit),
               sizeof sendLimit);

    ClientChannel channel;
    channel.receive = [s, idleMs](char* buf, std::size_t size) {
        return receiveWithin(s, buf, size, idleMs);
    };
    channel.send = [s](std::string_view bytes) { return sendAll(s, bytes); };
    DispatchFn dispatch = [&g](const UpstreamRequest& request) {
        ProviderList copy;
        {
            std::lock_guard<std::mutex> lock(g.providersMutex);
            copy = g.providers;
        }
        return dispatchRequest(std::move(copy), request, forwardToProvider);
    };
    ConnectionEnd end = serveConnection(channel, g.stopping, dispatch);
    if (end == ConnectionEnd::Refused)
        closeAfterRefusal(s);
    else
        closesocket(s);
    // Each connection holds its own reference to the socket library, so a
    // stop (which releases the gateway's reference) leaves a request that is
    // waiting for the provider able to send its reply.
    if (holdsSockets) WSACleanup();
    connectionEnded();
}

void startConnection(SOCKET s, int idleMs) {
    GatewayState& g = gw();
    WSADATA data;
    bool holdsSockets = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    {
        std::lock_guard<std::mutex> lock(g.connectionsMutex);
        ++g.activeConnections;
    }
    bool started = false;
    if (!g.failConnectionThreads) {
        try {
            std::thread(connectionMain, s, holdsSockets, idleMs).detach();
            started = true;
        } catch (const std::system_error&) {
        }
    }
    if (!started) {
        closesocket(s);
        if (holdsSockets) WSACleanup();
        connectionEnded();
    }
}

void acceptMain(SOCKET listener) {
    GatewayState& g = gw();
    const int idleMs = g.idleLimitMs;
    const int limit = g.maxConnections;
    while (!g.stopping) {
        {
            // At the limit, leave new clients in the listen queue until a
            // connection ends.
            std::unique_lock<std::mutex> lock(g.connectionsMutex);
            while (g.activeConnections >= limit && !g.stopping)
                g.connectionEnded.wait_for(lock, std::chrono::milliseconds(kSliceMs));
        }
        if (g.stopping) break;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener, &readable);
        timeval tv{0, kSliceMs * 1000};
        int ready = select(0, &readable, nullptr, nullptr, &tv);
        if (g.stopping) break;
        if (ready == 0) continue;
        SOCKET client = ready > 0 ? accept(listener, nullptr, nullptr) : INVALID_SOCKET;
        if (client == INVALID_SOCKET) {
            if (g.stopping) break;
            Sleep(20);
            continue;
        }
        startConnection(client, idleMs);
    }
}

void probeMain(std::shared_ptr<GatewayProvider> provider) {
    GatewayState& g = gw();
    const int rounds = std::max(1, g.probeIntervalMs.load() / kSliceMs);
    while (!g.stopping) {
        provider->healthy = probeProvider(*provider);
        for (int i = 0; i < rounds && !g.stopping; ++i)
            Sleep(kSliceMs);
    }
}

void stopLocked(GatewayState& g) {
    g.stopping = true;
    g.running = false;
    if (g.listener != INVALID_SOCKET) {
        closesocket(g.listener);
        g.listener = INVALID_SOCKET;
    }
    if (g.acceptThread.joinable()) g.acceptThread.join();
    if (g.probeThread.joinable()) g.probeThread.join();
    if (g.socketsStarted) {
        WSACleanup();
        g.socketsStarted = false;
    }
}

void failStart(GatewayState& g, std::string reason, SOCKET s) {
    g.lastError = std::move(reason);
    if (s != INVALID_SOCKET) closesocket(s);
    WSACleanup();
    g.socketsStarted = false;
}

} // namespace

void gatewayStart() {
    GatewayState& g = gw();
    std::lock_guard<std::mutex> lock(g.lifecycle);
    stopLocked(g);

    const MasterSettings& s = settings();
    g.listenPort = gatewayListenPort(s.gatewayPort);
    g.lastError.clear();
    g.idleLimitMs = g.options.idleLimitMs;
    g.probeIntervalMs = g.options.probeIntervalMs;
    g.maxConnections = std::max(1, g.options.maxConnections);
    g.failConnectionThreads = g.options.failConnectionThreads;

    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        g.lastError = "WSAStartup 失败";
        return;
    }
    g.socketsStarted = true;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return failStart(g, "创建监听 socket 失败", listener);

    BOOL on = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(g.listenPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == SOCKET_ERROR)
        return failStart(g, bindFailureText(g.listenPort, WSAGetLastError()), listener);
    if (listen(listener, kListenBacklog) == SOCKET_ERROR)
        return failStart(g, listenFailureText(WSAGetLastError()), listener);

    std::string defaultKey = s.llamaApiKey.empty() ? deploymentDefaults().llamaApiKey : "";
    std::shared_ptr<GatewayProvider> provider =
        makeLocalProvider(s.llamaPort, s.llamaApiKey, defaultKey);
    {
        std::lock_guard<std::mutex> plock(g.providersMutex);
        g.providers = {provider};
    }

    g.listener = listener;
    g.stopping = false;
    g.running = true;
    try {
        g.acceptThread = std::thread(acceptMain, listener);
        g.probeThread = std::thread(probeMain, provider);
    } catch (const std::system_error&) {
        stopLocked(g);
        g.lastError = "线程创建失败";
    }
}

void gatewayStop() {
    GatewayState& g = gw();
    std::lock_guard<std::mutex> lock(g.lifecycle);
    stopLocked(g);
}

std::string gatewayStatusText() {
    GatewayState& g = gw();
    GatewayStatus st;
    {
        std::lock_guard<std::mutex> lock(g.lifecycle);
        st.running = g.running;
        st.listenPort = g.listenPort;
        st.lastError = g.lastError;
    }
    {
        std::lock_guard<std::mutex> lock(g.providersMutex);
        if (!g.providers.empty()) {
            st.upstreamHost = g.providers.front()->host;
            st.upstreamPort = g.providers.front()->port;
            st.upstreamHealthy = g.providers.front()->healthy;
        }
    }
    return gatewayStatusLine(st);
}

std::string gatewayLastError() {
    GatewayState& g = gw();
    std::lock_guard<std::mutex> lock(g.lifecycle);
    return g.lastError;
}

void gatewaySetTestOptions(const GatewayTestOptions& options) {
    GatewayState& g = gw();
    std::lock_guard<std::mutex> lock(g.lifecycle);
    g.options = options;
}

int gatewayActiveConnections() {
    GatewayState& g = gw();
    std::lock_guard<std::mutex> lock(g.connectionsMutex);
    return g.activeConnections;
}

} // namespace zel
