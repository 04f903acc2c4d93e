// Geometry of the main window in device pixels: where each child goes for a
// client size, the header band, and the entries of the navigation panel.
#pragma once

#include <cstddef>

#include "ui/metrics.h"

namespace zel {

struct FrameLayout {
    Rect navigation;
    Rect title;
    Rect subtitle;
    Rect logout;
    Rect refresh;
    Rect match;
    Rect account;
    Rect content; // the notice label and every content panel
};

// width and height: the client size in device pixels.
FrameLayout frameLayout(int width, int height, const Scale& s);

// The header band right of the navigation, and its bottom line's height.
Rect headerBand(int width, const Scale& s);

// Navigation panel: the profile band on top, then one band per entry.
int navigationProfileHeight(const Scale& s);
Rect navigationEntry(std::size_t index, int panelWidth, const Scale& s);
// The entry under a press at height y, or -1 (above the first entry or past the last).
int navigationEntryAt(int y, std::size_t entries, const Scale& s);

} // namespace zel
