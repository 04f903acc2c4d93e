/*
 * Binds the swap logic to Win32 calls and keeps two slots under one mutex: an update to start as
 * the program ends, and a broken swap to repair. Taking a slot empties it, so a stored request is
 * handed to one caller at the program's end. The repair slot is also served by a background thread
 * while the program runs. Removing the files an update leaves behind uses neither the slots nor
 * the mutex.
 */
#include "update/update_swap_win.h"

#include "core/settings_store.h"
#include "core/text.h"
#include "update/update_signal_win.h"

#include <windows.h>

#include <mutex>
#include <optional>
#include <thread>

namespace zel {

namespace {

bool moveReplacing(const std::string& from, const std::string& to) {
    return MoveFileExW(toWide(from).c_str(), toWide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool fileExists(const std::string& path) {
    // Any failed query counts as absent, and a folder of that name counts as present.
    return GetFileAttributesW(toWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Between two attempts to repair a broken swap while the console runs.
constexpr DWORD kRepairPauseMs = 3000;

std::mutex g_pendingMutex;
std::optional<SwapPaths> g_pending;
std::optional<SwapPaths> g_repair;

std::optional<SwapPaths> takeGuarded(std::optional<SwapPaths>& slot) {
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    std::optional<SwapPaths> taken;
    taken.swap(slot);
    return taken;
}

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
    f.exists = fileExists;
    f.placeDownload = [](const std::string&) { return false; };
    f.pause = [] { Sleep(250); };
    return f;
}

SwapFiles systemSwapFiles(HeldDownload& download) {
    SwapFiles f = systemSwapFiles();
    // Only a reference is captured, so the download must outlive the returned SwapFiles.
    f.placeDownload = [&download](const std::string& to) { return download.place(toWide(to)); };
    return f;
}

UpdateLauncher systemUpdateLauncher() {
    UpdateLauncher l;
    l.startNew = [](const std::string& exe) {
        return startBuildAndWaitForSign(toWide(exe), kUpdateStartWaitMs);
    };
    l.startRestored = [](const std::string& exe) { return startRestoredBuild(toWide(exe)); };
    return l;
}

void setPendingUpdate(const SwapPaths& paths) {
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    g_pending = paths;
}

PendingUpdateEnd startPendingUpdate() {
    PendingUpdateEnd end;
    const std::optional<SwapPaths> paths = takeGuarded(g_pending);
    if (!paths) return end;
    end.pending = true;
    const SwapFiles files = systemSwapFiles();
    end.outcome = finishUpdate(*paths, files, systemUpdateLauncher());
    end.text = restartOutcomeText(end.outcome, *paths, files);
    return end;
}

void setPendingRepair(const SwapPaths& paths, std::function<void()> repaired) {
    {
        std::lock_guard<std::mutex> lock(g_pendingMutex);
        // Stored before the thread starts, so repairPendingUpdate() still finds the paths when no
        // thread can be created.
        g_repair = paths;
    }
    try {
        std::thread([repaired = std::move(repaired)] {
            const SwapFiles files = systemSwapFiles();
            for (;;) {
                Sleep(kRepairPauseMs);
                // Held from the check through the rename, so repairPendingUpdate() cannot take the
                // same paths midway; the sleep above runs without it.
                std::lock_guard<std::mutex> lock(g_pendingMutex);
                if (!g_repair) return; // repaired as the program ended
                // Nothing left to put back: the program's end says so.
                if (!files.exists(g_repair->aside)) return;
                // One attempt per round, since the loop itself supplies the pauses; on failure the
                // slot stays filled for the next round.
                if (restoreSetAside(*g_repair, files, 1)) {
                    g_repair.reset();
                    break;
                }
            }
            // The break has released the mutex, so the callback may itself use functions that lock
            // it.
            if (repaired) repaired();
        }).detach();
    } catch (...) {
        // No thread: the program's end tries again.
    }
}

std::string repairPendingUpdate() {
    // Waits for an attempt in progress on the repair thread; if that one succeeded, the slot is
    // empty and there is nothing to say.
    const std::optional<SwapPaths> paths = takeGuarded(g_repair);
    if (!paths) return {};
    const SwapFiles files = systemSwapFiles();
    if (restoreSetAside(*paths, files)) return {};
    return updateIncompleteText(*paths, files, false, false);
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
            // 240 rounds of 250 ms make 60 seconds, after which the file is left in place.
            for (int round = 0; round < 240; ++round) {
                Sleep(250);
                if (removed(path)) return;
            }
        }).detach();
    } catch (...) {
        // No thread: the file stays until the next update.
    }
}

void removeUpdateLeftovers() {
    const std::wstring exe = exePath();
    if (!exe.empty()) removeUpdateLeftoversBeside(exe);
}

void removeUpdateLeftoversBeside(const std::wstring& exePath) {
    const std::string folder = updateFolder(toUtf8(exePath));
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(toWide(folder + "\\update-new*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string name = toUtf8(found.cFileName);
        // The search pattern is wider than the leftover names, so each name is checked again; a
        // file that cannot be deleted is passed over without an error.
        if (isUpdateLeftoverName(name)) DeleteFileW(toWide(folder + "\\" + name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace zel
