#include "ui/admin/admin_dispatch_win.h"

#include "core/json.h"
#include "core/text.h"
#include "net/api.h"
#include "ui/admin/admin_actions.h"
#include "ui/admin/record_dialog_win.h"
#include "ui/background_win.h"
#include "ui/command_answer.h"
#include "ui/post_win.h"

#include <functional>
#include <optional>
#include <string>

namespace zel {

namespace {

struct AdminRequest {
    std::string path;
    std::string body;
    bool online = false;         // the result goes as MsgOnlineDone, else MsgRosterDone
    std::function<void()> again; // after a failure: the dialog once more, as typed
};

// One adminPost; the answer comes back as the action's result (failed
// unless the server confirmed it).
void launchAdminRequest(HWND frame, AdminRequest request) {
    runBackground(frame, std::move(request), [](HWND w, const AdminRequest& r) {
        const CommandAnswer answer = readCommandAnswer(adminPostResult(r.path, r.body));
        ActionResult result = actionResultOf(answer, r.again);
        const WPARAM failed = answer.done ? 0 : 1;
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

// The plan's body, or that of the record its dialog returns (which the plan
// then holds, so that the dialog can come back with it); nothing when the
// dialog was not confirmed. A dialog opens with the plan's record: the row's
// in edit mode, the one typed before when it comes back, else empty fields.
std::optional<std::string> bodyToSend(HWND frame, AdminCommandPlan& plan) {
    switch (plan.dialog) {
    case RecordDialog::Student:
        if (auto r = runStudentDialog(frame, plan.editMode, plan.student)) {
            plan.student = *r;
            return studentRecordBody(*r);
        }
        break;
    case RecordDialog::Canteen:
        if (auto r = runCanteenDialog(frame, plan.editMode, plan.canteen)) {
            plan.canteen = *r;
            return canteenRecordBody(*r);
        }
        break;
    case RecordDialog::Compute:
        if (auto r = runComputeDialog(frame, plan.editMode, plan.compute)) {
            plan.compute = *r;
            return computeRecordBody(*r);
        }
        break;
    case RecordDialog::None:
        return plan.body;
    }
    return std::nullopt;
}

// The dialog (if any), then the request.
void runPlan(FrameState& f, AdminCommandPlan plan) {
    const HWND frame = f.frame;
    FrameWatch watch(f);
    const std::optional<std::string> body = bodyToSend(frame, plan);
    // A dialog cancelled or closed sends nothing; neither does one whose frame
    // ended while it was open.
    if (!body || !watch.frame()) return;
    AdminRequest request{plan.path, *body, plan.doneMessage == MsgOnlineDone::id, {}};
    if (plan.dialog != RecordDialog::None) {
        // A failure brings the dialog back with what was typed: nothing typed is lost.
        request.again = [frame, plan] {
            if (FrameState* live = frameStateOf(frame)) runPlan(*live, plan);
        };
    }
    launchAdminRequest(frame, std::move(request));
}

} // namespace

bool runAdminCommand(FrameState& f, const RowAction& action, RowCommand command) {
    // The plan is made from the copy of the row taken when the press came.
    const std::optional<AdminCommandPlan> plan = adminCommandPlan(command, action.row);
    if (!plan) return false;
    if (plan->confirm && !confirm(f, *plan->confirm)) return true;
    runPlan(f, *plan);
    return true;
}

} // namespace zel
