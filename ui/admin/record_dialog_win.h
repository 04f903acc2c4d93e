// The three record dialogs of the roster: a student (ZelRosterDlg), a canteen
// window (ZelCanteenDlg) and a compute machine (ZelComputeDlg). Each opens in
// add mode (empty fields) or edit mode (filled from a record, the first field
// locked), checks what was typed when OK is pressed and keeps the dialog
// open with a warning until it is accepted. Modal: the owner is disabled
// exactly while the dialog is open. The dialogs never talk to the server.
//
// Controls (ids and layout from recordDialogSpec): label n has id 500 + n and
// field n id 101 + n; OK and cancel are 108 and 109 in the student dialog, 105
// and 106 in the others.
#pragma once

#include <windows.h>

#include <optional>

#include "ui/admin/admin_records.h"

namespace zel {

// Each returns the record as typed when OK accepted it, nothing when the
// dialog was cancelled, closed with its close box or ended by a quit message
// (which is posted again for the caller's loop). In edit mode the record
// keeps the initial identifier. Without an initial record every field starts
// empty.
std::optional<StudentRecord> runStudentDialog(HWND owner, bool editMode,
                                              const std::optional<StudentRecord>& initial);
std::optional<CanteenRecord> runCanteenDialog(HWND owner, bool editMode,
                                              const std::optional<CanteenRecord>& initial);
std::optional<ComputeRecord> runComputeDialog(HWND owner, bool editMode,
                                              const std::optional<ComputeRecord>& initial);

} // namespace zel
