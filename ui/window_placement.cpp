#include "ui/window_placement.h"

#include <algorithm>

namespace zel {

namespace {

bool fits(const WindowDesign& d, int dpi, int areaWidth, int areaHeight) {
    const Rect outer = designFrame(d, dpi);
    return outer.width <= areaWidth && outer.height <= areaHeight;
}

} // namespace

int fittingDpi(int monitorDpi, const WindowDesign& design, int areaWidth, int areaHeight) {
    if (monitorDpi <= 96) return monitorDpi > 0 ? monitorDpi : 96;
    // The outer size grows with the DPI, so the first fit from the top is the largest.
    for (int dpi = monitorDpi; dpi > 96; --dpi)
        if (fits(design, dpi, areaWidth, areaHeight)) return dpi;
    return 96;
}

Rect designFrame(const WindowDesign& design, int dpi) {
    return {0, 0, scaleMetric(design.width, dpi) + design.frameWidth,
            scaleMetric(design.height, dpi) + design.frameHeight};
}

Rect placeWithin(const Rect& window, const Rect& area) {
    Rect r = window;
    r.width = std::min(r.width, area.width);
    r.height = std::min(r.height, area.height);
    r.x = std::clamp(r.x, area.x, area.x + area.width - r.width);
    r.y = std::clamp(r.y, area.y, area.y + area.height - r.height);
    return r;
}

Rect centredWithin(int width, int height, const Rect& over, const Rect& area) {
    const Rect centred{over.x + (over.width - width) / 2, over.y + (over.height - height) / 2,
                       width, height};
    return placeWithin(centred, area);
}

} // namespace zel
