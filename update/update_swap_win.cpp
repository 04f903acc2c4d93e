#include "update/update_swap_win.h"

#include "core/settings_store.h"
#include "core/text.h"

#include <windows.h>

#include <aclapi.h>

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zel {

namespace {

bool moveReplacing(const std::string& from, const std::string& to) {
    return MoveFileExW(toWide(from).c_str(), toWide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
};

// A file whose DACL is protected holds rights of its own (the installer gives
// the program such rights in a per-computer installation); the file put in
// its place gets the same. A DACL that only inherits the folder's needs
// nothing: the new file inherits the same.
bool carryProtectedRights(const std::string& from, const std::string& to) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (GetNamedSecurityInfoW(toWide(from).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &dacl, nullptr, &raw) != ERROR_SUCCESS)
        return false;
    std::unique_ptr<void, LocalFreer> descriptor(raw);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(raw, &control, &revision)) return false;
    if (!(control & SE_DACL_PROTECTED)) return true;
    std::wstring target = toWide(to);
    return SetNamedSecurityInfoW(target.data(), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
}

bool startProgram(const std::string& exe) {
    const std::wstring program = toWide(exe);
    std::wstring line = L"\"" + program + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

std::mutex g_pendingMutex;
std::optional<SwapPaths> g_pending;

// Gone, or nothing to remove.
bool removed(const std::wstring& path) {
    if (DeleteFileW(path.c_str())) return true;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

} // namespace

SwapFiles systemSwapFiles() {
    SwapFiles f;
    f.move = moveReplacing;
    f.carryRights = carryProtectedRights;
    f.start = startProgram;
    return f;
}

void setPendingUpdate(const SwapPaths& paths) {
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    g_pending = paths;
}

RestartOutcome startPendingUpdate() {
    std::optional<SwapPaths> paths;
    {
        std::lock_guard<std::mutex> lock(g_pendingMutex);
        paths.swap(g_pending);
    }
    if (!paths) return RestartOutcome::Nothing;
    return startSwappedBuild(*paths, systemSwapFiles());
}

void removeSetAsideBuild() {
    const std::wstring exe = exePath();
    if (!exe.empty()) removeSetAsideBuildBeside(exe);
}

void removeSetAsideBuildBeside(const std::wstring& exePath) {
    const std::wstring path = toWide(updateFilePath(toUtf8(exePath), kUpdateOldName));
    if (removed(path)) return;
    try {
        std::thread([path] {
            for (int round = 0; round < 240; ++round) {
                Sleep(250);
                if (removed(path)) return;
            }
        }).detach();
    } catch (...) {
        // No thread: the file stays until the next start or update.
    }
}

} // namespace zel
