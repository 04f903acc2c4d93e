// Screen frames decoded with GDI+ from memory into a 32-bit bitmap that is
// then only stretched on each paint.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>

#include "ui/rdp/rdp_events.h"

namespace zel::rdp {

// Starts the picture decoder for this process (GDI+, shared with every other
// user in the process); later calls only report whether it runs.
bool startFrameDecoder();

// A decoded picture: a 32-bit DIB section owned by this record.
class FrameImage {
  public:
    FrameImage() = default;
    FrameImage(HBITMAP bitmap, int width, int height);
    ~FrameImage();
    FrameImage(FrameImage&& other) noexcept;
    FrameImage& operator=(FrameImage&& other) noexcept;
    FrameImage(const FrameImage&) = delete;
    FrameImage& operator=(const FrameImage&) = delete;

    bool empty() const { return bitmap_ == nullptr; }
    HBITMAP bitmap() const { return bitmap_; }
    int width() const { return width_; } // the picture's own size
    int height() const { return height_; }

  private:
    HBITMAP bitmap_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// JPEG, PNG, BMP, GIF or TIFF, composed over transparent black. Empty for
// bytes that do not decode, for a JPEG or PNG that was cut short, for any
// other format and for a picture larger than kMaxPictureSide on a side
// (ui/rdp/frame_bytes.h).
FrameImage decodePicture(std::string_view bytes);

// The frame a view shows and the size of the remote screen it stands for.
struct ScreenFrame {
    FrameImage image;
    std::int32_t width = 0; // remote screen pixels, 0 before the first frame
    std::int32_t height = 0;
};

// A frame as delivered (Base64 data, announced size). Empty data changes
// nothing; data that does not decode, or more than kMaxFrameText of it,
// keeps the previous frame. On success
// the previous picture is released and the size is the announced one, each
// side below 1 taken from the picture. Returns whether the frame changed.
bool applyFrame(ScreenFrame& frame, const FrameData& data);

} // namespace zel::rdp
