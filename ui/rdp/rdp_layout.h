// Where the controls of a remote desktop view sit, and where the remote
// screen is drawn: everything in device pixels for one DPI.
#pragma once

#include "ui/metrics.h"
#include "ui/rdp/rdp_view.h"

namespace zel::rdp {

struct ControlPlace {
    Rect rect;
    FontRole font = FontRole::Body;
};

struct ViewLayout {
    ControlPlace status;    // always visible
    ControlPlace topButton; // disconnect / close-view, always visible
    ControlPlace title;     // the sign-in form from here on
    ControlPlace hint;
    ControlPlace account;
    ControlPlace password;
    ControlPlace signIn;
    ControlPlace message;
    int band = 0; // height of the band above the screen
};
ViewLayout viewLayout(PanelKind kind, const Scale& s);

// The area the whole frame is stretched onto: from (0, band) to the client
// area's right and bottom edges (empty when the client is no taller than the band).
Rect screenArea(int clientWidth, int clientHeight, int band);

} // namespace zel::rdp
