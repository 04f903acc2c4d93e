// The navigation column of the main window (class ZelWallNav).
#pragma once

#include <windows.h>

namespace zel {

// Registers the class once per process and creates the panel as a child of
// the frame. A press on an entry posts MSG_SHOW_SECTION with its index.
HWND createNavigationPanel(HWND frame);

// The unread counts changed: the entries are drawn again with their sums
// (ui/frame/unread_counts.h) and screen readers told their new names.
void refreshNavigationCounts(HWND panel);

} // namespace zel
