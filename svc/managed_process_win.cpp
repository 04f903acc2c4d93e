// Start, stop and status of a supervised program.
#include "svc/managed_process_win.h"

#include "svc/process_tree_win.h"
#include "svc/status_text.h"

namespace zel::svc {

namespace {

constexpr DWORD kStopWaitMs = 1500;

void endMonitor(ManagedProcess& p) {
    if (p.monitor.joinable() && p.monitor.get_id() != std::this_thread::get_id()) p.monitor.join();
}

} // namespace

ManagedProcess::ManagedProcess() : wake(adoptHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr))) {}

ManagedProcess::~ManagedProcess() {
    // Normally stopped by its owner already; a monitor left running must not
    // outlive the record.
    shutdown = true;
    if (wake) SetEvent(wake.get());
    endMonitor(*this);
}

bool start(ManagedProcess& p) {
    // Its own process still runs: nothing changes. It is neither launched a
    // second time nor let go (a probe would then find it and adopt it as an
    // outside instance, which could never be stopped).
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.launched && p.process && WaitForSingleObject(p.process.get(), 0) == WAIT_TIMEOUT)
            return true;
    }
    // The previous launch's monitor: one still waiting to relaunch the
    // program that ended is stopped first; one that has ended is joined.
    if (p.monitor.joinable()) {
        if (p.monitorRunning.load())
            stop(p);
        else
            endMonitor(p);
    }
    p.stopRequested = false;

    std::function<bool()> probe;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.launched) releaseLaunchLocked(p); // its process has ended
        p.lastError.clear();
        probe = p.probe;
    }
    bool running = false;
    if (probe) {
        try {
            running = probe();
        } catch (...) {
            running = false;
        }
    }

    bool monitorWanted = false;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.reusedExternal = running;
        if (running) {
            p.launched = false;
            return true;
        }
        if (!launchLocked(p)) return false;
        monitorWanted = p.autoRestart;
    }
    if (monitorWanted) {
        p.shutdown = false;
        if (p.wake) ResetEvent(p.wake.get());
        p.monitorRunning = true;
        try {
            p.monitor = std::thread(runMonitor, std::ref(p));
        } catch (...) {
            p.monitorRunning = false; // runs unwatched
        }
    }
    return true;
}

void stop(ManagedProcess& p) {
    // Flags first: the monitor, woken by the process's death or the event,
    // ends instead of relaunching.
    p.stopRequested = true;
    p.shutdown = true;
    if (p.wake) SetEvent(p.wake.get());
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.reusedExternal) {
            p.reusedExternal = false; // the adopted instance keeps running
        } else if (p.launched && p.process) {
            HANDLE h = p.process.get();
            // The job holds the program and whatever it started, and
            // nothing else. Without one, the tree is walked from our own
            // process, whose id cannot pass to another while we hold it.
            if (p.job) {
                TerminateJobObject(p.job.get(), 0);
            } else {
                DWORD id = GetProcessId(h);
                if (id != 0) killProcessTree(id);
            }
            TerminateProcess(h, 0);
            WaitForSingleObject(h, kStopWaitMs);
            DWORD code = 0;
            if (GetExitCodeProcess(h, &code)) p.exitCode = code;
            releaseLaunchLocked(p);
        }
    }
    endMonitor(p);
}

std::string statusText(ManagedProcess& p) {
    std::lock_guard<std::mutex> lock(p.mutex);
    StatusFacts f;
    f.reusedExternal = p.reusedExternal;
    f.launched = p.launched && p.process;
    f.recordedExitCode = p.exitCode;
    f.processId = p.processId;
    if (f.launched) {
        DWORD code = 0;
        f.exitCodeRead = GetExitCodeProcess(p.process.get(), &code) != 0;
        f.queriedExitCode = code;
    }
    return statusLine(f);
}

std::string lastError(ManagedProcess& p) {
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.lastError;
}

} // namespace zel::svc
