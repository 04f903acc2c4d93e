#include "ui/rdp/rdp_layout.h"

#include "ui/rdp/rdp_pointer.h"

#include <algorithm>

namespace zel::rdp {

ViewLayout viewLayout(PanelKind kind, const Scale& s) {
    // The device view's title, hint and message are a little wider.
    const bool device = kind == PanelKind::Device;
    ViewLayout l;
    l.status = {scaledRect(s, 14, 11, 200, 24), FontRole::Body};
    l.topButton = {scaledRect(s, 460, 6, 110, 28), FontRole::Body};
    l.title = {scaledRect(s, 40, 40, device ? 360 : 300, 28), FontRole::Title};
    // Wide enough for the whole hint on one line in the small font.
    l.hint = {scaledRect(s, 40, 72, 520, 22), FontRole::Small};
    l.account = {scaledRect(s, 40, 104, 300, 28), FontRole::Body};
    l.password = {scaledRect(s, 40, 144, 300, 28), FontRole::Body};
    l.signIn = {scaledRect(s, 40, 192, 300, 36), FontRole::Body};
    l.message = {scaledRect(s, 40, 240, device ? 380 : 360, 40), FontRole::Small};
    l.band = s(kBandHeight);
    return l;
}

Rect screenArea(int clientWidth, int clientHeight, int band) {
    // Sizes stop at 0: a client 30 high under a band of 44 gives height 0, not -14.
    return {0, band, std::max(0, clientWidth), std::max(0, clientHeight - band)};
}

} // namespace zel::rdp
