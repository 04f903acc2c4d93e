// The metric rule: layouts are given in 96-DPI units and each constant is
// scaled on its own to device pixels as value × DPI / 96, rounded the way the
// system's MulDiv rounds (to nearest, halves away from zero).
#pragma once

namespace zel {

int scaleMetric(int value, int dpi);

struct Scale {
    int dpi = 96;
    int operator()(int value) const { return scaleMetric(value, dpi); }
};

// A rectangle as x, y, width, height.
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// (x, y, width, height) in 96-DPI units, every value scaled on its own.
Rect scaledRect(const Scale& s, int x, int y, int width, int height);

} // namespace zel
