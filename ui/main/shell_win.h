// The main window's shell: switching sections and the refresh button, used
// by its window procedure, its navigation and its keys. What the features
// do to the frame (views, content, header, layout) is in
// ui/frame/frame_state_win.h. Everything runs on the UI thread.
#pragma once

#include <windows.h>

#include "ui/frame/frame_state_win.h"

namespace zel {

// Tray menu commands.
enum TrayCommand : int {
    kTrayShowWindow = 401,
    kTrayQuit = 402,
};

void showSection(HWND frame, int index);
void refreshCurrent(HWND frame);

} // namespace zel
