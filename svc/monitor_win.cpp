// The monitor thread: waits for the launched process to exit and relaunches
// it after a pause, up to the record's limit.
#include "svc/managed_process_win.h"
#include "svc/status_text.h"

namespace zel::svc {

namespace {

// Waits for the process or the record's wake event.
void waitForExit(ManagedProcess& p, HANDLE process) {
    HANDLE handles[2] = {process, p.wake.get()};
    WaitForMultipleObjects(2, handles, FALSE, INFINITE);
}

bool stopping(const ManagedProcess& p) {
    return p.shutdown.load() || p.stopRequested.load();
}

// restartDelayMs / 100 rounds of 100 ms; false when a stop ended the pause.
bool pauseBeforeRelaunch(ManagedProcess& p, std::int32_t delayMs) {
    for (std::int32_t round = 0; round < delayMs / 100; ++round) {
        if (stopping(p)) return false;
        WaitForSingleObject(p.wake.get(), 100);
    }
    return !stopping(p);
}

void monitorLoop(ManagedProcess& p) {
    for (;;) {
        if (p.shutdown.load()) return;
        UniqueHandle watched;
        std::int32_t delayMs = 0;
        {
            std::lock_guard<std::mutex> lock(p.mutex);
            if (!p.launched || !p.process) return;
            delayMs = p.restartDelayMs;
            // Our own handle to the process: the record's may be released by
            // stop while this thread waits.
            HANDLE copy = nullptr;
            if (!DuplicateHandle(GetCurrentProcess(), p.process.get(), GetCurrentProcess(), &copy,
                                 0, FALSE, DUPLICATE_SAME_ACCESS))
                return;
            watched.reset(copy);
        }

        waitForExit(p, watched.get());
        if (p.shutdown.load()) return;

        std::unique_lock<std::mutex> lock(p.mutex);
        DWORD code = 0;
        if (GetExitCodeProcess(watched.get(), &code)) p.exitCode = code;
        if (p.stopRequested.load() || !p.autoRestart) return;

        if (p.restartCount.load() >= p.restartLimit) {
            p.lastError = restartLimitText(p.restartLimit);
            return;
        }
        // Counted before the pause: a relaunch cancelled by stop still counts.
        ++p.restartCount;
        lock.unlock();
        if (!pauseBeforeRelaunch(p, delayMs)) return;
        lock.lock();
        if (stopping(p)) return;
        if (!launchLocked(p)) return; // lastError holds the launch failure
    }
}

} // namespace

void runMonitor(ManagedProcess& p) {
    monitorLoop(p);
    p.monitorRunning = false;
}

} // namespace zel::svc
