// Rules for a screen frame that need no decoder: the size the remote screen
// is taken to have, whether the picture bytes arrived whole, and the limits
// a frame must keep before a decoder is given it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zel::rdp {

// A frame's Base64 text longer than this is dropped unread (the previous
// frame stays): far beyond any real screen, and it would be held twice
// while decoding.
inline constexpr std::size_t kMaxFrameText = 16u << 20;
// Neither side of a picture may exceed this: a 32-bit bitmap of
// 8192 × 8192 is already 256 MiB.
inline constexpr int kMaxPictureSide = 8192;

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

// A JPEG or PNG is whole when its own structure ends inside the bytes: the
// JPEG's segments and scans are followed to its end-of-image marker, the
// PNG's chunks to its end chunk. What follows the end (padding of any
// length) does not matter. A picture cut short would be shown by decoders
// as the part that arrived over a grey or black remainder, so it is
// refused. Other formats are left to the decoder; nothing is nothing.
bool pictureComplete(std::string_view bytes);

// The picture's size as its header states it, for JPEG (its frame header),
// PNG, GIF (the logical screen), BMP and TIFF (the first image). 0 × 0 when
// the format is none of these or the header is damaged or missing.
FrameSize pictureSize(std::string_view bytes);

// Whether a decoder may be given the bytes: one of the five formats above,
// whole, and with a stated size of 1 to kMaxPictureSide on each side.
bool pictureAcceptable(std::string_view bytes);

// Whether a frame's Base64 text is short enough to be decoded at all.
inline bool frameTextAcceptable(std::size_t length) {
    return length <= kMaxFrameText;
}

} // namespace zel::rdp
