/*
 * Opening a device desktop does nothing here; the frame stays unchanged.
 */
#include "ui/main/device_desktop_win.h"

namespace zel {

void openDeviceDesktop(FrameState&, const std::string&, const std::wstring&) {}

} // namespace zel
