// Runs the local model gateway alone, for load runs (tools/gateway_load.sh).
//
//   gateway_host.exe --port N --upstream-port M --key K --stop-file PATH
//                    [--max-seconds S] [--max-connections C]
//
// Starts the gateway on 127.0.0.1:N in front of 127.0.0.1:M, prints its status
// line, and runs until PATH exists (or --max-seconds pass). Then it prints the
// peak working set, the most connections seen at once, the connection threads
// started and the connections opened to the upstream, and stops.
#include <windows.h>
#include <psapi.h>

#include "core/settings.h"
#include "gateway/gateway.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* argValue(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return fallback;
}

bool fileExists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

int main(int argc, char** argv) {
    zel::MasterSettings& s = zel::settings();
    s.gatewayPort = std::atoi(argValue(argc, argv, "--port", "1235"));
    s.llamaPort = std::atoi(argValue(argc, argv, "--upstream-port", "58390"));
    s.llamaApiKey = argValue(argc, argv, "--key", "load-key");
    const char* stopFile = argValue(argc, argv, "--stop-file", "");
    const int maxSeconds = std::atoi(argValue(argc, argv, "--max-seconds", "600"));
    // A lower connection limit than the product's, to watch the limit under load.
    if (int limit = std::atoi(argValue(argc, argv, "--max-connections", "0")); limit > 0) {
        zel::GatewayTestOptions options;
        options.maxConnections = limit;
        zel::gatewaySetTestOptions(options);
    }

    zel::gatewayStart();
    std::printf("%s\n", zel::gatewayStatusText().c_str());
    std::fflush(stdout);
    if (!zel::gatewayLastError().empty()) return 1;

    int mostConnections = 0;
    for (int waited = 0; waited < maxSeconds * 1000; waited += 50) {
        if (*stopFile && fileExists(stopFile)) break;
        mostConnections = std::max(mostConnections, zel::gatewayActiveConnections());
        Sleep(50);
    }
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    std::printf("status: %s\n", zel::gatewayStatusText().c_str());
    std::printf("peak working set: %.1f MiB\n",
                static_cast<double>(pmc.PeakWorkingSetSize) / (1024.0 * 1024.0));
    std::printf("most connections at once: %d\n", mostConnections);
    std::printf("connection threads started: %d\n", zel::gatewayThreadsStarted());
    std::printf("connections opened to the upstream: %d\n",
                zel::gatewayUpstreamConnectionsOpened());
    std::fflush(stdout);
    zel::gatewayStop();
    return 0;
}
