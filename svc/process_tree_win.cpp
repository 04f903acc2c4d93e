#include "svc/process_tree_win.h"

#include "core/handle_win.h"
#include "core/text.h"
#include "svc/process_tree.h"

#include <tlhelp32.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zel::svc {

namespace {

struct ProcessEntry {
    DWORD id = 0;
    DWORD parentId = 0;
    std::wstring exeFile;
};

// Empty when the snapshot fails: killProcessTree then ends the root alone, and isProcessRunning
// answers false.
std::vector<ProcessEntry> listProcesses() {
    std::vector<ProcessEntry> list;
    UniqueHandle snap = adoptHandle(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap) return list;
    PROCESSENTRY32W e{};
    // Process32FirstW fails unless the size is filled in.
    e.dwSize = sizeof(e);
    for (BOOL more = Process32FirstW(snap.get(), &e); more; more = Process32NextW(snap.get(), &e))
        list.push_back({e.th32ProcessID, e.th32ParentProcessID, e.szExeFile});
    return list;
}

// One handle serves both reading the times and terminating; a process that refuses either right is
// not opened, and so is left alone.
constexpr DWORD kTreeAccess = PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE;

// A file time as one number (100 ns steps since 1601).
std::uint64_t fileTimeValue(const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

std::optional<std::uint64_t> creationTime(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::nullopt;
    return fileTimeValue(created);
}

} // namespace

void killProcessTree(std::uint32_t processId) {
    if (processId == 0) return;
    UniqueHandle root(OpenProcess(kTreeAccess, FALSE, processId));
    if (!root) return;
    const std::optional<std::uint64_t> rootCreated = creationTime(root.get());

    // Read before the snapshot: every process created after it was taken
    // (one that took the id of an entry that ended meanwhile) is newer.
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t takenAt = fileTimeValue(now);
    std::vector<ProcessLink> snapshot;
    for (const ProcessEntry& e : listProcesses())
        snapshot.push_back({e.id, e.parentId});
    // Every process looked at is held open until the end, so that none of
    // their ids can pass to another process between the decision and the
    // termination.
    std::map<std::uint32_t, UniqueHandle> held;
    auto createdAt = [&held](std::uint32_t id) -> std::optional<std::uint64_t> {
        UniqueHandle h(OpenProcess(kTreeAccess, FALSE, id));
        if (!h) return std::nullopt;
        std::optional<std::uint64_t> at = creationTime(h.get());
        held[id] = std::move(h);
        return at;
    };
    if (rootCreated)
        for (std::uint32_t id :
             descendantsDeepestFirst(snapshot, processId, *rootCreated, takenAt, createdAt))
            TerminateProcess(held[id].get(), 0);
    TerminateProcess(root.get(), 0);
}

bool isProcessRunning(std::string_view exeName) {
    std::wstring wanted = toWide(exeName);
    // Compares the whole file name, ignoring case: "FRPC.EXE" matches "frpc.exe", but "frpc" does
    // not.
    for (const ProcessEntry& e : listProcesses())
        if (CompareStringOrdinal(e.exeFile.c_str(), -1, wanted.c_str(), -1, TRUE) == CSTR_EQUAL)
            return true;
    return false;
}

} // namespace zel::svc
