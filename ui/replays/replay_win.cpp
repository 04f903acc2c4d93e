/*
 * Plays and deletes live recordings for a list row, leaving the network work to background
 * workers. Playing derives a cache path from the row and opens a usable copy at once; otherwise it
 * claims the path in g_downloading and starts a worker. The worker fetches and writes the file,
 * gives up the claim and posts either the path or an error text, which the two handlers near the
 * end show in the window. Deleting passes a host check, a menu and a confirmation, in that order,
 * before its worker sends the request.
 */
#include "ui/replays/replay_win.h"

#include "core/json.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "net/api.h"
#include "ui/access_rules.h"
#include "ui/background_win.h"
#include "ui/post_win.h"
#include "ui/replays/replay_rules.h"

#include <shellapi.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <type_traits>

namespace zel {

namespace {

std::atomic<ReplayOpener> g_opener{nullptr};
// The largest size_t means no limit. playReplay copies the value into the capture, so a change
// does not affect a download that has already started.
std::atomic<std::size_t> g_writeLimit{static_cast<std::size_t>(-1)};

// Cache files being downloaded right now: a second play of the same replay
// waits for the first download instead of writing the same file again.
std::mutex g_downloadingLock;
std::set<std::wstring> g_downloading;

// Checks and claims the path under one lock, so two callers cannot both get true for it. After
// true, endDownload must follow on each way out, or later plays of that path return without doing
// anything.
bool beginDownload(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(g_downloadingLock);
    return g_downloading.insert(path).second;
}

void endDownload(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(g_downloadingLock);
    g_downloading.erase(path);
}

void shellOpen(HWND owner, const std::wstring& path) {
    ShellExecuteW(owner, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void openReplayFile(HWND owner, const std::wstring& path) {
    // Loaded once, so the null test and the call use the same pointer even if the opener is
    // replaced in between.
    ReplayOpener opener = g_opener.load();
    (opener ? opener : shellOpen)(owner, path);
}

void warn(HWND owner, std::string_view text) {
    MessageBoxW(owner, toWide(text).c_str(), toWide(kReplayCaption).c_str(),
                MB_OK | MB_ICONWARNING);
}

// The user's temporary folder, ending with a separator; "" when unknown.
std::wstring tempFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    // On success n is the length without the terminator. When the buffer is too small it is the
    // size needed, so a value above MAX_PATH means the buffer holds no path.
    if (n == 0 || n > MAX_PATH) return {};
    return std::wstring(buffer, n);
}

// False for a missing file or a folder, which sends playReplay on to the download; otherwise the
// size alone decides.
bool usableCachedCopy(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. High 1 and low 5 give 4294967301.
    const std::uint64_t size =
        (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return replayCachedCopyUsable(size);
}

// Owns copies of what the worker needs, so the download does not depend on the row after
// playReplay returns.
struct DownloadCapture {
    std::wstring path;       // cache file
    std::string requestPath; // "/live/file?file=…"
    bool admin = false;
    std::size_t writeLimit = static_cast<std::size_t>(-1);
};

void postFailure(HWND window, std::string_view text) {
    post<MsgReplayFailed>(window, 0, toWide(text));
}

void downloadWorker(HWND window, DownloadCapture& c) {
    const HttpResult r = c.admin ? adminGetResult(c.requestPath) : userGetResult(c.requestPath);
    if (!replayDownloadUsable(r)) {
        endDownload(c.path);
        postFailure(window, kReplayNetworkErrorText);
        return;
    }
    // Written beside the cache file and renamed into place once complete, so
    // that a failed write never leaves a partial copy a later play would trust.
    const bool written = writeFileReplacing(toUtf8(c.path), r.body, c.writeLimit);
    // Given up only after the write has ended, so no second download writes the same file
    // meanwhile, and before either message is posted, so a retry prompted by the warning can claim
    // the path again.
    endDownload(c.path);
    if (!written) {
        postFailure(window, kReplayWriteErrorText);
        return;
    }
    post<MsgOpenDownloaded>(window, 0, c.path);
}

struct DeleteCapture {
    std::string body;
    bool admin = false;
};

void deleteWorker(HWND window, DeleteCapture& c) {
    const std::string path(kReplayDeletePath);
    const std::string reply = c.admin ? adminPost(path, c.body) : apiPost(path, c.body);
    ActionResult result;
    result.error = jsonString(reply, "error");
    // Worked out before the result is moved into the message, since the error text may be gone
    // from it afterwards.
    const WPARAM failed = result.error.empty() ? 0 : 1;
    post<MsgLiveDone>(window, failed, std::move(result));
}

struct MenuDeleter {
    void operator()(HMENU menu) const {
        if (menu) DestroyMenu(menu);
    }
};
using UniqueMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter>;

// The one-item menu at the cursor, or at `at` with the command's access
// letter; true when "删除" was chosen.
bool deleteChosenFromMenu(HWND frame, const POINT* at) {
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return false;
    const std::wstring label = toWide(kReplayDeleteMenuText);
    AppendMenuW(menu.get(), MF_STRING, kReplayDeleteCommand,
                (at ? labelWithAccessKey(label) : label).c_str());
    POINT pt{};
    if (at)
        pt = *at;
    else
        GetCursorPos(&pt);
    // The menu closes properly only while its owner is the foreground window.
    SetForegroundWindow(frame);
    // TPM_RETURNCMD makes the call return the chosen command's id, or 0 when the menu is
    // dismissed, and TPM_NONOTIFY keeps the menu from sending notifications to the frame. The
    // return value is therefore the only way the choice arrives.
    const int chosen = static_cast<int>(TrackPopupMenu(
        menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, pt.x, pt.y, 0, frame, nullptr));
    // The customary partner of SetForegroundWindow above: an empty message makes the owner's queue
    // turn over, so that the menu is dismissed properly.
    PostMessageW(frame, WM_NULL, 0, 0);
    return chosen == kReplayDeleteCommand;
}

} // namespace

// Takes the same steps as playReplay but neither creates the folder nor looks for the file. Both
// must derive the path alike, or this would name a different file from the one played.
std::wstring replayCacheFileOf(const ListRow& row) {
    const ReplayMedia media = replayMediaOfTag(row.tag);
    const std::string extension = replayExtension(media.file, media.mime);
    if (extension.empty()) return {};
    const std::wstring temp = tempFolder();
    if (temp.empty()) return {};
    return replayCachePath(temp, row.key, extension);
}

void playReplay(HWND frame, const ListRow& row, bool admin) {
    const ReplayMedia media = replayMediaOfTag(row.tag);
    const std::string extension = replayExtension(media.file, media.mime);
    if (extension.empty()) {
        warn(frame, kReplayUnsupportedText);
        return;
    }
    const std::wstring temp = tempFolder();
    if (temp.empty()) {
        warn(frame, kReplayWriteErrorText);
        return;
    }
    // Creates only the last folder of the path.
    CreateDirectoryW(replayCacheFolder(temp).c_str(), nullptr); // an existing folder is fine
    // An id that is not a plain file name names nothing to play.
    const std::wstring path = replayCachePath(temp, row.key, extension);
    if (path.empty()) return;
    if (usableCachedCopy(path)) {
        openReplayFile(frame, path);
        return;
    }
    if (!beginDownload(path)) return; // already on its way; it opens when done

    DownloadCapture capture{path, replayDownloadPath(media.file), admin, g_writeLimit.load()};
    // If no worker starts, nothing else would release the claim, so it is released here. The
    // capture has been moved from by then, which is why the local path is used.
    if (!runBackground(frame, std::move(capture), downloadWorker)) {
        endDownload(path);
        warn(frame, kReplayNetworkErrorText);
    }
}

// The menu and the message box run their own message loops, so other messages are handled while
// they are open. The row is read again after each of them and must stay alive until this returns.
void deleteReplay(HWND frame, const ListRow& row, bool admin, const POINT* at) {
    if (!replayDeleteAllowed(row.tag, sessionSnapshot().name, admin)) {
        warn(frame, kReplayNotHostText);
        return;
    }
    if (!deleteChosenFromMenu(frame, at)) return;
    const std::wstring question = toWide(replayDeleteQuestion(row));
    if (MessageBoxW(frame, question.c_str(), toWide(kReplayCaption).c_str(),
                    MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    runBackground(frame, DeleteCapture{replayDeleteBody(row.key), admin}, deleteWorker);
}

void onReplayDownloaded(HWND frame, const std::wstring& path) {
    openReplayFile(frame, path);
}

void onReplayFailed(HWND frame, const std::wstring& text) {
    MessageBoxW(frame, text.c_str(), toWide(kReplayCaption).c_str(), MB_OK | MB_ICONWARNING);
}

void setReplayOpener(ReplayOpener opener) {
    g_opener.store(opener);
}

void setReplayWriteLimit(std::size_t bytes) {
    g_writeLimit.store(bytes);
}

} // namespace zel
