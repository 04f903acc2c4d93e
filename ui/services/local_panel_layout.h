// Where the local services panel's controls go for a client width, in
// device pixels.
#pragma once

#include <vector>

#include "ui/metrics.h"

namespace zel::svc {

struct PlacedControl {
    int id;
    Rect rect;
};

// Every control of the panel (group titles, fields, browse, start and stop
// buttons, status lines) for a panel `width` device pixels wide. A width that
// depends on the panel's never goes below 0.
std::vector<PlacedControl> localPanelLayout(int width, const Scale& s);

} // namespace zel::svc
