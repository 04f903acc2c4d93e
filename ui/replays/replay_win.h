// Live replays on Windows: playing a recording from the cache folder
// "zel-live" in the user's temporary folder (downloading it first when it is
// not there) and deleting one on the server. Called from the main window's
// row actions; the results come back to the window given as
// MsgOpenDownloaded, MsgReplayFailed and MsgLiveDone.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "ui/list_row.h"

namespace zel {

// Plays the replay of a "live" row: opens the cached copy at once, or
// downloads it in the background. An unsupported format is refused with a
// warning; an id that cannot be a file name is ignored.
void playReplay(HWND frame, const ListRow& row, bool admin);

// Deletes the replay of a "live" row after the host check (users only), the
// menu and the confirmation. The menu opens at the cursor, or at `at`
// (screen coordinates) when the keyboard opened it: then its command shows
// its access letter, as every row menu does. The worker posts MsgLiveDone
// with an ActionResult to `frame`.
void deleteReplay(HWND frame, const ListRow& row, bool admin, const POINT* at = nullptr);

// Handlers of the download's results.
void onReplayDownloaded(HWND frame, const std::wstring& path); // opens the file
void onReplayFailed(HWND frame, const std::wstring& text);     // warning box "直播回放"

// The cached file a row plays from; "" when the format is not supported or
// the id cannot be a file name.
std::wstring replayCacheFileOf(const ListRow& row);

// How a downloaded or cached file is handed to the system: by default the
// shell's "open" in a normal window. Tests put their own function here
// (nullptr restores the default).
using ReplayOpener = void (*)(HWND owner, const std::wstring& path);
void setReplayOpener(ReplayOpener opener);

// Tests: make the next downloads fail after writing this many bytes, as a
// full disk would (SIZE_MAX, the default, writes everything).
void setReplayWriteLimit(std::size_t bytes);

} // namespace zel
