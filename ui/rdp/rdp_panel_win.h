// The own computer's remote desktop panel (class ZelRdpPanel): the main
// window's section "rdp", made the first time the section is shown and kept
// for the main window's life.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ui/content_view_win.h"

namespace zel {

// The panel as a content view of the main window; nullptr when it cannot be
// made. Creating it starts the status request.
std::unique_ptr<ContentView> makeRdpView(HWND frame);

// The panel's operations for the main window's event handling, on the UI
// thread; nothing happens for a window that is not the panel.
// "rdp-frame": Base64 picture data and the remote screen's size.
void applyRdpFrame(HWND panel, std::string data, std::int32_t w, std::int32_t h);
// "rdp-status"
void applyRdpStatus(HWND panel, bool agentOnline, bool authed);
// "rdp-auth-result"
void applyRdpAuthResult(HWND panel, bool ok, const std::string& reason);
// The status request in the background (the refresh action).
void loadRdpStatus(HWND panel);

} // namespace zel
