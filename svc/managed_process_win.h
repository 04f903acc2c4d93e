// Supervisor of one local program: launches it hidden with its output
// appended to log files, adopts an instance that already runs when the
// record's probe says so, reports a one-line status, stops the whole process
// tree and, when asked, relaunches the program on a monitor thread after it
// exits, up to a limit.
//
// Threads: start, stop, statusText and the configuration writes happen on the
// UI thread; the monitor thread (records with autoRestart) relaunches. The
// mutex guards every field except the atomics; it is never held while waiting
// for a process, sleeping between relaunch rounds or running the probe.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/handle_win.h"
#include "svc/environment_block.h"

namespace zel::svc {

struct ManagedProcess {
    ManagedProcess();
    ~ManagedProcess();
    ManagedProcess(const ManagedProcess&) = delete;
    ManagedProcess& operator=(const ManagedProcess&) = delete;

    // Configuration (UTF-8), written under `mutex`.
    std::string exePath;
    std::string args;      // appended to the quoted program path
    std::string workDir;   // "" inherits the console's working folder
    std::string stdoutLog; // "" redirects nothing at all
    std::string stderrLog; // only used when stdoutLog is set
    EnvList env;           // added to or replacing the inherited environment
    bool autoRestart = false;
    std::int32_t restartLimit = 10;
    std::int32_t restartDelayMs = 5000;
    std::function<bool()> probe; // true: a usable instance already runs

    // Run-time state, under `mutex`.
    std::string lastError;
    std::uint32_t exitCode = 0;
    bool reusedExternal = false;
    bool launched = false; // the process handle is held exactly while this is true
    UniqueHandle process;
    UniqueHandle thread; // released right after a successful launch
    // The job object the launched program and everything it starts run in;
    // stop ends the job. Empty when the process could not be put in one
    // (then stop walks its process tree instead).
    UniqueHandle job;
    std::uint32_t processId = 0;
    std::uint32_t threadId = 0;
    UniqueHandle stdoutHandle;
    UniqueHandle stderrHandle;

    std::atomic<bool> stopRequested{false};    // set by stop, cleared by start
    std::atomic<bool> shutdown{false};         // ends the monitor
    std::atomic<std::int32_t> restartCount{0}; // relaunches so far, never reset

    // The monitor thread and whether it is still in its loop. UI thread only,
    // except monitorRunning, which the monitor clears as it ends.
    std::thread monitor;
    std::atomic<bool> monitorRunning{false};
    // Manual-reset event set by stop: ends the monitor's waits at once.
    UniqueHandle wake;

    std::mutex mutex;
};

// Adopts a running instance (probe) or launches the program. False when the
// launch failed; lastError says why. A record whose own process still runs
// is left as it is and reports true. Whatever an earlier run that has ended
// left in its job ends before the new launch.
bool start(ManagedProcess& p);
// Forgets an adopted instance or ends the launched program with everything
// it started (its job object; waiting up to 1.5 s), then ends the monitor.
void stop(ManagedProcess& p);
// "未启动", "已在运行 · 复用外部实例", "运行中 · PID n" or "已退出 · 码 n".
std::string statusText(ManagedProcess& p);
// A copy of the record's last failure or notice text.
std::string lastError(ManagedProcess& p);

// Used by the supervisor's own files, with the mutex held.
bool launchLocked(ManagedProcess& p);
void releaseLaunchLocked(ManagedProcess& p); // handles released, nothing terminated
// Body of the monitor thread.
void runMonitor(ManagedProcess& p);

} // namespace zel::svc
