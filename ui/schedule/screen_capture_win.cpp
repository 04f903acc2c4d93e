/*
 * Copies the primary screen into a bitmap, scales it down and turns it into JPEG bytes in memory.
 * captureScreenJpeg calls capturePrimaryScreen, which passes its bitmap to encodeReducedJpeg; that
 * draws a smaller copy and gives it to encodeJpeg. GDI handles and the stream sit in unique_ptr
 * types with matching deleters, so an early return releases what was acquired so far. A failed
 * step shows up as an empty result, which the callers pass on.
 */
#include "ui/schedule/screen_capture_win.h"

#include "ui/gdiplus_win.h"

#include "ui/schedule/course_rules.h"

#include <objidl.h>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

// The GDI+ headers of some SDKs use min and max, which NOMINMAX removes.
namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>

namespace zel {

namespace {

// A DC from GetDC goes back through ReleaseDC, while one from CreateCompatibleDC is destroyed by
// DeleteDC, so the two need separate deleters although both are HDCs.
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
struct StreamReleaser {
    void operator()(IStream* s) const {
        if (s) s->Release();
    }
};
using ScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, ScreenDcDeleter>;
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcDeleter>;
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;
using UniqueStream = std::unique_ptr<IStream, StreamReleaser>;

// Picks the encoder by MIME type from the list GDI+ reports; clsid is written only when the result
// is true.
bool jpegEncoder(CLSID& clsid) {
    UINT count = 0;
    UINT bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || count == 0 || bytes == 0)
        return false;
    // Sized in bytes, not count times the struct size, because GDI+ also stores the strings the
    // entries point to in this buffer. The CLSID is copied out by value before the buffer goes.
    std::vector<unsigned char> buffer(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (codecs[i].MimeType && wcscmp(codecs[i].MimeType, L"image/jpeg") == 0) {
            clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

// The bitmap encoded as JPEG of the screenshot quality, in memory.
std::string encodeJpeg(Gdiplus::Bitmap& picture) {
    CLSID clsid;
    if (!jpegEncoder(clsid)) return {};
    IStream* raw = nullptr;
    // TRUE makes the stream free its memory block on the last Release, so the block is not freed
    // here and the bytes must be copied out while the stream lives.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &raw)) || !raw) return {};
    UniqueStream stream(raw);

    // The parameter block below holds only a pointer to this variable, so it has to stay alive
    // until Save returns.
    ULONG quality = kScreenshotJpegQuality;
    Gdiplus::EncoderParameters params;
    params.Count = 1;
    params.Parameter[0].Guid = Gdiplus::EncoderQuality;
    params.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
    params.Parameter[0].NumberOfValues = 1;
    params.Parameter[0].Value = &quality;
    if (picture.Save(stream.get(), &clsid, &params) != Gdiplus::Ok) return {};

    HGLOBAL memory = nullptr;
    if (FAILED(GetHGlobalFromStream(stream.get(), &memory)) || !memory) return {};
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return {};
    // The memory block can be larger than what was written, so the length comes from the stream
    // and GlobalSize only bounds the read.
    const SIZE_T size = static_cast<SIZE_T>(stat.cbSize.QuadPart);
    if (size == 0 || size > GlobalSize(memory)) return {};
    const void* data = GlobalLock(memory);
    if (!data) return {};
    std::string bytes(static_cast<const char*>(data), size);
    GlobalUnlock(memory);
    return bytes;
}

} // namespace

EncodedPicture encodeReducedJpeg(HBITMAP source, int width, int height) {
    const ScreenshotSize target = screenshotTargetSize(width, height);
    if (!source || target.width < 1 || target.height < 1 || !ensureGdiplus()) return {};

    Gdiplus::Bitmap captured(source, nullptr);
    if (captured.GetLastStatus() != Gdiplus::Ok) return {};
    Gdiplus::Bitmap reduced(target.width, target.height, PixelFormat32bppARGB);
    if (reduced.GetLastStatus() != Gdiplus::Ok) return {};
    {
        // Lives only in this block, so it is gone before encodeJpeg saves the bitmap it draws on.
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
    // Made from the screen DC: a fresh memory DC holds a monochrome bitmap, and one compatible
    // with it would lose the colours.
    UniqueBitmap bitmap(CreateCompatibleBitmap(screen.get(), width, height));
    if (!memory || !bitmap) return {};
    HGDIOBJ old = SelectObject(memory.get(), bitmap.get());
    const BOOL copied =
        BitBlt(memory.get(), 0, 0, width, height, screen.get(), 0, 0, SRCCOPY | CAPTUREBLT);
    // GDI+ must not be given a bitmap that is still selected into a DC, and DeleteObject fails on
    // one. This runs before the result check so that the failure path deselects it too.
    SelectObject(memory.get(), old);
    if (!copied) return {};
    return encodeReducedJpeg(bitmap.get(), width, height);
}

std::string captureScreenJpeg() {
    // No check here: a failed capture passes empty bytes on, and captureTimetable tests the
    // returned text for being empty.
    return screenshotDataUrl(capturePrimaryScreen().jpeg);
}

} // namespace zel
