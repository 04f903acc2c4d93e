// Screenshot of the primary screen for timetable recognition: captured with
// GDI, reduced with GDI+ to at most 1280 pixels on the long side (high-quality
// bicubic), encoded as JPEG of quality 85.
#pragma once

#include <windows.h>

#include <string>

namespace zel {

// JPEG of a bitmap reduced by the screenshot size rule: the bytes and the
// size they were encoded at. Empty bytes (and a zero size) on any failure.
struct EncodedPicture {
    std::string jpeg;
    int width = 0;
    int height = 0;
};
EncodedPicture encodeReducedJpeg(HBITMAP source, int width, int height);

// The primary screen, captured and encoded as above.
EncodedPicture capturePrimaryScreen();

// "data:image/jpeg;base64,…" of the primary screen, or "" when it could not
// be captured or encoded.
std::string captureScreenJpeg();

} // namespace zel
