#include "ui/services/local_panel_layout.h"

#include <algorithm>

namespace zel::svc {

std::vector<PlacedControl> localPanelLayout(int w, const Scale& s) {
    std::vector<PlacedControl> out;
    // x, y and height in 96-DPI units; `width` already in device pixels.
    auto place = [&](int id, int x, int y, int width, int height) {
        out.push_back({id, {s(x), s(y), std::max(0, width), s(height)}});
    };
    // A position measured from the right edge.
    auto fromRight = [&](int id, int right, int y, int width, int height) {
        out.push_back({id, {w - s(right), s(y), s(width), s(height)}});
    };

    const int titleTops[] = {14, 104, 194, 284, 398};
    for (int i = 0; i < 5; ++i)
        place(421 + i, 16, titleTops[i], w - s(32), 22);

    place(501, 80, 40, w - s(606), 30);
    fromRight(511, 518, 40, 72, 30);
    place(401, 80, 72, s(250), 18);

    place(502, 80, 130, w - s(534), 30);
    place(402, 80, 162, s(250), 18);

    place(503, 80, 220, s(80), 30);
    place(403, 176, 252, s(250), 18);

    place(504, 80, 310, w - s(184), 30);
    fromRight(514, 88, 310, 72, 30);
    place(505, 80, 348, s(80), 30);
    place(404, 176, 348, s(250), 30);

    place(506, 80, 424, w - s(184), 30);
    fromRight(516, 88, 424, 72, 30);
    place(507, 80, 462, s(220), 30);
    place(508, 316, 462, w - s(332), 30);
    place(405, 80, 500, s(250), 30);

    place(409, 80, 540, w - s(96), 18); // a failed save's reason

    const int buttonTops[] = {40, 130, 220, 348, 500};
    for (int i = 0; i < 5; ++i) {
        fromRight(301 + i, 180, buttonTops[i], 78, 30);
        fromRight(311 + i, 94, buttonTops[i], 78, 30);
    }
    return out;
}

} // namespace zel::svc
