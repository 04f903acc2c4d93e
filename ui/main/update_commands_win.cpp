/*
 * Defines checkForUpdate, which returns at once and leaves the frame untouched.
 */
#include "ui/main/update_commands_win.h"

namespace zel {

void checkForUpdate(FrameState&) {}

} // namespace zel
