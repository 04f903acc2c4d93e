#include "ui/chat/picture_png_win.h"

#include "ui/chat/chat_transfer.h"
#include "ui/gdiplus_win.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace zel {

bool dibToPng(std::string_view dib, std::string& png) {
    png.clear();
    const std::optional<DibLayout> layout = dibLayout(dib);
    if (!layout || !pastedPictureAllowed(layout->size) || !ensureGdiplus()) return false;
    // The header and the pixels, aligned as the bitmap functions expect them
    // (copied only when they are not: a large screenshot is held once).
    std::vector<DWORD> copy;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(dib.data());
    if (reinterpret_cast<std::uintptr_t>(bytes) % alignof(DWORD) != 0) {
        copy.resize((dib.size() + sizeof(DWORD) - 1) / sizeof(DWORD));
        std::memcpy(copy.data(), dib.data(), dib.size());
        bytes = reinterpret_cast<const unsigned char*>(copy.data());
    }
    const auto* info = reinterpret_cast<const BITMAPINFO*>(bytes);
    Gdiplus::Bitmap picture(info, const_cast<unsigned char*>(bytes) + layout->pixelsOffset);
    if (picture.GetLastStatus() != Gdiplus::Ok) return false;
    png = encodePicture(picture, L"image/png");
    return !png.empty();
}

} // namespace zel
