#include "ui/rdp/frame_decode_win.h"

#include "ui/rdp/frame_bytes.h"
#include "ui/rdp/rdp_base64.h"
#include "ui/gdiplus_win.h"

#include <objidl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace zel::rdp {

namespace {

struct StreamReleaser {
    void operator()(IStream* s) const {
        if (s) s->Release();
    }
};
using UniqueStream = std::unique_ptr<IStream, StreamReleaser>;

// The bytes in a movable global block, inside a stream that frees the block
// when it is released.
UniqueStream memoryStream(std::string_view bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!block) return nullptr;
    void* p = GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(block);
    IStream* raw = nullptr;
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &raw)) || !raw) {
        GlobalFree(block);
        return nullptr;
    }
    return UniqueStream(raw);
}

} // namespace

bool startFrameDecoder() {
    return ensureGdiplus();
}

FrameImage::FrameImage(HBITMAP bitmap, int width, int height)
    : bitmap_(bitmap), width_(width), height_(height) {}

FrameImage::~FrameImage() {
    if (bitmap_) DeleteObject(bitmap_);
}

FrameImage::FrameImage(FrameImage&& other) noexcept
    : bitmap_(std::exchange(other.bitmap_, nullptr)), width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)) {}

FrameImage& FrameImage::operator=(FrameImage&& other) noexcept {
    if (this != &other) {
        if (bitmap_) DeleteObject(bitmap_);
        bitmap_ = std::exchange(other.bitmap_, nullptr);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
    }
    return *this;
}

FrameImage decodePicture(std::string_view bytes) {
    // A picture is looked at before the decoder allocates anything for it:
    // cut short, of an unknown kind or too large, it is refused.
    if (bytes.empty() || !pictureAcceptable(bytes) || !startFrameDecoder()) return {};
    UniqueStream stream = memoryStream(bytes);
    if (!stream) return {};
    std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromStream(stream.get()));
    if (!picture || picture->GetLastStatus() != Gdiplus::Ok) return {};
    const int width = static_cast<int>(picture->GetWidth());
    const int height = static_cast<int>(picture->GetHeight());
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) return {};
    HBITMAP bitmap = nullptr;
    if (picture->GetHBITMAP(Gdiplus::Color(0, 0, 0, 0), &bitmap) != Gdiplus::Ok || !bitmap)
        return {};
    return FrameImage(bitmap, width, height);
}

bool applyFrame(ScreenFrame& frame, const FrameData& data) {
    if (data.data.empty() || !frameTextAcceptable(data.data.size())) return false;
    FrameImage image = decodePicture(base64Decode(data.data));
    if (image.empty()) return false;
    const FrameSize size = frameSize(data.w, data.h, image.width(), image.height());
    frame.image = std::move(image);
    frame.width = size.width;
    frame.height = size.height;
    return true;
}

} // namespace zel::rdp
