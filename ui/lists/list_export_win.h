// Saving what a list shows as a CSV file (ui/lists/csv_export.h): the
// system's save dialog proposes "<title>-<date>.csv"; the file is written to
// a new file in the chosen folder first and put in place only once it is
// whole, so a failed write leaves nothing half-written (and an older file of
// that name as it was). A failure says "导出失败：" and why.
#pragma once

#include <windows.h>

#include <string>

namespace zel {

// The reason a failed write gives after "导出失败：".
std::wstring exportFailureReason(DWORD error);

// Asks where to save `document` (owned by `owner`, proposing `title` and
// today's date) and saves it there (replaceFileWhole, core/settings_store.h);
// false when the dialog was cancelled or the write failed (the failure is
// shown in a message box).
bool saveListExport(HWND owner, const std::wstring& title, const std::string& document);

} // namespace zel
