// What the program adds to every main window: the local services panel as
// the view of the "local" section, and the local services started with the
// window and stopped as it closes.
#include "app/app_win.h"

#include "svc/local_services_win.h"
#include "ui/services/local_panel_win.h"

namespace zel {

ShellParts consoleShellParts() {
    ShellParts parts;
    parts.makeView = [](HWND frame, SectionView kind) -> std::unique_ptr<ContentView> {
        if (kind == SectionView::LocalServices) return svc::makeLocalServicesView(frame);
        return nullptr;
    };
    parts.started = [](HWND) { svc::startEnabledServices(); };
    parts.stopping = [](HWND) { svc::stopLocalServices(); };
    return parts;
}

} // namespace zel
