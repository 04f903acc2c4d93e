#include "ui/gdiplus_win.h"

#include <cwchar>
#include <memory>
#include <vector>

namespace zel {

namespace {

class GdiplusSession {
  public:
    GdiplusSession() {
        Gdiplus::GdiplusStartupInput input;
        ok_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiplusSession() {
        if (ok_) Gdiplus::GdiplusShutdown(token_);
    }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    bool ok() const { return ok_; }

  private:
    ULONG_PTR token_ = 0;
    bool ok_ = false;
};

struct StreamReleaser {
    void operator()(IStream* s) const {
        if (s) s->Release();
    }
};
using UniqueStream = std::unique_ptr<IStream, StreamReleaser>;

// What was written into a stream on a global memory block.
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

bool ensureGdiplus() {
    static const GdiplusSession session;
    return session.ok();
}

bool gdiplusEncoder(const wchar_t* mimeType, CLSID& clsid) {
    UINT count = 0, bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || count == 0 || bytes == 0)
        return false;
    std::vector<unsigned char> buffer(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (codecs[i].MimeType && std::wcscmp(codecs[i].MimeType, mimeType) == 0) {
            clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

std::string encodePicture(Gdiplus::Image& picture, const wchar_t* mimeType,
                          const Gdiplus::EncoderParameters* parameters) {
    CLSID clsid;
    if (!gdiplusEncoder(mimeType, clsid)) return {};
    IStream* raw = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &raw)) || !raw) return {};
    UniqueStream stream(raw);
    if (picture.Save(stream.get(), &clsid, parameters) != Gdiplus::Ok) return {};
    return streamBytes(stream.get());
}

} // namespace zel
