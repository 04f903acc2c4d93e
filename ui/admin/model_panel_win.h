// The model configuration panel (class ZelModelPanel).
#pragma once

#include <windows.h>

#include <memory>

#include "ui/content_view_win.h"

namespace zel {

// The panel as a content view of the main window; nullptr when it cannot be made.
std::unique_ptr<ContentView> makeModelConfigView(HWND frame);

} // namespace zel
