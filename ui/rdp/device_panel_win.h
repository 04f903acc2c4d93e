// The remote desktop view of one managed device (class ZelDevRdpPanel): bound
// to that device for its whole life, with its own event stream for it.
#pragma once

#include <windows.h>

#include <string>

namespace zel::devrdp {

// Creates the view as a visible child of `mainWindow`, covering its client
// area until the main window places it: controls, the device's event stream,
// then the status request. Its close-view button asks `mainWindow` to close it
// (MsgDevicePanelClosed, wParam: the view). nullptr when it cannot be made.
HWND createDevicePanel(HWND mainWindow, const std::string& deviceId,
                       const std::wstring& deviceName);

// The refresh action: the status request again.
void refreshDevicePanel(HWND panel);

} // namespace zel::devrdp
