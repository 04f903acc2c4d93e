/*
 * Exchanges the running executable for a downloaded one by renaming, and tries to undo the
 * exchange when a later step fails. swapInDownload moves the old build aside, the download in and
 * the rights across; after it reports Swapped, startSwappedBuild launches the result or falls back
 * to the old build. The file work itself is left to the SwapFiles callbacks.
 */
#include "update/update_files.h"

namespace zel {

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

std::string_view fileName(std::string_view path) {
    std::size_t slash = path.rfind('\\');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The download and the running build back under their own names.
bool swapBack(const SwapPaths& p, const SwapFiles& files) {
    // The download must leave the name first, since the old build returns to that same name; if it
    // cannot, the second move is not tried.
    const bool downloadBack = files.move(p.exe, p.download);
    return downloadBack && files.move(p.aside, p.exe);
}

} // namespace

std::string updateFolder(std::string_view exePath) {
    std::size_t slash = exePath.rfind('\\');
    if (slash == std::string_view::npos) return ".";
    return std::string(exePath.substr(0, slash));
}

std::string updateFilePath(std::string_view exePath, std::string_view name) {
    std::string path = updateFolder(exePath);
    path += '\\';
    path += name;
    return path;
}

SwapPaths updateSwapPaths(std::string_view exePath) {
    return {std::string(exePath), updateFilePath(exePath, kUpdateDownloadName),
            updateFilePath(exePath, kUpdateOldName)};
}

SwapOutcome swapInDownload(const SwapPaths& p, const SwapFiles& files) {
    // A program running under one of the working names would collide with the files being moved,
    // so nothing is touched.
    const std::string_view name = fileName(p.exe);
    if (name.empty() || sameNameIgnoringCase(name, kUpdateDownloadName) ||
        sameNameIgnoringCase(name, kUpdateOldName) ||
        sameNameIgnoringCase(name, kUpdatePartialName))
        return SwapOutcome::Unchanged;
    if (!files.move(p.exe, p.aside)) return SwapOutcome::Unchanged;
    if (!files.move(p.download, p.exe))
        return files.move(p.aside, p.exe) ? SwapOutcome::PutBack : SwapOutcome::Broken;
    // Rights the old file had of its own (a per-computer installation lets
    // only administrators change the program) go with the name.
    if (!files.carryRights(p.aside, p.exe))
        return swapBack(p, files) ? SwapOutcome::PutBack : SwapOutcome::Broken;
    return SwapOutcome::Swapped;
}

RestartOutcome startSwappedBuild(const SwapPaths& p, const SwapFiles& files) {
    if (files.start(p.exe)) return RestartOutcome::NewBuild;
    // The old build is started only once both moves back succeeded; otherwise p.exe may still be
    // the build that failed to start.
    if (swapBack(p, files) && files.start(p.exe)) return RestartOutcome::OldBuild;
    return RestartOutcome::Nothing;
}

} // namespace zel
