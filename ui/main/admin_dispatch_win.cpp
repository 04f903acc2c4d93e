/*
 * Answers every row command with false and leaves the frame untouched.
 */
#include "ui/main/admin_dispatch_win.h"

namespace zel {

bool runAdminCommand(FrameState&, const RowAction&, RowCommand) {
    return false;
}

} // namespace zel
