// The swap on Windows: the file operations of update_files.h, the update
// waiting for the program's end, and the removal of the build set aside.
#pragma once

#include "update/update_files.h"

namespace zel {

// Renames with MoveFileExW (replacing, written through), carries a
// protected DACL, starts a program with CreateProcessW (nothing inherited,
// the console's environment and working folder).
SwapFiles systemSwapFiles();

// After a swap: the program is to end, and its last step starts the new
// build. Any thread.
void setPendingUpdate(const SwapPaths& paths);

// The program's last step, after it has released its single-instance
// marker (the new build must be able to take it): starts the swapped-in
// build, or the old one again when that cannot start. Nothing when no swap
// is pending.
RestartOutcome startPendingUpdate();

// The program's first step: removes update-old.exe beside the executable,
// left by the update that started this build. While the old build is still
// ending its file cannot be removed; then it is tried again on a thread of its
// own every quarter of a second for up to a minute. Nothing when there is no
// such file.
void removeSetAsideBuild();
// The same beside a given executable path (tests).
void removeSetAsideBuildBeside(const std::wstring& exePath);

} // namespace zel
