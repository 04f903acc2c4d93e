// Start-up and the login/main-window cycle.
#pragma once

#include "ui/frame/shell_parts_win.h"

namespace zel {

// The whole program; returns the exit code, always 0.
int runApplication();

// What the program adds to every main window (the views and start-up of
// the subsystems above the window layer).
ShellParts consoleShellParts();

} // namespace zel
