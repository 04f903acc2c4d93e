// What the program adds to the main window beyond the views of the window
// layer: views of other subsystems, and what runs when a main window starts
// and ends (the local services).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "ui/content_view_win.h"
#include "ui/frame/sections.h"

namespace zel {

// Makes the view of one kind as a child of the frame; nullptr when there is
// no such view (the section then shows its notice).
using ContentViewFactory =
    std::function<std::unique_ptr<ContentView>(HWND frame, SectionView kind)>;

struct ShellParts {
    ContentViewFactory makeView;
    std::function<void(HWND frame)> started;  // after the frame is complete
    std::function<void(HWND frame)> stopping; // first thing when it is destroyed
};

} // namespace zel
