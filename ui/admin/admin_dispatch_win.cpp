#include "ui/admin/admin_dispatch_win.h"

#include "core/json.h"
#include "core/text.h"
#include "net/api.h"
#include "ui/admin/admin_actions.h"
#include "ui/admin/record_dialog_win.h"
#include "ui/background_win.h"
#include "ui/post_win.h"

#include <optional>
#include <string>

namespace zel {

namespace {

struct AdminRequest {
    std::string path;
    std::string body;
    bool online = false; // the result goes as MsgOnlineDone, else MsgRosterDone
};

// One adminPost; its "error" comes back as the action's result (failed
// exactly when that text is not empty).
void launchAdminRequest(HWND frame, AdminRequest request) {
    runBackground(frame, std::move(request), [](HWND w, const AdminRequest& r) {
        ActionResult result;
        result.error = jsonString(adminPost(r.path, r.body), "error");
        const WPARAM failed = result.error.empty() ? 0 : 1;
        if (r.online)
            post<MsgOnlineDone>(w, failed, std::move(result));
        else
            post<MsgRosterDone>(w, failed, std::move(result));
    });
}

// Yes or No; false also when the frame ended while the box was open.
bool confirm(FrameState& f, const AdminConfirm& c) {
    FrameState* live = &f;
    const UINT icon = c.icon == ConfirmIcon::Question ? MB_ICONQUESTION : MB_ICONWARNING;
    const int answer = frameMessageBox(live, toWide(c.text), toWide(c.caption), MB_YESNO | icon);
    return live && answer == IDYES;
}

// The plan's body, or that of the record its dialog returns; nothing when
// the dialog was not confirmed.
std::optional<std::string> bodyToSend(HWND frame, const AdminCommandPlan& plan) {
    switch (plan.dialog) {
    case RecordDialog::Student: {
        const auto initial = plan.editMode ? std::optional(plan.student) : std::nullopt;
        if (auto r = runStudentDialog(frame, plan.editMode, initial)) return studentRecordBody(*r);
        break;
    }
    case RecordDialog::Canteen: {
        const auto initial = plan.editMode ? std::optional(plan.canteen) : std::nullopt;
        if (auto r = runCanteenDialog(frame, plan.editMode, initial)) return canteenRecordBody(*r);
        break;
    }
    case RecordDialog::Compute: {
        const auto initial = plan.editMode ? std::optional(plan.compute) : std::nullopt;
        if (auto r = runComputeDialog(frame, plan.editMode, initial)) return computeRecordBody(*r);
        break;
    }
    case RecordDialog::None:
        return plan.body;
    }
    return std::nullopt;
}

} // namespace

bool runAdminCommand(FrameState& f, const RowAction& action, RowCommand command) {
    // The plan is made from the copy of the row taken when the press came.
    const std::optional<AdminCommandPlan> plan = adminCommandPlan(command, action.row);
    if (!plan) return false;
    const HWND frame = f.frame;
    if (plan->confirm && !confirm(f, *plan->confirm)) return true;
    FrameWatch watch(f);
    const std::optional<std::string> body = bodyToSend(frame, *plan);
    // A dialog cancelled or closed sends nothing; neither does one whose frame
    // ended while it was open.
    if (!body || !watch.frame()) return true;
    launchAdminRequest(frame, {plan->path, *body, plan->doneMessage == MsgOnlineDone::id});
    return true;
}

} // namespace zel
