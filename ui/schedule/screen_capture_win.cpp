/*
 * Copies the primary screen into a GDI bitmap, scales that bitmap down with GDI+ and encodes it as
 * JPEG in memory. The capture hands its bitmap to the reducing step, whose bytes then become a
 * data URL. Failures of capture, scaling or encoding travel up as an empty result instead of an
 * exception or error code, so callers test the bytes.
 */
#include "ui/schedule/screen_capture_win.h"

#include "ui/gdiplus_win.h"

#include "ui/schedule/course_rules.h"

#include <memory>
#include <type_traits>

namespace zel {

namespace {

// A DC from GetDC goes back through ReleaseDC, while one from CreateCompatibleDC is destroyed with
// DeleteDC; hence two deleters for the same handle type.
struct ScreenDcDeleter {
    void operator()(HDC dc) const {
        if (dc) ReleaseDC(nullptr, dc);
    }
};
struct MemoryDcDeleter {
    void operator()(HDC dc) const {
        if (dc) DeleteDC(dc);
    }
};
struct BitmapDeleter {
    void operator()(HBITMAP b) const {
        if (b) DeleteObject(b);
    }
};
using ScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, ScreenDcDeleter>;
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcDeleter>;
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// The bitmap encoded as JPEG of the screenshot quality, in memory.
std::string encodeJpeg(Gdiplus::Bitmap& picture) {
    ULONG quality = kScreenshotJpegQuality;
    Gdiplus::EncoderParameters params;
    params.Count = 1;
    params.Parameter[0].Guid = Gdiplus::EncoderQuality;
    params.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
    params.Parameter[0].NumberOfValues = 1;
    // GDI+ keeps just this pointer, so quality has to stay alive until encodePicture returns.
    params.Parameter[0].Value = &quality;
    return encodePicture(picture, L"image/jpeg", &params);
}

} // namespace

EncodedPicture encodeReducedJpeg(HBITMAP source, int width, int height) {
    const ScreenshotSize target = screenshotTargetSize(width, height);
    // GDI+ has to be started before the first Bitmap below is constructed, so this check stays
    // ahead of them.
    if (!source || target.width < 1 || target.height < 1 || !ensureGdiplus()) return {};

    Gdiplus::Bitmap captured(source, nullptr);
    if (captured.GetLastStatus() != Gdiplus::Ok) return {};
    Gdiplus::Bitmap reduced(target.width, target.height, PixelFormat32bppARGB);
    if (reduced.GetLastStatus() != Gdiplus::Ok) return {};
    {
        // The inner scope destroys the Graphics, and with it its hold on the bitmap, before the
        // picture is encoded.
        Gdiplus::Graphics g(&reduced);
        if (g.GetLastStatus() != Gdiplus::Ok) return {};
        g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
        // Mirrored edges keep the filter from darkening the border pixels.
        Gdiplus::ImageAttributes edges;
        edges.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
        const Gdiplus::Rect to(0, 0, target.width, target.height);
        if (g.DrawImage(&captured, to, 0, 0, width, height, Gdiplus::UnitPixel, &edges) !=
            Gdiplus::Ok)
            return {};
    }
    EncodedPicture out;
    out.jpeg = encodeJpeg(reduced);
    if (out.jpeg.empty()) return {};
    out.width = target.width;
    out.height = target.height;
    return out;
}

EncodedPicture capturePrimaryScreen() {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    if (width < 1 || height < 1) return {};

    ScreenDc screen(GetDC(nullptr));
    if (!screen) return {};
    MemoryDc memory(CreateCompatibleDC(screen.get()));
    // Made from the screen DC because a fresh memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would lose the colours.
    UniqueBitmap bitmap(CreateCompatibleBitmap(screen.get(), width, height));
    if (!memory || !bitmap) return {};
    HGDIOBJ old = SelectObject(memory.get(), bitmap.get());
    const BOOL copied =
        BitBlt(memory.get(), 0, 0, width, height, screen.get(), 0, 0, SRCCOPY | CAPTUREBLT);
    // GDI+ must not read a bitmap that is still selected into a DC, and DeleteObject fails on one,
    // so the old object goes back before either happens.
    SelectObject(memory.get(), old);
    if (!copied) return {};
    return encodeReducedJpeg(bitmap.get(), width, height);
}

std::string captureScreenJpeg() {
    return screenshotDataUrl(capturePrimaryScreen().jpeg);
}

} // namespace zel
