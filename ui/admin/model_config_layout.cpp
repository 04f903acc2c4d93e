/*
 * Turns fixed 96-DPI coordinates into scaled rectangles in panel coordinates, once for the
 * controls that stay put and once for each provider slot.
 */
#include "ui/admin/model_config_layout.h"

namespace zel {

ModelPanelLayout modelPanelLayout(const Scale& s) {
    ModelPanelLayout l;
    l.refresh = scaledRect(s, 16, 12, 90, 32);
    l.save = scaledRect(s, 116, 12, 110, 32);
    l.status = scaledRect(s, 240, 16, 300, 24);
    for (int r = 0; r < 5; ++r) {
        const int top = 80 + 38 * r;
        l.functions[r] = {scaledRect(s, 16, top, 130, 26), scaledRect(s, 150, top, 190, 160),
                          scaledRect(s, 346, top, 160, 160), scaledRect(s, 512, top, 240, 180)};
    }
    l.providerHeader = scaledRect(s, 16, 278, 600, 24);
    return l;
}

ProviderRowLayout providerRowLayout(std::size_t slot, const Scale& s) {
    // Slot 0 starts at 314 and slot 2 at 382; modelRowsSetView repeats the 314 and 34 for its
    // scroll extent, so both must change together.
    const int y = 314 + 34 * static_cast<int>(slot);
    return {scaledRect(s, 16, y + 2, 22, 24), scaledRect(s, 44, y, 170, 24),
            scaledRect(s, 222, y + 2, 250, 20), scaledRect(s, 480, y + 2, 80, 20),
            scaledRect(s, 570, y, 70, 26)};
}

} // namespace zel
