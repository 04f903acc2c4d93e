// The views the main window makes itself: the chat panel for the group
// conversation and the list panel for every list section.
#pragma once

#include <windows.h>

#include <memory>

#include "ui/content_view_win.h"
#include "ui/frame/sections.h"

namespace zel {

// nullptr for a kind that is not one of the built-in views.
std::unique_ptr<ContentView> makeBuiltInView(HWND frame, SectionView kind, bool administrator);

} // namespace zel
