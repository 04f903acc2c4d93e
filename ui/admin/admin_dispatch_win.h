// The administrator's row commands in the main window: record dialogs,
// confirmations and the record actions, with their results.
#pragma once

#include "ui/frame/frame_state_win.h"
#include "ui/row_actions.h"

namespace zel {

// Carries out an administration command of a row (or of the roster's header
// button); false when `command` is not one of them.
bool runAdminCommand(FrameState& f, const RowAction& action, RowCommand command);

} // namespace zel
