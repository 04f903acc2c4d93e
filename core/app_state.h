// Process-wide state of the program's run.
#pragma once

#include <atomic>

namespace zel {

// Set by the main window's tray command "退出程序"; never reset.
extern std::atomic<bool> quitRequested;

} // namespace zel
