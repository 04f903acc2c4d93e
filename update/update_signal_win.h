// What passes between the build that ends for an update and the build it
// starts. The old build starts the new one and waits a bounded time for a
// sign that the new one is up: an event only the old build creates, named
// after the signed-in user and the new process's id in the session's own
// namespace, so no other user's session can see or set it and no one can
// have made it beforehand unnoticed. The new build sets it once its first
// window shows. A build put back after the new one failed learns so from
// its environment as it starts.
//
// Depends on nothing but Windows, so that the stand-ins of new builds in the
// tests speak the same protocol.
#pragma once

#include <windows.h>

#include <string>

#include "update/update_files.h"

namespace zel {

// How long the old build waits for the new one's sign.
inline constexpr DWORD kUpdateStartWaitMs = 30000;

// Starts `exe` (the console's environment and working folder, nothing
// inherited) and waits up to `waitMs` for its sign. A program that neither
// signs nor ends in that time is ended, and waited for.
NewBuildStart startBuildAndWaitForSign(const std::wstring& exe, DWORD waitMs);

// Starts the build put back after a failed update; it then says so.
bool startRestoredBuild(const std::wstring& exe);

// The new build, once its first window shows: sets the sign the build that
// started it waits for. False when no build waits (an ordinary start).
bool signalUpdateStarted();

// At start: whether this build was put back and started again after a
// failed update. The note is taken away, so the programs it starts do not
// see it.
bool takeRestoredNote();

} // namespace zel
