/*
 * Names the files an update uses beside the program and orders the steps that exchange the
 * program's file and bring the old one back. swapInDownload moves the running build aside and
 * places the download under its name; finishUpdate then starts the new build, and both fall back
 * on restoreSetAside when their step fails. Moving, placing, pausing and starting are done by the
 * callbacks in SwapFiles and UpdateLauncher. The text functions look at which files exist at that
 * moment to tell the user what is left.
 */
#include "update/update_files.h"

namespace zel {

namespace {

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through and have to
// match exactly.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool isHexDigit(char c) {
    c = lowerAscii(c);
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

constexpr std::size_t kRandomDigits = 32;

bool isTemporaryName(std::string_view name) {
    const std::size_t lead = kUpdateTemporaryPrefix.size();
    const std::size_t tail = kUpdateTemporarySuffix.size();
    // The exact length is checked first, which keeps the substr calls below within the name.
    if (name.size() != lead + kRandomDigits + tail) return false;
    if (!sameNameIgnoringCase(name.substr(0, lead), kUpdateTemporaryPrefix) ||
        !sameNameIgnoringCase(name.substr(lead + kRandomDigits), kUpdateTemporarySuffix))
        return false;
    for (char c : name.substr(lead, kRandomDigits))
        if (!isHexDigit(c)) return false;
    return true;
}

// A path without a backslash is its own name; one that ends in a backslash gives an empty name,
// which swapInDownload refuses.
std::string_view fileName(std::string_view path) {
    std::size_t slash = path.rfind('\\');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

// Two digits per byte, high half first, so 0x3F gives "3f" and 16 bytes give the 32 digits
// isTemporaryName looks for.
std::string updateTemporaryName(const std::array<unsigned char, 16>& random) {
    static const char digits[] = "0123456789abcdef";
    std::string name(kUpdateTemporaryPrefix);
    for (unsigned char b : random) {
        name += digits[b >> 4];
        name += digits[b & 0x0F];
    }
    name += kUpdateTemporarySuffix;
    return name;
}

bool isUpdateLeftoverName(std::string_view name) {
    return sameNameIgnoringCase(name, kUpdateLegacyDownloadName) ||
           sameNameIgnoringCase(name, kUpdateLegacyPartialName) || isTemporaryName(name);
}

std::string updateFolder(std::string_view exePath) {
    // The backslash is dropped here and put back by updateFilePath: "C:\zel.exe" gives "C:", then
    // "C:\" and the name. A bare file name gives ".", the current folder.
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

SwapPaths updateSwapPaths(std::string_view exePath, std::string_view downloadPath) {
    return {std::string(exePath), updateFilePath(exePath, kUpdateOldName),
            std::string(downloadPath)};
}

SwapOutcome swapInDownload(const SwapPaths& p, const SwapFiles& files) {
    const std::string_view name = fileName(p.exe);
    // A program already running under the set-aside name would be moved onto itself, and one under
    // a download's name would pass for a leftover.
    if (name.empty() || sameNameIgnoringCase(name, kUpdateOldName) || isUpdateLeftoverName(name))
        return SwapOutcome::Unchanged;
    // The running build must leave its name before the download can take it. If this move fails
    // nothing has changed, hence Unchanged.
    if (!files.move(p.exe, p.aside)) return SwapOutcome::Unchanged;
    if (files.placeDownload(p.exe)) return SwapOutcome::Swapped;
    // The name may be free, or hold something that is not the program: the
    // running build goes back either way.
    return restoreSetAside(p, files) ? SwapOutcome::PutBack : SwapOutcome::Broken;
}

// Pauses come between tries, not before the first: three attempts make at most two pauses. With
// zero attempts it returns false without touching a file.
bool restoreSetAside(const SwapPaths& p, const SwapFiles& files, int attempts) {
    for (int i = 0; i < attempts; ++i) {
        if (i > 0 && files.pause) files.pause();
        // Nothing set aside (anymore): the build that ran is gone.
        if (!files.exists(p.aside)) return false;
        if (files.move(p.aside, p.exe)) return true;
    }
    return false;
}

// Meant to follow a swap that returned Swapped, since going back needs the old build at p.aside.
// OldBuildNotStarted means the old file is back under its name but could not be started.
RestartOutcome finishUpdate(const SwapPaths& p, const SwapFiles& files,
                            const UpdateLauncher& launcher) {
    // A new build that vanished (a virus scanner took it), is no program,
    // dies at once or never shows its window: the old one goes back.
    if (launcher.startNew(p.exe) == NewBuildStart::Up) return RestartOutcome::NewBuild;
    if (!restoreSetAside(p, files)) return RestartOutcome::Broken;
    return launcher.startRestored(p.exe) ? RestartOutcome::OldBuild
                                         : RestartOutcome::OldBuildNotStarted;
}

// Builds the message from what is on disk now. With no new build placed, the program missing, the
// old build still aside and no retry, it says the program is absent, gives the aside path, calls
// the new version deleted and asks for a rename by hand.
std::string updateIncompleteText(const SwapPaths& p, const SwapFiles& files, bool newBuildPlaced,
                                 bool retryOnExit) {
    const bool exeThere = files.exists(p.exe);
    const bool asideThere = files.exists(p.aside);
    std::string text(kUpdateIncompleteLead);
    text += "主控程序 " + p.exe;
    if (!exeThere)
        text += " 现在不存在";
    else if (newBuildPlaced)
        text += " 现在是未能启动的新版本";
    else
        text += " 现在被另一个文件占用";
    text += "\n原版本：";
    text += asideThere ? p.aside : std::string("找不到了");
    text += "\n新版本：";
    // The new build counts as present only if it was placed and something still stands at the
    // program's path.
    text += newBuildPlaced && exeThere ? p.exe : std::string("已删除");
    text += "\n";
    // A coming retry takes precedence over both manual instructions, so the user is not asked to
    // rename a file the program will move itself.
    if (retryOnExit)
        text += "主控台退出时会再次尝试恢复原版本。";
    else if (asideThere)
        text += "请把 " + p.aside + " 改名为 " + std::string(fileName(p.exe)) + " 后再启动主控台。";
    else
        text += "请重新安装主控台。";
    return text;
}

std::string restartOutcomeText(RestartOutcome outcome, const SwapPaths& p, const SwapFiles& files) {
    switch (outcome) {
    case RestartOutcome::NewBuild:
    case RestartOutcome::OldBuild: // the restored build says so as it starts
        return {};
    case RestartOutcome::OldBuildNotStarted:
        return std::string(kUpdateRestoredText);
    case RestartOutcome::Broken:
        // Broken comes from finishUpdate, after the new build was placed and the attempts to
        // restore are over: hence true for placed and false for a retry.
        return updateIncompleteText(p, files, true, false);
    }
    return {};
}

} // namespace zel
