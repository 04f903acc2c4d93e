// The own computer's remote desktop panel (class ZelRdpPanel).
#pragma once

#include <windows.h>

#include <memory>

#include "ui/content_view_win.h"

namespace zel {

// The panel as a content view of the main window; nullptr when it cannot be made.
std::unique_ptr<ContentView> makeRdpView(HWND frame);

} // namespace zel
