// Rules for a decoded screen frame that need no decoder: the size the remote
// screen is taken to have, and whether the picture bytes arrived whole.
#pragma once

#include <cstdint>
#include <string_view>

namespace zel::rdp {

struct FrameSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const FrameSize&) const = default;
};

// The announced width and height, each replaced by the picture's own when it
// is below 1.
FrameSize frameSize(std::int32_t w, std::int32_t h, int pictureWidth, int pictureHeight);

enum class PictureFormat { Jpeg, Png, Other };
PictureFormat pictureFormat(std::string_view bytes);

// A JPEG without its end-of-image marker, or a PNG without its end chunk, was
// cut short: decoders would show the part that arrived over a grey or black
// remainder, so such a frame is refused. Other formats are left to the
// decoder. Up to 64 bytes of trailing padding after the end are accepted.
bool pictureComplete(std::string_view bytes);

} // namespace zel::rdp
