// Where the controls of the model panel sit, in device pixels for one DPI.
// Combo boxes are given with the height of their drop-down list.
#pragma once

#include <cstddef>

#include "ui/metrics.h"

namespace zel {

struct ModelFunctionRowLayout {
    Rect label;
    Rect primary;    // editable drop-down
    Rect fallback;   // editable drop-down
    Rect assignment; // drop-down list
};

struct ModelPanelLayout {
    Rect refresh;
    Rect save;
    Rect status; // small font
    ModelFunctionRowLayout functions[5];
    Rect providerHeader;
};
ModelPanelLayout modelPanelLayout(const Scale& s);

// The provider row of array slot i (a skipped element keeps its slot empty).
struct ProviderRowLayout {
    Rect off;
    Rect name;
    Rect description; // small font
    Rect health;      // small font
    Rect priority;
};
ProviderRowLayout providerRowLayout(std::size_t slot, const Scale& s);

} // namespace zel
