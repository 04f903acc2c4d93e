// A section's view in the main window's content area, behind the one small
// interface the main window uses: it makes each kind of view once, on first
// use, places it, shows it for a section and asks it to refresh.
#pragma once

#include <windows.h>

#include <string>

namespace zel {

class ContentView {
  public:
    virtual ~ContentView() = default;
    // The view's child window of the frame.
    virtual HWND window() const = 0;
    // Section `sectionId` is now on show in this view (already visible).
    virtual void open(const std::string& sectionId) { (void)sectionId; }
    // The main window's refresh button while this view shows `currentId`.
    virtual void refresh(const std::string& currentId) { (void)currentId; }
};

} // namespace zel
