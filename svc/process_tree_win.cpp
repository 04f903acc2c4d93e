#include "svc/process_tree_win.h"

#include "core/text.h"
#include "svc/handle_win.h"

#include <tlhelp32.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zel::svc {

namespace {

struct ProcessEntry {
    DWORD id = 0;
    DWORD parentId = 0;
    std::wstring exeFile;
};

std::vector<ProcessEntry> listProcesses() {
    std::vector<ProcessEntry> list;
    UniqueHandle snap = adoptHandle(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap) return list;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof(e);
    for (BOOL more = Process32FirstW(snap.get(), &e); more; more = Process32NextW(snap.get(), &e))
        list.push_back({e.th32ProcessID, e.th32ParentProcessID, e.szExeFile});
    return list;
}

// `visited` keeps a parent-id loop (ids are reused) from recursing forever.
void killTree(DWORD id, std::vector<DWORD>& visited) {
    visited.push_back(id);
    std::vector<DWORD> children;
    for (const ProcessEntry& e : listProcesses())
        if (e.parentId == id && e.id != 0 &&
            std::find(visited.begin(), visited.end(), e.id) == visited.end())
            children.push_back(e.id);
    for (DWORD child : children)
        if (std::find(visited.begin(), visited.end(), child) == visited.end())
            killTree(child, visited);
    UniqueHandle h(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, id));
    if (h) TerminateProcess(h.get(), 0);
}

} // namespace

void killProcessTree(std::uint32_t processId) {
    if (processId == 0) return;
    std::vector<DWORD> visited;
    killTree(processId, visited);
}

bool isProcessRunning(std::string_view exeName) {
    std::wstring wanted = toWide(exeName);
    for (const ProcessEntry& e : listProcesses())
        if (CompareStringOrdinal(e.exeFile.c_str(), -1, wanted.c_str(), -1, TRUE) == CSTR_EQUAL)
            return true;
    return false;
}

} // namespace zel::svc
