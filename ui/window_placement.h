// Where a top-level window goes on its monitor and at which scale it is drawn
// there: a window designed in 96-DPI units is drawn at its monitor's DPI
// unless its design would then not fit the monitor's work area, in which case
// it is drawn at the largest scale that fits (so nothing of a fixed layout is
// ever cut off the screen); it is placed wholly on the work area.
//
// Pure arithmetic in device pixels.
#pragma once

#include "ui/metrics.h"

namespace zel {

// A window's design: its size in 96-DPI units, and what its frame adds to a
// client area at the monitor's DPI (0, 0 when the design is the outer size).
struct WindowDesign {
    int width = 0, height = 0;
    int frameWidth = 0, frameHeight = 0;
};

// The largest DPI from 96 up to `monitorDpi` at which the design (scaled,
// plus its frame) fits a work area of areaWidth × areaHeight; 96 when even
// that does not fit, and `monitorDpi` itself when it is below 96.
int fittingDpi(int monitorDpi, const WindowDesign& design, int areaWidth, int areaHeight);

// The outer size of the design at `dpi`.
Rect designFrame(const WindowDesign& design, int dpi);

// `window` moved (not resized) so that it lies wholly on `area`; a window
// larger than the area is cut to it and keeps the area's top left corner.
Rect placeWithin(const Rect& window, const Rect& area);

// A width × height window centred over `over` (an owner's rectangle, or the
// work area itself), then moved wholly onto `area`.
Rect centredWithin(int width, int height, const Rect& over, const Rect& area);

} // namespace zel
