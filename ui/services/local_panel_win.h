// The local services panel (class ZelLocalPanel): the settings, start and
// stop buttons and status lines of the tunnel, the local backend, the model
// gateway, the model server and the desktop agent.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "ui/content_view_win.h"

namespace zel::svc {

// The panel as the main window's view of the "local" section; the main
// window's refresh button re-reads the status. nullptr when it cannot be made.
std::unique_ptr<ContentView> makeLocalServicesView(HWND frame);

// A hidden panel as a child of `parent`; nullptr on failure.
HWND createLocalPanel(HWND parent);

// Recomputes the five status lines.
void refreshStatus(HWND panel);

// What a browse button asks for: the file name the dialog starts with (the
// group's setting) and its filters as the dialog takes them (label, NUL,
// pattern, NUL, ..., NUL).
struct LocalFileRequest {
    std::wstring startName;
    std::wstring filter;
};
// Asks the user for a file: true with the chosen path, false when cancelled.
// The default shows the open-file dialog owned by `owner`; tests put their
// own chooser in its place (nullptr restores the dialog).
using LocalFileChooser = bool (*)(HWND owner, const LocalFileRequest& request, std::wstring& path);
void setLocalFileChooser(LocalFileChooser chooser);

} // namespace zel::svc
