// Local model gateway: an HTTP server on 127.0.0.1 that forwards each request
// to the local model server with the model key attached.
//
// Start, stop and the status are called from the UI thread. While running,
// the gateway has an accept thread, a health-probe thread and a pool of
// reused connection threads (at most kMaxConnections connections at once).
#pragma once

#include <string>

namespace zel {

// A client that sends nothing for this long is dropped without a reply.
inline constexpr int kIdleLimitMs = 30000;
// Pause between two health probes of the model server.
inline constexpr int kProbeIntervalMs = 15000;
// Connections served at once; beyond it new ones wait in the listen queue.
inline constexpr int kMaxConnections = 256;
// A request must have arrived whole this long after its connection (longer
// only while its body keeps flowing, see ConnectionLimits).
inline constexpr int kRequestDeadlineMs = 60000;
// Longest answer of the model server held to be sent on whole; beyond it the
// client gets 502 "answer too large". Streamed answers are not held.
inline constexpr unsigned long long kMaxAnswerBytes = 256ull * 1024 * 1024;
// Request bodies held at once over all connections; a request whose body
// would pass it gets 503 "busy".
inline constexpr unsigned long long kBodyBudgetBytes = 512ull * 1024 * 1024;

// (Re)starts from the current settings; the outcome shows in the status. A
// restart on the port already listened on keeps its listening socket (the
// port is never free in between, queued and served clients stay): only the
// model server's values and the run's limits change.
void gatewayStart();
// Stops listening and the background threads; harmless when not running.
void gatewayStop();
// "监听 127.0.0.1:1235 · 上游 127.0.0.1:58390 · 健康", "未启动（…）" or "未启动".
std::string gatewayStatusText();
// Reason of the last failed start; empty after a successful one.
std::string gatewayLastError();

// Tests only: shorter limits, so the time-outs can be seen in a test run.
// Taken at the next gatewayStart.
struct GatewayTestOptions {
    int idleLimitMs = kIdleLimitMs;
    int probeIntervalMs = kProbeIntervalMs;
    int maxConnections = kMaxConnections;
    int requestDeadlineMs = kRequestDeadlineMs;
    unsigned long long maxAnswerBytes = kMaxAnswerBytes;
    unsigned long long bodyBudgetBytes = kBodyBudgetBytes;
    bool failConnectionThreads = false; // as if no thread could be created
    bool throwWhileServing = false;     // as if serving a request ran out of memory
};
void gatewaySetTestOptions(const GatewayTestOptions& options);
// Tests only: connections being served right now.
int gatewayActiveConnections();
// Tests only: connection threads started since the program began.
int gatewayThreadsStarted();
// Tests only: connections to the model server opened by the running gateway.
int gatewayUpstreamConnectionsOpened();
// Tests only: health probes the running gateway has finished.
int gatewayProbesDone();
// Tests only: listening sockets opened since the program began.
int gatewayListenersOpened();
// Tests only: request body bytes the connections hold of the shared budget.
unsigned long long gatewayBodyBytesHeld();

} // namespace zel
