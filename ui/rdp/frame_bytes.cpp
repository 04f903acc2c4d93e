#include "ui/rdp/frame_bytes.h"

namespace zel::rdp {

namespace {

constexpr std::size_t kTrailingSlack = 64;

std::string_view tail(std::string_view bytes, std::size_t markerSize) {
    const std::size_t n = kTrailingSlack + markerSize;
    return bytes.size() > n ? bytes.substr(bytes.size() - n) : bytes;
}

} // namespace

FrameSize frameSize(std::int32_t w, std::int32_t h, int pictureWidth, int pictureHeight) {
    return {w >= 1 ? w : pictureWidth, h >= 1 ? h : pictureHeight};
}

PictureFormat pictureFormat(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == std::string_view("\xFF\xD8\xFF", 3))
        return PictureFormat::Jpeg;
    if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8))
        return PictureFormat::Png;
    return PictureFormat::Other;
}

bool pictureComplete(std::string_view bytes) {
    switch (pictureFormat(bytes)) {
    case PictureFormat::Jpeg:
        // The marker cannot occur inside entropy-coded data (0xFF is stuffed there).
        return bytes.size() > 4 && tail(bytes.substr(2), 2).find(std::string_view("\xFF\xD9", 2)) !=
                                       std::string_view::npos;
    case PictureFormat::Png:
        // The IEND chunk: length 0, type, CRC.
        return bytes.size() > 8 + 12 &&
               tail(bytes.substr(8), 12).find(std::string_view("\0\0\0\0IEND", 8)) !=
                   std::string_view::npos;
    case PictureFormat::Other:
        break;
    }
    return !bytes.empty();
}

} // namespace zel::rdp
