// What an administrator's record command does: the question asked first (if
// any), the record dialog that comes before the request (if any), the request
// path and body, and the message its result is posted with.
//
// The commands come from the list panel's menus and presses (rowAction and
// menuCommand); each works on the copy of the row taken when the menu
// opened. The window asks the question, runs the dialog, and starts one
// background adminPost of `path` with the body; the worker posts the
// "error" text of the answer as an ActionResult with `doneMessage`.
#pragma once

#include <optional>
#include <string>

#include "ui/admin/admin_records.h"
#include "ui/list_row.h"
#include "ui/row_command.h"
#include "ui/row_tags.h"

namespace zel {

enum class ConfirmIcon { Warning, Question };

// A message box with Yes and No; only Yes goes on.
struct AdminConfirm {
    std::string text; // UTF-8: prefix + the row's line1 as displayed + suffix
    std::string caption;
    ConfirmIcon icon = ConfirmIcon::Warning;
};

enum class RecordDialog { None, Student, Canteen, Compute };

struct AdminCommandPlan {
    std::optional<AdminConfirm> confirm;
    RecordDialog dialog = RecordDialog::None;
    bool editMode = false; // the dialog opens in edit mode with the record below
    StudentRecord student; // the initial record of an edit dialog
    CanteenRecord canteen;
    ComputeRecord compute;
    std::string path; // POST path
    // Without a dialog the body to send. With one it is empty: the body is
    // studentRecordBody, canteenRecordBody or computeRecordBody of the record
    // the dialog returns when confirmed; a cancelled dialog sends nothing.
    std::string body;
    unsigned doneMessage = 0; // MsgRosterDone::id or MsgOnlineDone::id
};

// The plan of an administrator's record command on a row (the header
// commands NewStudent, NewCanteen and NewCompute ignore the row). Nothing for
// any other command: opening a device's remote desktop, the version check
// and the commands of other sections are not record commands.
std::optional<AdminCommandPlan> adminCommandPlan(RowCommand command, const ListRow& row);

// Bodies of the commands without a dialog.
std::string sidBody(std::string_view sid);                                    // {"sid"}
std::string categoryBanBody(std::string_view category, std::string_view sid); // {"category","sid"}
std::string deviceBanBody(std::string_view name);              // {"category":"device","name"}
std::string nodeStateBody(std::string_view id, bool disabled); // {"id","disabled":bool}
std::string deviceKickBody(std::string_view deviceId);         // {"deviceId"}

} // namespace zel
