// Helpers of the supervisor tests: the stand-in program beside the test
// executable, a scratch folder per test, files, and waiting for conditions.
#pragma once

#include "core/text.h"
#include "svc/managed_process_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace svctest {

// Generous: the machine may be loaded and Wine slow to start a process.
constexpr int kWaitMs = 60000;

inline std::string testExeFolder() {
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 4);
    std::wstring p(buf, n);
    p.resize(p.find_last_of(L"\\/"));
    return zel::toUtf8(p);
}

inline std::string standinPath() {
    return testExeFolder() + "\\zel_standin.exe";
}

inline bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

inline std::string inQuotes(const std::string& s) {
    return "\"" + s + "\"";
}

inline bool waitFor(const std::function<bool()>& condition, int ms = kWaitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        Sleep(20);
    }
}

inline bool fileExists(const std::string& path) {
    return GetFileAttributesW(zel::toWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::string readText(const std::string& path) {
    std::string out;
    HANDLE h = CreateFileW(zel::toWide(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof(buf), &got, nullptr) && got > 0)
        out.append(buf, got);
    CloseHandle(h);
    return out;
}

inline void writeText(const std::string& path, const std::string& text) {
    HANDLE h = CreateFileW(zel::toWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD done = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
    CloseHandle(h);
}

// Non-empty lines, without their line ends.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

// An empty folder of its own for each test run, emptied and removed afterwards.
// Under Wine a console helper of an exited child may hold a log file for a
// moment, so removal is retried for a while; the name is unique per run, so a
// leftover never disturbs a later test.
class ScratchFolder {
  public:
    ScratchFolder() {
        wchar_t temp[MAX_PATH + 1];
        DWORD n = GetTempPathW(MAX_PATH + 1, temp);
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = zel::toUtf8(std::wstring(temp, n)) + "zel-svc-" + info->test_suite_name() + "-" +
                info->name() + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount64());
        CreateDirectoryW(zel::toWide(path_).c_str(), nullptr);
    }
    ~ScratchFolder() {
        std::wstring dir = zel::toWide(path_);
        for (int attempt = 0; attempt < 50; ++attempt) {
            WIN32_FIND_DATAW fd;
            HANDLE f = FindFirstFileW((dir + L"\\*").c_str(), &fd);
            if (f != INVALID_HANDLE_VALUE) {
                do {
                    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                        DeleteFileW((dir + L"\\" + fd.cFileName).c_str());
                } while (FindNextFileW(f, &fd));
                FindClose(f);
            }
            if (RemoveDirectoryW(dir.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return;
            Sleep(100);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "\\" + name; }

  private:
    std::string path_;
};

// Sets a record's configuration under its lock, as the service configuration does.
inline void configure(zel::svc::ManagedProcess& p,
                      const std::function<void(zel::svc::ManagedProcess&)>& edit) {
    std::lock_guard<std::mutex> lock(p.mutex);
    edit(p);
}

inline std::uint32_t processIdOf(zel::svc::ManagedProcess& p) {
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.processId;
}

// Runs `call` on a helper thread and reports whether it returned within the
// bound. A call that never returns still fails the test: the join below then
// waits until the test's time limit ends the process.
inline bool returnsWithin(const std::function<void()>& call, int ms = kWaitMs) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        call();
        done = true;
    });
    bool returned = waitFor([&] { return done.load(); }, ms);
    if (!returned) ADD_FAILURE() << "the call did not return within " << ms << " ms";
    t.join();
    return returned;
}

// Ends one short-lived thread of this process and gives its id.
inline DWORD churnThreadId() {
    DWORD id = 0;
    HANDLE h = CreateThread(
        nullptr, 0, [](void*) -> DWORD { return 0; }, nullptr, 0, &id);
    if (!h) return 0;
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    return id;
}

// Makes `launch` start a process with the id `wanted`, which a process that
// has ended left free (no handle to it may be open). Processes and threads
// take their ids from one pool, and an id that is freed goes to the end of
// a queue of free ones (under Wine: taken again only once 256 are free; on
// Windows the queue is short). Threads of this process are started and ended
// until `wanted` comes out of the queue, then again to count the length of
// the queue, then that length less one more times, so that `wanted` is next:
// the launch takes it. Another process taking an id in between spoils an
// attempt; `undo` ends the launch that did not get the id, and the steps are
// repeated. `launch` returns the id of the process it started (0: none).
inline bool launchWithId(DWORD wanted, const std::function<DWORD()>& launch,
                         const std::function<void()>& undo, int attempts = 30) {
    constexpr int kLimit = 100000; // threads per step, far above the queue's length
    for (int attempt = 0; attempt < attempts; ++attempt) {
        int n = 0;
        while (churnThreadId() != wanted)
            if (++n > kLimit) return false;
        int length = 1;
        while (churnThreadId() != wanted)
            if (++length > kLimit) return false;
        for (int i = 0; i + 1 < length; ++i)
            churnThreadId();
        if (launch() == wanted) return true;
        undo();
    }
    return false;
}

// The recorded parent id of a process, 0 when it is not in the list.
inline DWORD recordedParentOf(DWORD id) {
    DWORD parent = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof(e);
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e))
        if (e.th32ProcessID == id) parent = e.th32ParentProcessID;
    CloseHandle(snap);
    return parent;
}

// A stand-in HTTP server launched through a record of its own; port() is the
// port it listens on, 0 when it did not come up.
class StandinServer {
  public:
    StandinServer(const ScratchFolder& dir, const std::string& key,
                  const std::string& exe = standinPath()) {
        std::string ready = dir.file("ready-" + std::to_string(++count_) + ".txt");
        configure(record_, [&](zel::svc::ManagedProcess& p) {
            p.exePath = exe;
            p.args = "--serve --port 0 --key " + key + " --ready " + inQuotes(ready);
        });
        if (!zel::svc::start(record_)) return;
        std::string text;
        if (waitFor([&] { return !(text = readText(ready)).empty(); })) port_ = std::stoi(text);
    }
    ~StandinServer() { zel::svc::stop(record_); }

    int port() const { return port_; }
    zel::svc::ManagedProcess& record() { return record_; }

  private:
    zel::svc::ManagedProcess record_;
    int port_ = 0;
    static inline int count_ = 0;
};

} // namespace svctest
