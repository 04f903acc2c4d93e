// Drawing a decoded frame: the whole picture stretched over the screen area
// below the band, the aspect ratio ignored.
#pragma once

#include <windows.h>

#include "ui/metrics.h"
#include "ui/rdp/frame_decode_win.h"

namespace zel::rdp {

// Stretches the whole picture onto `area` of `dc`. False when there is
// nothing to draw or the copy failed.
bool paintFrame(HDC dc, const FrameImage& image, const Rect& area);

} // namespace zel::rdp
