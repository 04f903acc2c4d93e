// The model configuration panel (class ZelModelPanel): the models of the
// server's five AI functions, their routing and the compute providers'
// priorities and off switches, loaded from and saved to the server.
#pragma once

#include <windows.h>

#include <memory>

#include "ui/content_view_win.h"

namespace zel {

// The panel as a content view of the main window; nullptr when it cannot be made.
// The panel is made hidden and starts loading the configuration at once; a
// refresh of the view loads it again.
std::unique_ptr<ContentView> makeModelConfigView(HWND frame);

// Creates the panel as a hidden child of `parent` and starts its first load.
HWND createModelPanel(HWND parent);
// Loads the configuration in the background; the controls change when it arrives.
void loadModelConfig(HWND panel);
// Sends the configuration the controls show, in the background.
void saveModelConfig(HWND panel);

} // namespace zel
