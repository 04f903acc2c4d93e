// The remote desktop of a managed device in the main window's content area:
// one view at a time, opened from the device rows of the roster and servers
// lists, closed by its own button.
#pragma once

#include <string>

#include "ui/frame/frame_state_win.h"

namespace zel {

// Replaces any open device view (its stream is told to stop) with a new one
// for `deviceId`, titled `label`.
void openDeviceDesktop(FrameState& f, const std::string& deviceId, const std::wstring& label);

// Closes the open device view (its stream is told to stop, a button held on
// the device is released). Showing another section does this: the view sits
// in the content area beside the navigation, and a view left open behind
// another section would stream for nobody. The list is emptied too: what it
// held was the section the view was opened from, and whatever it shows next
// waits for its own rows.
void closeDeviceDesktop(FrameState& f);

// The refresh action while the device view is on show.
void refreshDeviceDesktop(FrameState& f);

} // namespace zel
