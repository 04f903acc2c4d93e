// The swap on Windows: the file operations of update_files.h, the update
// waiting for the program's end, the repair of a swap that could not be
// undone at once, and the files an update leaves for the next start.
#pragma once

#include <functional>
#include <string>

#include "update/held_download_win.h"
#include "update/update_files.h"

namespace zel {

// Renames with MoveFileExW (replacing, written through), places `download`
// through its handle, pauses a quarter of a second between attempts.
SwapFiles systemSwapFiles(HeldDownload& download);
// The same without a download to place.
SwapFiles systemSwapFiles();
// Starts the new build and waits for its sign (update_signal_win.h).
UpdateLauncher systemUpdateLauncher();

// After a swap: the program is to end, and its last step starts the new
// build. Any thread.
void setPendingUpdate(const SwapPaths& paths);

struct PendingUpdateEnd {
    bool pending = false; // a swap was waiting to be started
    RestartOutcome outcome = RestartOutcome::NewBuild;
    std::string text; // what to say, "" for nothing
};
// The program's last step, after it has released its single-instance
// marker (the new build must be able to take it): starts the swapped-in
// build and waits for it to come up; when it does not, the old build goes
// back under the program's name and is started again.
PendingUpdateEnd startPendingUpdate();

// A swap whose undoing failed: the running build is aside, the program's
// name is not its. The console keeps trying, every few seconds on a thread
// of its own (`repaired` runs there once it has worked), and again as it
// ends. Any thread.
void setPendingRepair(const SwapPaths& paths, std::function<void()> repaired = {});
// Tries to put the build set aside back (several times); "" when it is back
// or nothing was to be repaired, else "更新未完成：" and where the builds are.
std::string repairPendingUpdate();

// The first window of a build started by an update shows: it no longer
// needs the build set aside. Removes update-old.exe beside the executable.
// While the old build is still ending its file cannot be removed; then it is
// tried again on a thread of its own every quarter of a second for up to a
// minute. Nothing when there is no such file.
void removeSetAsideBuild();
// The same beside a given executable path (tests).
void removeSetAsideBuildBeside(const std::wstring& exePath);

// The program's first step: removes downloads that a console which ended
// mid-download (a crash, the power) left beside the executable. A download
// under way in another console is held open and stays.
void removeUpdateLeftovers();
void removeUpdateLeftoversBeside(const std::wstring& exePath);

} // namespace zel
