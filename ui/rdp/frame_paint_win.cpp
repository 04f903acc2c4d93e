/*
 * Draws a bitmap with a single StretchBlt from a temporary memory DC, and puts back the stretch
 * mode, brush origin and selected bitmap it replaced.
 */
#include "ui/rdp/frame_paint_win.h"

#include <memory>
#include <type_traits>

namespace zel::rdp {

namespace {

struct MemoryDcDeleter {
    void operator()(HDC dc) const {
        if (dc) DeleteDC(dc);
    }
};
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcDeleter>;

} // namespace

bool paintFrame(HDC dc, const FrameImage& image, const Rect& area) {
    if (!dc || image.empty() || area.width < 1 || area.height < 1) return false;
    MemoryDc source(CreateCompatibleDC(dc));
    if (!source) return false;
    HGDIOBJ old = SelectObject(source.get(), image.bitmap());
    const int oldMode = SetStretchBltMode(dc, HALFTONE);
    POINT oldOrigin{};
    // The brush origin has to be set after HALFTONE is chosen, or the halftone brush is
    // misaligned.
    SetBrushOrgEx(dc, 0, 0, &oldOrigin);
    const BOOL ok = StretchBlt(dc, area.x, area.y, area.width, area.height, source.get(), 0, 0,
                               image.width(), image.height(), SRCCOPY);
    SetBrushOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
    if (oldMode) SetStretchBltMode(dc, oldMode);
    // A bitmap can be selected into only one DC at a time, so it is released before source is
    // deleted.
    SelectObject(source.get(), old);
    return ok != FALSE;
}

} // namespace zel::rdp
