// Process-wide state of the program's run.
#pragma once

#include <atomic>
#include <functional>

namespace zel {

// Set by the main window's tray command "退出程序"; never reset.
extern std::atomic<bool> quitRequested;

// What the program does once its first window is on screen (a build started
// by an update tells the build that started it that it is up). Set before
// any window shows; UI thread.
void setFirstWindowHook(std::function<void()> hook);
// Called by the first window the program shows, once it shows; runs the
// hook the first time only.
void firstWindowShown();

} // namespace zel
