// Screen frames decoded with GDI+: JPEG and PNG made by GDI+ itself and a
// JPEG from the substitute server's agent, garbage and cut-short pictures
// (the previous frame stays), the size rule and the stretched painting.
#include "core/text.h"
#include "ui/gdiplus_win.h"
#include "ui/rdp/frame_decode_win.h"
#include "ui/rdp/frame_decoder_win.h"
#include "ui/rdp/frame_paint_win.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::rdp;

namespace {

// A w × h picture: left half red, right half blue, encoded by GDI+.
std::string encodedPicture(const wchar_t* mime, int w, int h) {
    if (!startFrameDecoder()) return {};
    Gdiplus::Bitmap picture(w, h, PixelFormat24bppRGB);
    {
        Gdiplus::Graphics g(&picture);
        Gdiplus::SolidBrush red(Gdiplus::Color(255, 220, 20, 20));
        Gdiplus::SolidBrush blue(Gdiplus::Color(255, 20, 20, 220));
        g.FillRectangle(&red, 0, 0, w / 2, h);
        g.FillRectangle(&blue, w / 2, 0, w - w / 2, h);
    }
    return encodePicture(picture, mime);
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, not
// an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Pixel {
    int r, g, b;
};

// A pixel of a bitmap, read back through a 32-bit top-down copy.
Pixel pixelOf(HBITMAP bitmap, int w, int h, int x, int y) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    // A negative height asks for the top row first, so pixel (x, y) is at y * w + x; with a
    // positive one y would count from the bottom.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Rows of 32-bit pixels always end on a four-byte boundary, so w * h elements hold the picture
    // without padding.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap, 0, h, pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    const std::uint32_t p = pixels[static_cast<std::size_t>(y) * w + x];
    // Each value is laid out as 0x00RRGGBB: the painted red 0x00DC1414 comes apart into 220, 20
    // and 20.
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
            static_cast<int>(p & 0xFF)};
}

// The bounds leave room for JPEG loss and smoothing around the painted 220, 20, 20. An even mix of
// both halves, about 120, 20, 120, is neither reddish nor bluish, so a blurred seam cannot pass
// for a half.
bool reddish(Pixel p) {
    return p.r > 150 && p.g < 90 && p.b < 90;
}
bool bluish(Pixel p) {
    return p.b > 150 && p.r < 90 && p.g < 90;
}

// A size of 0 means that none was announced, and the picture's own size then counts.
FrameData frameOf(const std::string& bytes, int w = 0, int h = 0) {
    return FrameData{base64Encode(bytes), w, h};
}

// Each test gets a fresh JPEG and PNG. Their sizes differ, 64 × 48 and 40 × 30, so the width alone
// tells which of the two is in a frame.
class FrameDecodeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(startFrameDecoder());
        jpeg_ = encodedPicture(L"image/jpeg", 64, 48);
        png_ = encodedPicture(L"image/png", 40, 30);
        // An encoder that failed gave an empty string; stopping here keeps that from looking like
        // a decoding failure later.
        ASSERT_GT(jpeg_.size(), 100u);
        ASSERT_GT(png_.size(), 50u);
    }
    std::string jpeg_, png_;
};

TEST_F(FrameDecodeTest, JpegAndPngBecome32BitBitmaps) {
    const struct {
        const std::string* bytes;
        int w, h;
    } cases[] = {{&jpeg_, 64, 48}, {&png_, 40, 30}};
    for (const auto& c : cases) {
        FrameImage image = decodePicture(*c.bytes);
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(image.width(), c.w);
        EXPECT_EQ(image.height(), c.h);
        BITMAP info{};
        // GetObjectW returns the number of bytes it filled in, so a full count shows that the
        // handle really is a bitmap.
        ASSERT_EQ(GetObjectW(image.bitmap(), sizeof(info), &info), static_cast<int>(sizeof(info)));
        EXPECT_EQ(info.bmWidth, c.w);
        EXPECT_EQ(info.bmHeight, c.h);
        EXPECT_EQ(info.bmBitsPixel, 32);
        // The samples lie near the outer edges, far from the seam: in the 64 pixel picture columns
        // 2 and 61, with the colours meeting at 32.
        EXPECT_TRUE(reddish(pixelOf(image.bitmap(), c.w, c.h, 2, c.h / 2)));
        EXPECT_TRUE(bluish(pixelOf(image.bitmap(), c.w, c.h, c.w - 3, c.h / 2)));
    }
}

TEST_F(FrameDecodeTest, AgentJpegFromTheSubstituteServer) {
    // A frame of the substitute server's synthetic agent (made with ImageMagick).
    const std::string bytes = readFile(ZEL_SOURCE_DIR "/tests/data/rdp-agent-frame.jpg");
    // A missing test file reads as empty, so this tells it apart from a picture that does not
    // decode.
    ASSERT_GT(bytes.size(), 100u);
    FrameImage image = decodePicture(bytes);
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.width(), 320);
    EXPECT_EQ(image.height(), 180);
}

TEST_F(FrameDecodeTest, SizeIsAnnouncedOrTakenFromThePicture) {
    ScreenFrame frame;
    // The announced size is kept beside the picture and does not resize it: the frame says 1920 ×
    // 1080 while its image stays 64 wide.
    EXPECT_TRUE(applyFrame(frame, frameOf(jpeg_, 1920, 1080)));
    EXPECT_EQ(frame.width, 1920);
    EXPECT_EQ(frame.height, 1080);
    EXPECT_EQ(frame.image.width(), 64);

    // Each side is settled on its own: the width of 0 is replaced by the picture's 40, the
    // announced 700 stays.
    EXPECT_TRUE(applyFrame(frame, frameOf(png_, 0, 700)));
    EXPECT_EQ(frame.width, 40);
    EXPECT_EQ(frame.height, 700);
    // A negative side counts as not announced, so the height is the picture's 30.
    EXPECT_TRUE(applyFrame(frame, frameOf(png_, 900, -1)));
    EXPECT_EQ(frame.width, 900);
    EXPECT_EQ(frame.height, 30);
}

TEST_F(FrameDecodeTest, WrappedBase64IsRead) {
    std::string text = base64Encode(jpeg_);
    std::string wrapped;
    // Lines of 76 characters, as in mail; substr shortens the last one by itself.
    for (std::size_t i = 0; i < text.size(); i += 76)
        wrapped += text.substr(i, 76) + "\r\n";
    ScreenFrame frame;
    EXPECT_TRUE(applyFrame(frame, FrameData{wrapped, 0, 0}));
    EXPECT_EQ(frame.width, 64);
}

TEST_F(FrameDecodeTest, UndecodableFramesKeepThePreviousOne) {
    ScreenFrame frame;
    ASSERT_TRUE(applyFrame(frame, frameOf(jpeg_, 1280, 720)));
    // The handle is kept to compare with: if it is still the same after a refused frame, the old
    // bitmap was neither replaced nor decoded again.
    const HBITMAP before = frame.image.bitmap();

    // The factor 131 is odd, so the pattern runs through all 256 byte values before it repeats. It
    // starts with 0x07 0x8A, which is no picture signature.
    std::string garbage(4000, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    // Every case announces 10 × 10, so a size taken over from a refused frame would show up
    // against 1280 × 720. The one-byte cut splits the JPEG end marker FF D9, and the PNG cut of 20
    // bytes reaches past the 12-byte IEND chunk into the one before it.
    const struct {
        const char* name;
        FrameData data;
    } cases[] = {
        {"empty data", FrameData{"", 10, 10}},
        {"not Base64 at all", FrameData{"!!!!", 10, 10}},
        {"garbage bytes", frameOf(garbage, 10, 10)},
        {"truncated JPEG", frameOf(jpeg_.substr(0, jpeg_.size() * 2 / 3), 10, 10)},
        {"JPEG without its last byte", frameOf(jpeg_.substr(0, jpeg_.size() - 1), 10, 10)},
        {"truncated PNG", frameOf(png_.substr(0, png_.size() - 20), 10, 10)},
        {"JPEG header only", frameOf(jpeg_.substr(0, 20), 10, 10)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(applyFrame(frame, c.data)) << c.name;
        EXPECT_EQ(frame.image.bitmap(), before) << c.name;
        EXPECT_EQ(frame.width, 1280) << c.name;
        EXPECT_EQ(frame.height, 720) << c.name;
    }
    EXPECT_TRUE(decodePicture(garbage).empty());
    EXPECT_TRUE(decodePicture("").empty());
}

TEST_F(FrameDecodeTest, PaintStretchesTheWholePicture) {
    FrameImage image = decodePicture(png_);
    ASSERT_FALSE(image.empty());
    // A 200 × 144 target: the band of 44 on top stays as it was.
    const int w = 200, h = 144;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made for the screen DC, not the memory DC: a new memory DC holds a monochrome
    // bitmap and would give another monochrome one.
    HBITMAP target = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, target);
    RECT all{0, 0, w, h};
    HBRUSH grey = CreateSolidBrush(RGB(17, 17, 17));
    // A known grey everywhere makes any painting outside the target rectangle visible.
    FillRect(dc, &all, grey);
    DeleteObject(grey);
    // The 40 × 30 picture is stretched to 200 × 100, so the seam moves from column 20 to column
    // 100. An empty image and a rectangle without height are refused with false.
    EXPECT_TRUE(paintFrame(dc, image, Rect{0, 44, w, h - 44}));
    EXPECT_FALSE(paintFrame(dc, FrameImage{}, Rect{0, 44, w, h - 44}));
    EXPECT_FALSE(paintFrame(dc, image, Rect{0, 44, w, 0}));
    // GetDIBits needs a bitmap that is not selected into a DC, so the target is taken out before
    // its pixels are read.
    SelectObject(dc, old);
    DeleteDC(dc);

    const Pixel band = pixelOf(target, w, h, 100, 20);
    EXPECT_EQ(band.r, 17);
    EXPECT_EQ(band.b, 17);
    // Near the seam the samples are at columns 90 and 110, ten to either side of 100; the others
    // check that the picture reaches the edges.
    EXPECT_TRUE(reddish(pixelOf(target, w, h, 5, 50)));
    EXPECT_TRUE(reddish(pixelOf(target, w, h, 90, h - 2)));
    EXPECT_TRUE(bluish(pixelOf(target, w, h, 110, 50)));
    EXPECT_TRUE(bluish(pixelOf(target, w, h, w - 2, h - 2)));
    DeleteObject(target);
}

TEST_F(FrameDecodeTest, DecodedFramesCarryACopyFittedToTheScreenArea) {
    // The fitted copy takes exactly the area given and not the picture's proportions: 40 × 30
    // becomes 100 × 60. The frame's size follows the announcement rule and does not depend on the
    // area.
    std::optional<DecodedFrame> d = decodeFrame(frameOf(png_, 0, 1080), 100, 60);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->frame.width, 40); // from the picture
    EXPECT_EQ(d->frame.height, 1080);
    ASSERT_FALSE(d->fitted.empty());
    EXPECT_EQ(d->fitted.width(), 100);
    EXPECT_EQ(d->fitted.height(), 60);
    EXPECT_TRUE(reddish(pixelOf(d->fitted.bitmap(), 100, 60, 5, 30)));
    EXPECT_TRUE(bluish(pixelOf(d->fitted.bitmap(), 100, 60, 95, 30)));
    // No area yet: the picture alone, stretched when painted.
    d = decodeFrame(frameOf(jpeg_), 0, 60);
    // One side of 0 is enough for the area to count as unknown; the frame itself is still decoded.
    ASSERT_TRUE(d.has_value());
    EXPECT_TRUE(d->fitted.empty());
    EXPECT_FALSE(decodeFrame(frameOf("not a picture"), 100, 60).has_value());
    EXPECT_FALSE(decodeFrame(FrameData{}, 100, 60).has_value());
}

TEST_F(FrameDecodeTest, TheDecoderThreadShowsTheNewestFrameAndSkipsBadOnes) {
    auto slot = std::make_shared<FrameSlot>();
    // Atomic because the decoder's thread raises it while the test thread reads it.
    std::atomic<int> ready{0};
    // Held by pointer so that the test can end the thread before its last check.
    auto decoder = std::make_unique<FrameDecoder>(slot, [&] { ++ready; });
    decoder->setArea(20, 10);
    // Three frames arrive before the decoder wakes: only the newest is decoded.
    for (int w : {101, 102, 103})
        slot->post(frameOf(png_, w, 7));
    ASSERT_TRUE(decoder->wake());
    // Waits at most 400 × 25 ms, ten seconds, and returns as soon as the count is reached.
    auto waitReady = [&](int n) {
        for (int i = 0; i < 400 && ready.load() < n; ++i)
            Sleep(25);
        return ready.load() >= n;
    };
    ASSERT_TRUE(waitReady(1));
    std::optional<DecodedFrame> d = decoder->take();
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->frame.width, 103);
    EXPECT_EQ(d->fitted.width(), 20);
    // A frame is handed out once; a second take without a new frame is empty.
    EXPECT_FALSE(decoder->take().has_value());
    // The frames of widths 101 and 102 were replaced in the slot before they were decoded, which
    // makes two.
    EXPECT_EQ(slot->dropped(), 2u);

    // An undecodable frame brings nothing; the good one after it does.
    slot->post(frameOf("garbage"));
    // The decoder may fetch the garbage or find it already replaced by the next frame. Either way
    // just one more frame becomes ready, so the checks do not depend on timing.
    ASSERT_TRUE(decoder->wake());
    slot->post(frameOf(jpeg_, 9, 9));
    ASSERT_TRUE(decoder->wake());
    ASSERT_TRUE(waitReady(2));
    d = decoder->take();
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->frame.width, 9);
    decoder.reset(); // stops and joins
    // With the thread joined the count can no longer change. Exactly 2 shows that the garbage
    // never reached the callback.
    EXPECT_EQ(ready.load(), 2);
}

// A whole picture followed by padding of any length is shown: it is what
// the decoder accepts.
TEST_F(FrameDecodeTest, PicturesFollowedByPaddingAreShown) {
    for (const std::string* picture : {&jpeg_, &png_}) {
        for (std::size_t padding : {65u, 4096u}) {
            FrameImage image = decodePicture(*picture + std::string(padding, '\0'));
            ASSERT_FALSE(image.empty()) << padding;
            EXPECT_TRUE(reddish(
                pixelOf(image.bitmap(), image.width(), image.height(), 2, image.height() / 2)));
        }
    }
    ScreenFrame frame;
    // The same holds with spaces as padding, through Base64 and applyFrame.
    EXPECT_TRUE(applyFrame(frame, frameOf(jpeg_ + std::string(300, ' '), 1280, 720)));
    EXPECT_EQ(frame.image.width(), 64);
}

// Pictures wider or taller than 8192 pixels are never decoded (one of
// 30000 x 30000 would take gigabytes); the frame on show stays.
TEST_F(FrameDecodeTest, PicturesBeyondTheSizeLimitAreRefused) {
    const struct {
        const wchar_t* mime;
        int w, h;
        bool shown;
    } cases[] = {
        {L"image/png", 8192, 2, true},   {L"image/png", 8193, 2, false},
        {L"image/png", 2, 8193, false},  {L"image/jpeg", 8192, 8, true},
        {L"image/jpeg", 8200, 8, false}, {L"image/bmp", 8193, 1, false},
        {L"image/bmp", 16, 16, true},
    };
    for (const auto& c : cases) {
        // The encoder itself makes these sizes, so an empty image below comes from the decoder's
        // limit and not from a missing picture.
        const std::string bytes = encodedPicture(c.mime, c.w, c.h);
        ASSERT_FALSE(bytes.empty());
        FrameImage image = decodePicture(bytes);
        // The limit is inclusive and holds for each side alone: 8192 × 2 is shown, 8193 × 2 and 2
        // × 8193 are not, however few pixels they have.
        EXPECT_EQ(!image.empty(), c.shown) << c.w << "x" << c.h;
    }
    ScreenFrame frame;
    ASSERT_TRUE(applyFrame(frame, frameOf(jpeg_, 1280, 720)));
    const HBITMAP before = frame.image.bitmap();
    // A PNG claiming 30000 x 30000 pixels: refused from its header alone.
    std::string huge = png_;
    // Width and height stand at bytes 16 and 20 of a PNG, after the 8-byte signature and the
    // length and name of the first chunk. They are big-endian: 30000 is written as 00 00 75 30.
    for (int i = 0; i < 2; ++i) {
        const std::uint32_t side = 30000;
        for (int b = 0; b < 4; ++b)
            huge[16 + 4 * i + b] = static_cast<char>((side >> (24 - 8 * b)) & 0xFF);
    }
    EXPECT_FALSE(applyFrame(frame, frameOf(huge, 10, 10)));
    EXPECT_EQ(frame.image.bitmap(), before);
    EXPECT_EQ(frame.width, 1280);
}

// More Base64 text than 16 MiB is not even read; up to it, a picture in it is.
TEST_F(FrameDecodeTest, FrameTextBeyondTheLimitIsDropped) {
    const std::string text = base64Encode(jpeg_);
    // Line breaks are skipped by the reader, so they pad the text to any length.
    std::string atLimit = text + std::string((16u << 20) - text.size(), '\n');
    ScreenFrame frame;
    EXPECT_TRUE(applyFrame(frame, FrameData{atLimit, 0, 0}));
    EXPECT_EQ(frame.width, 64);
    // One more character takes the text past 16,777,216. The picture in it is unchanged, so only
    // the length can be the reason for the refusal.
    atLimit += '\n';
    EXPECT_FALSE(applyFrame(frame, FrameData{atLimit, 99, 99}));
    EXPECT_EQ(frame.width, 64);
    EXPECT_FALSE(decodeFrame(FrameData{atLimit, 0, 0}, 10, 10).has_value());
}

// A decoding that fails by an exception (no memory for a picture, say) ends
// neither the decoder's thread nor the program: the frame is dropped and the
// next one is shown.
TEST_F(FrameDecodeTest, TheDecoderThreadSurvivesAFailingDecode) {
    auto slot = std::make_shared<FrameSlot>();
    std::atomic<int> ready{0};
    std::atomic<int> calls{0};
    // The third argument stands in for the decoding and fails on chosen widths. Being declared
    // last, the decoder is destroyed first, while the counters its lambdas refer to still exist.
    FrameDecoder decoder(
        slot, [&] { ++ready; },
        [&](const FrameData& data, int w, int h) -> std::optional<DecodedFrame> {
            // Counted before the throw, so that waitCalls sees the failing calls too.
            ++calls;
            if (data.w == 666) throw std::bad_alloc();
            if (data.w == 667) throw std::runtime_error("decoder failure");
            return decodeFrame(data, w, h);
        });
    decoder.setArea(20, 10);
    auto waitCalls = [&](int n) {
        for (int i = 0; i < 400 && calls.load() < n; ++i)
            Sleep(25);
        return calls.load() >= n;
    };
    slot->post(frameOf(png_, 666, 1));
    ASSERT_TRUE(decoder.wake());
    // Each failing frame must have been picked up before the next is posted; otherwise the newer
    // one could replace it in the slot and the exception would never happen.
    ASSERT_TRUE(waitCalls(1));
    slot->post(frameOf(png_, 667, 1));
    ASSERT_TRUE(decoder.wake());
    ASSERT_TRUE(waitCalls(2));
    slot->post(frameOf(png_, 321, 1));
    ASSERT_TRUE(decoder.wake());
    for (int i = 0; i < 400 && ready.load() < 1; ++i)
        Sleep(25);
    // Only the third frame became ready: a decode that throws does not call the callback.
    ASSERT_EQ(ready.load(), 1);
    std::optional<DecodedFrame> d = decoder.take();
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->frame.width, 321);
}

} // namespace
