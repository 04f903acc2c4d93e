/*
 * An atomic exchange sets the flag and reads its old value, so only one racing caller wins.
 */
#include "update/update_guard.h"

#include <atomic>

namespace zel {

namespace {
std::atomic<bool> g_downloadRunning{false};
}

bool claimUpdateDownload() {
    return !g_downloadRunning.exchange(true);
}

void releaseUpdateDownload() {
    g_downloadRunning = false;
}

bool updateDownloadRunning() {
    return g_downloadRunning.load();
}

} // namespace zel
