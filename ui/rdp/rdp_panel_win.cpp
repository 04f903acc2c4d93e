#include "ui/rdp/rdp_panel_win.h"

namespace zel {

std::unique_ptr<ContentView> makeRdpView(HWND) {
    return nullptr;
}

} // namespace zel
