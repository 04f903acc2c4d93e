// A section's view in the main window's content area, behind the one small
// interface the shell uses: the shell makes each kind of view once, on first
// use, places it, shows it for a section and asks it to refresh.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "ui/main/sections.h"

namespace zel {

class ContentView {
  public:
    virtual ~ContentView() = default;
    // The view's child window of the frame.
    virtual HWND window() const = 0;
    // `entry` is now on show in this view (the view is already visible).
    virtual void open(const SectionEntry& entry) { (void)entry; }
    // The main window's refresh button while this view shows `currentId`.
    virtual void refresh(const std::string& currentId) { (void)currentId; }
};

// Makes the view of one kind as a child of the frame; nullptr when this
// program has no such view (the section then shows its notice).
using ContentViewFactory =
    std::function<std::unique_ptr<ContentView>(HWND frame, SectionView kind)>;

// What the program adds to the main window beyond its own views: views of
// other subsystems, and what runs when a main window starts and ends (the
// local services).
struct ShellParts {
    ContentViewFactory makeView;
    std::function<void(HWND frame)> started;  // after the frame is complete
    std::function<void(HWND frame)> stopping; // first thing when it is destroyed
};

} // namespace zel
