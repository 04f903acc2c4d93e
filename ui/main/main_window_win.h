// The main window (class ZelWallMain): navigation, header, content area,
// tray icon, watchdog. The shell's operations are in ui/main/shell_win.h,
// the frame's state and what the features do to it in ui/frame/frame_state_win.h.
#pragma once

#include "ui/frame/shell_parts_win.h"
#include "ui/main/shell_win.h"

namespace zel {

// Creates the frame for the Session in use, with the views and start-up
// steps `parts` adds, pumps messages until the frame has been destroyed, and
// returns.
void runMainWindow(const ShellParts& parts = {});

} // namespace zel
