#include "ui/rdp/device_desktop_win.h"

#include "ui/lists/list_panel_win.h"
#include "ui/rdp/device_panel_win.h"

namespace zel {

void closeDeviceDesktop(FrameState& f) {
    if (!f.deviceRdpPanel) return;
    DestroyWindow(f.deviceRdpPanel);
    f.deviceRdpPanel = nullptr;
    // What the list held belongs to the section the view was opened from;
    // whatever the list shows next (the servers, when the view's own button
    // closed it) stays empty until its own rows arrive.
    f.adminRows.clear();
    if (HWND list = listPanelOf(f)) setListRows(list, {});
}

void openDeviceDesktop(FrameState& f, const std::string& deviceId, const std::wstring& label) {
    // One view at a time: the one open now is destroyed first, which stops its stream.
    closeDeviceDesktop(f);
    HWND panel = devrdp::createDevicePanel(f.frame, deviceId, label);
    if (!panel) return;
    f.deviceRdpPanel = panel;
    showContent(f, panel);
    f.currentId = "devrdp";
    setHeader(f, label, L"设备远程桌面");
    // Placed in the content area like every other view, so the header with
    // the device's name and the navigation stay in sight.
    layoutMainWindow(f.frame);
}

void refreshDeviceDesktop(FrameState& f) {
    if (f.deviceRdpPanel) devrdp::refreshDevicePanel(f.deviceRdpPanel);
}

} // namespace zel
