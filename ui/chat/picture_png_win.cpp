#include "ui/chat/picture_png_win.h"

#include "ui/chat/chat_transfer.h"
#include "ui/gdiplus_win.h"

#include <windows.h>

#include <objidl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// The GDI+ headers of some SDKs use min and max, which NOMINMAX removes.
namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>

namespace zel {

namespace {

struct StreamReleaser {
    void operator()(IStream* s) const {
        if (s) s->Release();
    }
};
using UniqueStream = std::unique_ptr<IStream, StreamReleaser>;

bool pngEncoder(CLSID& clsid) {
    UINT count = 0, bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || count == 0 || bytes == 0)
        return false;
    std::vector<unsigned char> buffer(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (codecs[i].MimeType && wcscmp(codecs[i].MimeType, L"image/png") == 0) {
            clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

std::string streamBytes(IStream* stream) {
    HGLOBAL memory = nullptr;
    if (FAILED(GetHGlobalFromStream(stream, &memory)) || !memory) return {};
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return {};
    const SIZE_T size = static_cast<SIZE_T>(stat.cbSize.QuadPart);
    if (size == 0 || size > GlobalSize(memory)) return {};
    const void* data = GlobalLock(memory);
    if (!data) return {};
    std::string bytes(static_cast<const char*>(data), size);
    GlobalUnlock(memory);
    return bytes;
}

} // namespace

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
    CLSID clsid;
    if (!pngEncoder(clsid)) return false;
    IStream* raw = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &raw)) || !raw) return false;
    UniqueStream stream(raw);
    if (picture.Save(stream.get(), &clsid, nullptr) != Gdiplus::Ok) return false;
    png = streamBytes(stream.get());
    return !png.empty();
}

} // namespace zel
