#include "ui/rdp/frame_decoder_win.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace zel::rdp {

namespace {

struct DcDeleter {
    void operator()(HDC dc) const {
        if (dc) DeleteDC(dc);
    }
};
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

} // namespace

FrameImage fitPicture(const FrameImage& picture, int width, int height) {
    if (picture.empty() || width < 1 || height < 1) return {};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP fitted = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!fitted) return {};
    FrameImage out(fitted, width, height);
    MemoryDc source(CreateCompatibleDC(nullptr));
    MemoryDc target(CreateCompatibleDC(nullptr));
    if (!source || !target) return {};
    HGDIOBJ oldSource = SelectObject(source.get(), picture.bitmap());
    HGDIOBJ oldTarget = SelectObject(target.get(), fitted);
    SetStretchBltMode(target.get(), HALFTONE);
    SetBrushOrgEx(target.get(), 0, 0, nullptr);
    const BOOL ok = StretchBlt(target.get(), 0, 0, width, height, source.get(), 0, 0,
                               picture.width(), picture.height(), SRCCOPY);
    SelectObject(target.get(), oldTarget);
    SelectObject(source.get(), oldSource);
    if (!ok) return {};
    return out;
}

std::optional<DecodedFrame> decodeFrame(const FrameData& data, int areaWidth, int areaHeight) {
    DecodedFrame d;
    if (!applyFrame(d.frame, data)) return std::nullopt;
    d.fitted = fitPicture(d.frame.image, areaWidth, areaHeight);
    d.areaWidth = areaWidth;
    d.areaHeight = areaHeight;
    return d;
}

// Frames are numbered as they are taken, and a decoded frame older than one
// already handed over is dropped, so more than one thread could decode. One
// does: with two, on a busy two-core machine each picture took twice as long
// and no more frames were painted (tools/rdp_bench.sh).
constexpr int kDecoderThreads = 1;

struct FrameDecoder::Shared {
    std::shared_ptr<FrameSlot> input;
    std::function<void()> ready;
    FrameDecodeFunction decode;
    std::mutex lock;
    std::condition_variable wake;
    bool pending = false; // something may wait in `input`
    bool stopped = false;
    int areaWidth = 0, areaHeight = 0;
    std::uint64_t takenCount = 0;  // frames taken from `input`
    std::uint64_t newestReady = 0; // number of the newest frame handed to the view
    std::optional<DecodedFrame> decodedFrame;
    std::vector<std::thread> workers;

    void run() {
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            wake.wait(g, [&] { return stopped || pending; });
            if (stopped) return;
            pending = false;
            std::optional<FrameData> newest = input->take();
            if (!newest) continue;
            const std::uint64_t number = ++takenCount;
            const int w = areaWidth, h = areaHeight;
            g.unlock();
            std::optional<DecodedFrame> decoded;
            try {
                decoded = decode(*newest, w, h);
            } catch (...) {
                // The frame is lost; the view keeps what it shows.
            }
            newest.reset(); // its text may be large: not kept while waiting
            g.lock();
            if (stopped) return;
            // Undecodable, or overtaken by a newer frame: the view keeps what it has.
            if (!decoded || number < newestReady) continue;
            newestReady = number;
            const bool wasEmpty = !decodedFrame.has_value();
            decodedFrame = std::move(decoded);
            if (wasEmpty) ready();
        }
    }
};

FrameDecoder::FrameDecoder(std::shared_ptr<FrameSlot> input, std::function<void()> ready,
                           FrameDecodeFunction decode)
    : shared_(std::make_shared<Shared>()) {
    shared_->input = std::move(input);
    shared_->ready = std::move(ready);
    shared_->decode = decode ? std::move(decode) : FrameDecodeFunction(decodeFrame);
    Shared* s = shared_.get();
    for (int i = 0; i < kDecoderThreads; ++i) {
        try {
            shared_->workers.emplace_back([s] { s->run(); });
        } catch (const std::system_error&) {
            break; // fewer threads; none at all: the view decodes on its own thread
        }
    }
    if (shared_->workers.empty()) shared_->stopped = true;
}

FrameDecoder::~FrameDecoder() {
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->stopped = true;
    }
    shared_->wake.notify_all();
    for (std::thread& t : shared_->workers)
        if (t.joinable()) t.join();
}

bool FrameDecoder::wake() {
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        if (shared_->stopped) return false;
        shared_->pending = true;
    }
    shared_->wake.notify_one();
    return true;
}

void FrameDecoder::setArea(int width, int height) {
    std::lock_guard<std::mutex> g(shared_->lock);
    shared_->areaWidth = width;
    shared_->areaHeight = height;
}

std::optional<DecodedFrame> FrameDecoder::take() {
    std::lock_guard<std::mutex> g(shared_->lock);
    std::optional<DecodedFrame> out = std::move(shared_->decodedFrame);
    shared_->decodedFrame.reset();
    return out;
}

} // namespace zel::rdp
