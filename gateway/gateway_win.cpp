// Sockets and threads of the gateway; the request rules live in the portable
// files beside this one.
//
// One accept thread takes clients while fewer than the limit are being
// served and hands them to a pool of reused connection threads. It blocks in
// accept (a stop wakes it with a connection of its own); every other wait
// (for a free slot, a client's bytes, the model server, the next probe)
// sleeps on an event that a stop, a socket or a finished connection signals.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "gateway/gateway.h"

#include "core/settings.h"
#include "core/settings_store.h"
#include "gateway/body_budget.h"
#include "gateway/connection.h"
#include "gateway/provider_rules.h"
#include "gateway/socket_io_win.h"
#include "gateway/status_text.h"
#include "gateway/upstream_win.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace zel {

namespace {

constexpr int kLingerMs = 1000; // at most this long discarding an unread request
// Pool threads: those beyond this many end after this long without work.
constexpr int kKeptWorkers = 4;
constexpr int kWorkerIdleMs = 60000;
constexpr int kAcceptRetryMs = 20;

// The listening socket and its accept thread: from a start to the stop, or
// to a start on another port. A restart on the same port keeps them, so the
// port is never free in between and no queued client is turned away.
struct Listening {
    std::atomic<bool> stopping{false};
    HANDLE stopEvent = nullptr;     // manual reset, signalled by the stop
    SOCKET socket = INVALID_SOCKET; // on the state's listenPort

    Listening() = default;
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;
    ~Listening() {
        if (stopEvent) CloseHandle(stopEvent);
    }
};

// One run of the gateway, from a start to the next start or stop: the model
// server's client, the limits and the probe. Connections hold the run they
// were accepted in, and through it the listening they came from, so a stop
// reaches the ones still reading their requests; a restart does not end them.
struct Run {
    std::shared_ptr<Listening> listening;
    HANDLE probeStop = nullptr; // manual reset: this run's probe ends
    std::atomic<int> probesDone{0};
    GatewayTestOptions options;
    ConnectionLimits limits;
    std::shared_ptr<UpstreamClient> upstream;

    Run() = default;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run() {
        if (probeStop) CloseHandle(probeStop);
    }
    bool stopping() const { return listening->stopping; }
};

struct Job {
    SOCKET client = INVALID_SOCKET;
    std::shared_ptr<Run> run;
};

struct GatewayState {
    std::mutex lifecycle; // start, stop and the fields below it
    std::shared_ptr<Listening> listening;
    int listenPort = kDefaultListenPort;
    std::string lastError;
    bool socketsStarted = false;
    std::thread acceptThread;
    std::thread probeThread;
    GatewayTestOptions options;
    int listenersOpened = 0;

    // The current run: written by a start under both mutexes, read by the
    // accept thread under runMutex only (a stop holds `lifecycle` while it
    // waits for that thread).
    std::mutex runMutex;
    std::shared_ptr<Run> run;

    // Request bodies held by every connection of every run.
    BodyBudget bodyBudget;

    std::atomic<bool> running{false};

    std::mutex providersMutex;
    ProviderList providers;

    // Connections accepted and not yet ended (waiting for a thread or served).
    std::mutex connectionsMutex;
    int activeConnections = 0;
    HANDLE slotFreed = nullptr; // auto reset: a connection ended

    // The pool of connection threads.
    std::mutex poolMutex;
    std::condition_variable poolWork;
    std::deque<Job> queue;
    int workers = 0;
    int idleWorkers = 0;
    int workersStarted = 0;
    bool poolSockets = false; // the pool's own reference to the socket library
};

// Connection threads may outlive every other object at exit: the state is
// never destroyed.
GatewayState& gw() {
    static GatewayState* state = [] {
        auto* s = new GatewayState;
        s->slotFreed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        return s;
    }();
    return *state;
}

void connectionEnded() {
    GatewayState& g = gw();
    {
        std::lock_guard<std::mutex> lock(g.connectionsMutex);
        --g.activeConnections;
    }
    SetEvent(g.slotFreed);
}

// The client's socket, closed however serving ends.
struct ClientSocket {
    EventSocket es;
    ~ClientSocket() {
        if (es.s != INVALID_SOCKET) closesocket(es.s);
    }
};

// After a refusal the client may still be sending: closing with unread bytes
// would reset the connection and could destroy the reply before the client
// reads it. Discard what arrives for a short while instead.
void closeAfterRefusal(EventSocket& es) {
    shutdown(es.s, SD_SEND);
    char sink[kReceiveChunk];
    const std::int64_t until = steadyMs() + kLingerMs;
    for (;;) {
        std::int64_t left = until - steadyMs();
        if (left <= 0) break;
        std::size_t got = 0;
        if (receiveSome(es, sink, sizeof sink, static_cast<int>(left), {}, got) != IoEnd::Done)
            break;
    }
    closesocket(es.s);
    es.s = INVALID_SOCKET;
}

void serveClient(const Job& job, WSAEVENT clientEvent) {
    Run& run = *job.run;
    ClientSocket client; // owns the socket from here on, whatever happens
    client.es.s = job.client;
    client.es.event = clientEvent;
    if (clientEvent == WSA_INVALID_EVENT || run.stopping()) return;
    WSAResetEvent(clientEvent);
    if (!client.es.watch()) return;

    const int idleMs = run.limits.idleMs;
    const WaitAlso untilStop{run.listening->stopEvent, nullptr};
    bool noDelay = false;
    ClientChannel channel;
    channel.receive = [&](char* buf, std::size_t size, int waitMs) -> long {
        std::size_t got = 0;
        IoEnd e = receiveSome(client.es, buf, size, waitMs, untilStop, got);
        if (e == IoEnd::Done) return static_cast<long>(got);
        return e == IoEnd::Closed ? 0 : -1;
    };
    channel.send = [&](std::string_view bytes) {
        // A client that takes nothing for the idle limit is gone.
        return sendAll(client.es, bytes, idleMs) == IoEnd::Done;
    };
    channel.nowMs = steadyMs;

    DispatchFn dispatch = [&](const UpstreamRequest& request, const AnswerSink& sink) {
        if (run.options.throwWhileServing) throw std::bad_alloc();
        ProviderList copy;
        {
            GatewayState& g = gw();
            std::lock_guard<std::mutex> lock(g.providersMutex);
            copy = g.providers;
        }
        // Pieces of a stream go out as soon as they come.
        AnswerSink direct;
        direct.begin = [&](int status, std::string_view contentType, std::string_view location) {
            if (!noDelay) {
                BOOL on = TRUE;
                setsockopt(client.es.s, IPPROTO_TCP, TCP_NODELAY,
                           reinterpret_cast<const char*>(&on), sizeof on);
                noDelay = true;
            }
            return sink.begin(status, contentType, location);
        };
        direct.piece = sink.piece;
        std::shared_ptr<UpstreamClient> upstream = run.upstream;
        ForwardFn forward = [&](const GatewayProvider& p, const UpstreamRequest& r,
                                const AnswerSink& s) {
            return upstream->forward(p, r, s, &client.es);
        };
        return dispatchRequest(std::move(copy), request, forward, direct);
    };
    ConnectionEnd end = serveConnection(channel, run.listening->stopping, dispatch, run.limits);
    if (end == ConnectionEnd::Refused) closeAfterRefusal(client.es);
}

void workerMain() {
    GatewayState& g = gw();
    // One event for the client sockets this thread serves, one after another.
    WSAEVENT clientEvent = WSACreateEvent();
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(g.poolMutex);
            ++g.idleWorkers;
            bool got = g.poolWork.wait_for(lock, std::chrono::milliseconds(kWorkerIdleMs),
                                           [&] { return !g.queue.empty(); });
            --g.idleWorkers;
            if (!got) {
                if (g.workers <= kKeptWorkers) continue;
                --g.workers;
                break;
            }
            job = std::move(g.queue.front());
            g.queue.pop_front();
        }
        // A failure (an allocation, say) ends this connection only.
        try {
            serveClient(job, clientEvent);
        } catch (...) {
        }
        job = Job();
        connectionEnded();
    }
    if (clientEvent != WSA_INVALID_EVENT) WSACloseEvent(clientEvent);
}

// Hands an accepted client to the pool; false when no thread can serve it.
bool handToPool(Job job) {
    GatewayState& g = gw();
    std::lock_guard<std::mutex> lock(g.poolMutex);
    if (job.run->options.failConnectionThreads) return false;
    if (!g.poolSockets) {
        WSADATA data;
        g.poolSockets = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    // A thread more when every thread is busy.
    if (g.idleWorkers <= static_cast<int>(g.queue.size())) {
        try {
            std::thread(workerMain).detach();
            ++g.workers;
            ++g.workersStarted;
        } catch (const std::system_error&) {
            if (g.workers == 0) return false;
        }
    }
    g.queue.push_back(std::move(job));
    g.poolWork.notify_one();
    return true;
}

void refuseToServe(SOCKET client) {
    closesocket(client);
    connectionEnded();
}

std::shared_ptr<Run> currentRun() {
    GatewayState& g = gw();
    std::lock_guard<std::mutex> lock(g.runMutex);
    return g.run;
}

// One round of the accept loop: waits for a free slot, then for a client in a
// blocking accept (a stop wakes it with a connection of its own), and hands
// the client to the pool with the run current at that moment.
//
// The accept blocks rather than waiting for FD_ACCEPT: under Wine, after a
// burst of clients that gave up while queued, FD_ACCEPT keeps being signalled
// while a non-blocking accept only answers WSAEWOULDBLOCK, and the queue is
// never served again.
void acceptOne(Listening& listening) {
    GatewayState& g = gw();
    std::shared_ptr<Run> run = currentRun();
    if (!run) return;
    const int limit = std::max(1, run->options.maxConnections);
    bool full;
    {
        std::lock_guard<std::mutex> lock(g.connectionsMutex);
        full = g.activeConnections >= limit;
    }
    if (full) {
        // At the limit, new clients wait in the listen queue until a
        // connection ends (or a restart brings another limit).
        HANDLE events[2] = {listening.stopEvent, g.slotFreed};
        WaitForMultipleObjects(2, events, FALSE, INFINITE);
        return;
    }
    run.reset(); // the accept may wait long: a restart meanwhile brings another run
    SOCKET client = accept(listening.socket, nullptr, nullptr);
    if (client == INVALID_SOCKET) {
        if (!listening.stopping) WaitForSingleObject(listening.stopEvent, kAcceptRetryMs);
        return;
    }
    if (listening.stopping) { // the stop's own connection, or a client that came with it
        closesocket(client);
        return;
    }
    keepFromChildren(client);
    {
        std::lock_guard<std::mutex> lock(g.connectionsMutex);
        ++g.activeConnections;
    }
    bool handed = false;
    try {
        run = currentRun();
        handed = run && handToPool(Job{client, std::move(run)});
    } catch (...) {
    }
    if (!handed) refuseToServe(client);
}

// Ends a blocking accept: connects to the listening socket. False when that
// failed (then only closing the socket ends the accept).
bool wakeAccept(int port, SOCKET& waker) {
    waker = openStreamSocket();
    if (waker == INVALID_SOCKET) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(waker, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

void acceptMain(std::shared_ptr<Listening> listening) {
    // The stop closes the listening socket only after this thread has ended.
    while (!listening->stopping) {
        try {
            acceptOne(*listening);
        } catch (...) {
            WaitForSingleObject(listening->stopEvent, kAcceptRetryMs);
        }
    }
}

void probeMain(std::shared_ptr<Run> run, std::shared_ptr<GatewayProvider> provider) {
    const DWORD interval = static_cast<DWORD>(std::max(1, run->options.probeIntervalMs));
    while (WaitForSingleObject(run->probeStop, 0) == WAIT_TIMEOUT) {
        bool healthy = false;
        try {
            healthy = probeProvider(*provider);
        } catch (...) {
        }
        provider->healthy = healthy;
        ++run->probesDone;
        WaitForSingleObject(run->probeStop, interval);
    }
}

// Ends the current run's probe (a restart or a stop).
void endProbe(GatewayState& g) {
    if (g.run) SetEvent(g.run->probeStop);
    if (g.probeThread.joinable()) g.probeThread.join();
}

void setRun(GatewayState& g, std::shared_ptr<Run> run) {
    std::lock_guard<std::mutex> lock(g.runMutex);
    g.run = std::move(run);
}

void stopLocked(GatewayState& g) {
    g.running = false;
    if (g.run) SetEvent(g.run->probeStop);
    SOCKET waker = INVALID_SOCKET;
    if (g.listening) {
        Listening& l = *g.listening;
        l.stopping = true;
        SetEvent(l.stopEvent);
        if (g.acceptThread.joinable() && !wakeAccept(g.listenPort, waker) &&
            l.socket != INVALID_SOCKET) {
            closesocket(l.socket);
            l.socket = INVALID_SOCKET;
        }
    }
    if (g.acceptThread.joinable()) g.acceptThread.join();
    endProbe(g);
    if (waker != INVALID_SOCKET) closesocket(waker);
    if (g.listening && g.listening->socket != INVALID_SOCKET) {
        closesocket(g.listening->socket);
        g.listening->socket = INVALID_SOCKET;
    }
    g.listening.reset();
    setRun(g, nullptr);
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

// A new run on `listening` from the current settings, its probe started.
// False when a thread could not be started.
bool beginRun(GatewayState& g, std::shared_ptr<Listening> listening) {
    const MasterSettings& s = settings();
    auto run = std::make_shared<Run>();
    run->listening = std::move(listening);
    run->options = g.options;
    run->limits.idleMs = g.options.idleLimitMs;
    run->limits.requestDeadlineMs = g.options.requestDeadlineMs;
    g.bodyBudget.setLimit(g.options.bodyBudgetBytes);
    run->limits.bodyBudget = &g.bodyBudget;
    run->probeStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!run->probeStop) return false;
    UpstreamLimits upstreamLimits;
    upstreamLimits.maxAnswerBytes = g.options.maxAnswerBytes;
    run->upstream = std::make_shared<UpstreamClient>(upstreamLimits);

    std::string defaultKey = s.llamaApiKey.empty() ? deploymentDefaults().llamaApiKey : "";
    std::shared_ptr<GatewayProvider> provider =
        makeLocalProvider(s.llamaPort, s.llamaApiKey, defaultKey);
    {
        std::lock_guard<std::mutex> plock(g.providersMutex);
        g.providers = {provider};
    }
    setRun(g, run);
    // A wait for a free slot looks at the new run's limit.
    SetEvent(g.slotFreed);
    try {
        g.probeThread = std::thread(probeMain, run, provider);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

} // namespace

void gatewayStart() {
    GatewayState& g = gw();
    std::lock_guard<std::mutex> lock(g.lifecycle);
    const int port = gatewayListenPort(settings().gatewayPort);

    if (g.running && g.listening && g.listenPort == port) {
        // The same port: the listening socket, its queue and the connections
        // being served stay; the new values serve what comes from now on.
        g.lastError.clear();
        endProbe(g);
        if (!beginRun(g, g.listening)) {
            stopLocked(g);
            g.lastError = "线程创建失败";
        }
        return;
    }

    stopLocked(g);
    g.listenPort = port;
    g.lastError.clear();

    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        g.lastError = "WSAStartup 失败";
        return;
    }
    g.socketsStarted = true;
    // Not inherited by the programs the console starts: a child holding it
    // would keep the port after a stop.
    SOCKET listener = openStreamSocket();
    if (listener == INVALID_SOCKET) return failStart(g, "创建监听 socket 失败", listener);

    // No other socket may bind the same address beside it and take its clients.
    BOOL on = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
               sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(g.listenPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == SOCKET_ERROR)
        return failStart(g, bindFailureText(g.listenPort, WSAGetLastError()), listener);
    if (listen(listener, SOMAXCONN) == SOCKET_ERROR)
        return failStart(g, listenFailureText(WSAGetLastError()), listener);
    ++g.listenersOpened;

    auto listening = std::make_shared<Listening>();
    listening->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!listening->stopEvent) return failStart(g, listenFailureText(WSAGetLastError()), listener);
    listening->socket = listener;

    g.listening = listening;
    g.running = true;
    bool started = beginRun(g, listening);
    if (started) {
        try {
            g.acceptThread = std::thread(acceptMain, listening);
        } catch (const std::system_error&) {
            started = false;
        }
    }
    if (!started) {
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

int gatewayThreadsStarted() {
    GatewayState& g = gw();
    std::lock_guard<std::mutex> lock(g.poolMutex);
    return g.workersStarted;
}

int gatewayUpstreamConnectionsOpened() {
    std::shared_ptr<Run> run = currentRun();
    return run ? run->upstream->connectionsOpened() : 0;
}

int gatewayProbesDone() {
    std::shared_ptr<Run> run = currentRun();
    return run ? run->probesDone.load() : 0;
}

unsigned long long gatewayBodyBytesHeld() {
    return gw().bodyBudget.used();
}

int gatewayListenersOpened() {
    GatewayState& g = gw();
    std::lock_guard<std::mutex> lock(g.lifecycle);
    return g.listenersOpened;
}

} // namespace zel
