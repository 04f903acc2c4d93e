#include "ui/rdp/frame_bytes.h"

#include <cstdint>

namespace zel::rdp {

namespace {

std::uint32_t byteAt(std::string_view b, std::size_t i) {
    return static_cast<unsigned char>(b[i]);
}
std::uint32_t be16(std::string_view b, std::size_t i) {
    return byteAt(b, i) << 8 | byteAt(b, i + 1);
}
std::uint32_t be32(std::string_view b, std::size_t i) {
    return be16(b, i) << 16 | be16(b, i + 2);
}
std::uint32_t le16(std::string_view b, std::size_t i) {
    return byteAt(b, i) | byteAt(b, i + 1) << 8;
}
std::uint32_t le32(std::string_view b, std::size_t i) {
    return le16(b, i) | le16(b, i + 2) << 16;
}

// A side as stated in a header, limited to what an int holds.
std::int32_t side(std::uint32_t v) {
    return v > 0x7FFFFFFFu ? 0 : static_cast<std::int32_t>(v);
}

struct Scan {
    bool complete = false;
    FrameSize size;
};

// Frame headers: SOF0-3, 5-7, 9-11, 13-15 (C4 is DHT, C8 JPG, CC DAC).
bool isFrameHeader(std::uint32_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Follows the segments of a JPEG from after its start marker: each segment
// with a length is skipped whole, each scan's entropy-coded data up to the
// next marker (0xFF 0x00 is a stuffed byte, 0xFF 0xD0-0xD7 a restart).
Scan scanJpeg(std::string_view b) {
    Scan s;
    const std::size_t n = b.size();
    std::size_t p = 2;
    bool frame = false, scan = false; // a picture has a frame header and a scan
    for (;;) {
        // Bytes before a marker are skipped, as decoders do; then fill bytes.
        while (p < n && byteAt(b, p) != 0xFF)
            ++p;
        while (p < n && byteAt(b, p) == 0xFF)
            ++p;
        if (p >= n) return s;
        const std::uint32_t marker = byteAt(b, p++);
        if (marker == 0xD9) {
            s.complete = frame && scan;
            return s;
        }
        if (marker == 0xD8) return s; // a second start: not one picture
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (p + 2 > n) return s;
        const std::size_t length = be16(b, p);
        if (length < 2 || p + length > n) return s;
        if (isFrameHeader(marker) && length >= 7) {
            s.size = FrameSize{side(be16(b, p + 5)), side(be16(b, p + 3))};
            frame = true;
        }
        p += length;
        if (marker != 0xDA) continue;
        scan = true;
        // The scan's data, up to the marker that ends it.
        for (;;) {
            const std::size_t q = b.find('\xFF', p);
            if (q == std::string_view::npos || q + 1 >= n) return s;
            const std::uint32_t next = byteAt(b, q + 1);
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                p = q + 2;
            } else if (next == 0xFF) {
                p = q + 1;
            } else {
                p = q;
                break;
            }
        }
    }
}

// Follows the chunks of a PNG from after its signature; the first is the
// header with the size.
Scan scanPng(std::string_view b) {
    Scan s;
    const std::size_t n = b.size();
    std::size_t p = 8;
    bool first = true;
    while (p + 8 <= n) {
        const std::uint32_t length = be32(b, p);
        if (length > 0x7FFFFFFFu) return s;
        const std::string_view type = b.substr(p + 4, 4);
        if (first) {
            if (type != "IHDR" || length < 8 || p + 16 > n) return s;
            s.size = FrameSize{side(be32(b, p + 8)), side(be32(b, p + 12))};
            first = false;
        }
        if (n - p - 8 < std::size_t{length} + 4) return s; // cut short
        if (type == "IEND") {
            s.complete = true;
            return s;
        }
        p += 8 + std::size_t{length} + 4;
    }
    return s;
}

FrameSize gifSize(std::string_view b) {
    if (b.size() < 10) return {};
    return FrameSize{side(le16(b, 6)), side(le16(b, 8))};
}

FrameSize bmpSize(std::string_view b) {
    if (b.size() < 26) return {};
    const std::uint32_t header = le32(b, 14);
    if (header == 12) return FrameSize{side(le16(b, 18)), side(le16(b, 20))};
    if (header < 40) return {};
    const auto width = static_cast<std::int32_t>(le32(b, 18));
    const auto height = static_cast<std::int32_t>(le32(b, 22));
    // A negative height is a top-down bitmap; a negative width is damage.
    if (width < 0 || height == INT32_MIN) return {};
    return FrameSize{width, height < 0 ? -height : height};
}

// The first image's ImageWidth (256) and ImageLength (257) tags.
FrameSize tiffSize(std::string_view b) {
    if (b.size() < 8) return {};
    const bool little = b[0] == 'I';
    auto u16 = [&](std::size_t i) { return little ? le16(b, i) : be16(b, i); };
    auto u32 = [&](std::size_t i) { return little ? le32(b, i) : be32(b, i); };
    const std::size_t ifd = u32(4);
    if (ifd > b.size() - 2) return {};
    const std::size_t count = u16(ifd);
    FrameSize size;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t e = ifd + 2 + 12 * i;
        if (e + 12 > b.size()) return {};
        const std::uint32_t tag = u16(e);
        if (tag != 256 && tag != 257) continue;
        const std::uint32_t type = u16(e + 2);
        std::uint32_t value = 0;
        if (type == 3)
            value = u16(e + 8);
        else if (type == 4)
            value = u32(e + 8);
        else
            return {};
        (tag == 256 ? size.width : size.height) = side(value);
    }
    return size;
}

bool startsWith(std::string_view b, std::string_view prefix) {
    return b.substr(0, prefix.size()) == prefix;
}

} // namespace

FrameSize frameSize(std::int32_t w, std::int32_t h, int pictureWidth, int pictureHeight) {
    return {w >= 1 ? w : pictureWidth, h >= 1 ? h : pictureHeight};
}

PictureFormat pictureFormat(std::string_view bytes) {
    if (startsWith(bytes, std::string_view("\xFF\xD8\xFF", 3))) return PictureFormat::Jpeg;
    if (startsWith(bytes, std::string_view("\x89PNG\r\n\x1A\n", 8))) return PictureFormat::Png;
    return PictureFormat::Other;
}

bool pictureComplete(std::string_view bytes) {
    switch (pictureFormat(bytes)) {
    case PictureFormat::Jpeg:
        return scanJpeg(bytes).complete;
    case PictureFormat::Png:
        return scanPng(bytes).complete;
    case PictureFormat::Other:
        break;
    }
    return !bytes.empty();
}

FrameSize pictureSize(std::string_view bytes) {
    switch (pictureFormat(bytes)) {
    case PictureFormat::Jpeg:
        return scanJpeg(bytes).size;
    case PictureFormat::Png:
        return scanPng(bytes).size;
    case PictureFormat::Other:
        break;
    }
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return gifSize(bytes);
    if (startsWith(bytes, "BM")) return bmpSize(bytes);
    if (startsWith(bytes, std::string_view("II*\0", 4)) ||
        startsWith(bytes, std::string_view("MM\0*", 4)))
        return tiffSize(bytes);
    return {};
}

bool pictureAcceptable(std::string_view bytes) {
    FrameSize size;
    switch (pictureFormat(bytes)) {
    case PictureFormat::Jpeg:
    case PictureFormat::Png: {
        // One pass over the bytes gives both.
        const Scan s =
            pictureFormat(bytes) == PictureFormat::Jpeg ? scanJpeg(bytes) : scanPng(bytes);
        if (!s.complete) return false;
        size = s.size;
        break;
    }
    case PictureFormat::Other:
        size = pictureSize(bytes);
        break;
    }
    return size.width >= 1 && size.height >= 1 && size.width <= kMaxPictureSide &&
           size.height <= kMaxPictureSide;
}

} // namespace zel::rdp
