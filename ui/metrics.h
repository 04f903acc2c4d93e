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
inline Rect scaledRect(const Scale& s, const Rect& units) {
    return scaledRect(s, units.x, units.y, units.width, units.height);
}

// The three fonts of the console, "Microsoft YaHei" with ClearType: body and
// small of normal weight, title bold. Each window has them at its own scale.
enum class FontRole { Body, Small, Title };
// The font's pixel height in 96-DPI units: 16, 14 and 19.
int fontHeight(FontRole role);

} // namespace zel
