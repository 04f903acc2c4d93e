#include "ui/metrics.h"

#include <cstdint>

namespace zel {

int scaleMetric(int value, int dpi) {
    // The product is taken in 64 bits, so no realistic value overflows.
    std::int64_t product = static_cast<std::int64_t>(value) * dpi;
    std::int64_t half = 48;
    std::int64_t rounded = product >= 0 ? (product + half) / 96 : (product - half) / 96;
    return static_cast<int>(rounded);
}

int fontHeight(FontRole role) {
    switch (role) {
    case FontRole::Small:
        return 14;
    case FontRole::Title:
        return 19;
    case FontRole::Body:
        break;
    }
    return 16;
}

Rect scaledRect(const Scale& s, int x, int y, int width, int height) {
    return {s(x), s(y), s(width), s(height)};
}

} // namespace zel
