// The files of an update beside the executable, and how the verified
// download takes the running executable's place without any command
// interpreter: the running build is renamed aside (Windows lets a running
// program's file be renamed, not overwritten), the download, held open by
// the console since it was created, is renamed into its place, and the
// program is started again once the running build has ended. The build set
// aside goes back under the program's name whenever that name is free or
// holds a build that does not start. Paths are UTF-8 text; the file
// operations are given by the caller, so every step and its undoing is
// decided here.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace zel {

// The running build, renamed aside while the new one takes its place.
inline constexpr std::string_view kUpdateOldName = "update-old.exe";
// The download is written under "update-new-" + 32 hexadecimal digits of a
// random number + ".part", a name nobody can create beforehand.
inline constexpr std::string_view kUpdateTemporaryPrefix = "update-new-";
inline constexpr std::string_view kUpdateTemporarySuffix = ".part";
// The names earlier builds wrote their download under.
inline constexpr std::string_view kUpdateLegacyDownloadName = "update-new.exe";
inline constexpr std::string_view kUpdateLegacyPartialName = "update-new.exe.part";

// kUpdateTemporaryPrefix + the bytes in lower-case hexadecimal + suffix.
std::string updateTemporaryName(const std::array<unsigned char, 16>& random);
// A file name (no folder) a download that never ended leaves behind (the
// console crashed, the power went): the temporary names above and those of
// earlier builds, in any case. Not update-old.exe, which a running build may
// still be.
bool isUpdateLeftoverName(std::string_view name);

// The executable's folder: the path up to, not including, its last
// backslash; "." when it has none.
std::string updateFolder(std::string_view exePath);
// updateFolder(exePath) + "\" + name
std::string updateFilePath(std::string_view exePath, std::string_view name);

struct SwapPaths {
    std::string exe;      // the running executable
    std::string aside;    // update-old.exe beside it
    std::string download; // the held download (for what is said about it)
};
SwapPaths updateSwapPaths(std::string_view exePath, std::string_view downloadPath = {});

// The file system as the swap uses it.
struct SwapFiles {
    // Renames `from` to `to`, replacing a file of that name; false when it
    // could not (the file is held open without delete sharing, no rights,
    // a running program under `to`).
    std::function<bool(const std::string& from, const std::string& to)> move;
    std::function<bool(const std::string& path)> exists;
    // The held download takes the name `to`, replacing what is there; false
    // when it could not.
    std::function<bool(const std::string& to)> placeDownload;
    // A moment between two attempts to put the build set aside back.
    std::function<void()> pause;
};

enum class SwapOutcome {
    Swapped,   // the download holds the executable's name, the running build is aside
    Unchanged, // nothing moved: the running build could not be set aside
    PutBack,   // the download could not take its place: the running build is back
    Broken,    // and the running build could not be put back (it stays as update-old.exe)
};

// How often putting the build set aside back is tried before it is given
// up for now (a virus scanner or a backup may hold a file for a moment).
inline constexpr int kRestoreAttempts = 20;

// Sets the running build aside and places the download under its name. On a
// failure the running build goes back under its name. An executable itself
// named like one of the update's files is refused as Unchanged.
SwapOutcome swapInDownload(const SwapPaths& paths, const SwapFiles& files);

// Puts the build set aside (update-old.exe) back under the program's name,
// replacing whatever is there, up to `attempts` times. True when the
// program's name holds that build; false when it could not be moved, or
// nothing is set aside any more.
bool restoreSetAside(const SwapPaths& paths, const SwapFiles& files,
                     int attempts = kRestoreAttempts);

// How the start of the swapped-in build went.
enum class NewBuildStart {
    NotStarted, // no process (no file under the name, not a program)
    Up,         // it gave the sign that its first window shows
    EndedFirst, // it ended before giving the sign
    NoSign,     // it gave no sign in the time allowed, and was ended
};

struct UpdateLauncher {
    // Starts the program and waits (a bounded time) for its sign.
    std::function<NewBuildStart(const std::string& exe)> startNew;
    // Starts the build put back, telling it that the new one failed.
    std::function<bool(const std::string& exe)> startRestored;
};

enum class RestartOutcome {
    NewBuild,           // the new build is up
    OldBuild,           // it was not: the old build is back under its name and started
    OldBuildNotStarted, // the old build is back under its name but could not be started
    Broken,             // the old build could not be put back (it stays as update-old.exe)
};

// Once the running build has ended: starts the swapped-in build; when it
// does not come up, puts the old build back and starts it.
RestartOutcome finishUpdate(const SwapPaths& paths, const SwapFiles& files,
                            const UpdateLauncher& launcher);

// Where the builds are when an update could not be finished or undone:
// "更新未完成：" and a line for the program's name, the old build and the new
// one. `newBuildPlaced`: the download had taken the program's name (the
// program was started and failed); `retryOnExit`: the console runs on and
// tries again when it ends.
std::string updateIncompleteText(const SwapPaths& paths, const SwapFiles& files,
                                 bool newBuildPlaced, bool retryOnExit);

inline constexpr std::string_view kUpdateIncompleteLead = "更新未完成：";
// The old build is back after the new one did not start.
inline constexpr std::string_view kUpdateRestoredText = "新版本未能启动，已恢复原版本";

// What the ending program says about an update it was to start: nothing
// when the new build is up or the restored build says it itself.
std::string restartOutcomeText(RestartOutcome outcome, const SwapPaths& paths,
                               const SwapFiles& files);

} // namespace zel
