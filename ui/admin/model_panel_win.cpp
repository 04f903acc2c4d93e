#include "ui/admin/model_panel_win.h"

namespace zel {

std::unique_ptr<ContentView> makeModelConfigView(HWND) {
    return nullptr;
}

} // namespace zel
