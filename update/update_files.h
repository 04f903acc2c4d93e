// The files of an update beside the executable, and how the verified
// download takes the running executable's place without any command
// interpreter: the running build is renamed aside (Windows lets a running
// program's file be renamed, not overwritten), the download is renamed into
// its place, and the program is started again once the running build has
// ended; the build started removes the one set aside. Paths are UTF-8 text;
// the file operations are given by the caller, so every step and its undoing
// is decided here.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zel {

inline constexpr std::string_view kUpdateDownloadName = "update-new.exe";
// The running build, renamed aside while the new one takes its place.
inline constexpr std::string_view kUpdateOldName = "update-old.exe";
// The download is written under this name and renamed to update-new.exe
// only once it is whole.
inline constexpr std::string_view kUpdatePartialName = "update-new.exe.part";

// The executable's folder: the path up to, not including, its last
// backslash; "." when it has none.
std::string updateFolder(std::string_view exePath);
// updateFolder(exePath) + "\" + name
std::string updateFilePath(std::string_view exePath, std::string_view name);

struct SwapPaths {
    std::string exe;      // the running executable
    std::string download; // update-new.exe beside it
    std::string aside;    // update-old.exe beside it
};
SwapPaths updateSwapPaths(std::string_view exePath);

// The file system as the swap uses it.
struct SwapFiles {
    // Renames `from` to `to`, replacing a file of that name; false when it
    // could not (the file is held open without delete sharing, no rights).
    std::function<bool(const std::string& from, const std::string& to)> move;
    // Gives `to` the access rights that `from` holds of its own (rights set
    // on the file rather than inherited from the folder); true when there
    // are none to carry or they were carried.
    std::function<bool(const std::string& from, const std::string& to)> carryRights;
    // Starts the program; false when it could not be started.
    std::function<bool(const std::string& exe)> start;
};

enum class SwapOutcome {
    Swapped,   // the download holds the executable's name, the running build is aside
    Unchanged, // nothing moved: the running build could not be set aside
    PutBack,   // the download could not take its place: both are back under their names
    Broken,    // and the running build could not be put back (it stays as update-old.exe)
};

// Sets the running build aside and moves the download into its place, with
// the rights the running build's file had. On a failure every step done is
// undone, so the download stays update-new.exe and the executable stays the
// running build. An executable itself named like one of the update's files
// is refused as Unchanged.
SwapOutcome swapInDownload(const SwapPaths& paths, const SwapFiles& files);

enum class RestartOutcome {
    NewBuild, // the new build was started
    OldBuild, // it could not be: the files went back and the old build was started again
    Nothing,  // neither could be started
};

// Once the running build has ended: starts the swapped-in build. When it
// cannot be started, the new build goes back to update-new.exe, the old one
// back to the executable's name, and that is started again.
RestartOutcome startSwappedBuild(const SwapPaths& paths, const SwapFiles& files);

} // namespace zel
