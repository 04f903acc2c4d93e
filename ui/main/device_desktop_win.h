// The remote desktop of a managed device in the main window's content area:
// one view at a time, opened from the device rows of the roster and servers
// lists, closed by its own button.
#pragma once

#include <string>

#include "ui/main/frame_state_win.h"

namespace zel {

void openDeviceDesktop(FrameState& f, const std::string& deviceId, const std::wstring& label);

} // namespace zel
