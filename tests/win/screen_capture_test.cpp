// The timetable screenshot: a JPEG that GDI+ decodes to the reduced size of
// the screen, with the screen's content in it.
#include "core/text.h"
#include "ui/schedule/course_rules.h"
#include "ui/gdiplus_win.h"
#include "ui/schedule/screen_capture_win.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace zel;

namespace {

// Sends bitmaps of one colour and the live screen through the screenshot code, then decodes the
// JPEG with GDI+ and compares its size and colours with what went in. The encoder tests get their
// input from solidBitmap; the capture test puts a ColourPatch on the screen and unwraps the data
// URL first. Both ways end in decodeJpeg, whose result may be sampled only when its ok is set, and
// similar then allows for the loss of the compression.
struct Rgb8 {
    int r, g, b;
};

// A JPEG decoded by GDI+: its size and a few sampled pixels.
struct Decoded {
    // Set last, after every check has passed; until then the bitmap may be null and at must not be
    // called.
    bool ok = false;
    int width = 0;
    int height = 0;
    std::unique_ptr<Gdiplus::Bitmap> bitmap;

    Rgb8 at(int x, int y) const {
        Gdiplus::Color c;
        bitmap->GetPixel(x, y, &c);
        return {c.GetR(), c.GetG(), c.GetB()};
    }
};

Decoded decodeJpeg(const std::string& bytes) {
    Decoded d;
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xD8)
        return d; // not a JPEG start-of-image marker
    // CreateStreamOnHGlobal needs movable memory, which has to be locked to get a pointer for the
    // copy.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    void* p = GlobalLock(memory);
    memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    // TRUE hands the memory to the stream, which frees it with its last reference.
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) return d;
    d.bitmap.reset(Gdiplus::Bitmap::FromStream(stream));
    // Gives up this function's reference only; the bitmap holds its own for as long as it reads
    // from the stream.
    stream->Release();
    // FromStream can return an object even when it could not read the picture, so the status
    // counts as well as the pointer.
    if (!d.bitmap || d.bitmap->GetLastStatus() != Gdiplus::Ok) return d;
    GUID format;
    d.bitmap->GetRawFormat(&format);
    // GDI+ opens PNG and BMP just as readily, so the format is checked and not inferred from the
    // decoding.
    if (format != Gdiplus::ImageFormatJPEG) return d;
    d.width = static_cast<int>(d.bitmap->GetWidth());
    d.height = static_cast<int>(d.bitmap->GetHeight());
    d.ok = true;
    return d;
}

// A w × h bitmap filled with one colour.
HBITMAP solidBitmap(int w, int h, COLORREF color) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT rc{0, 0, w, h};
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(memory, &rc, brush);
    DeleteObject(brush);
    // A bitmap can be selected into only one DC at a time, so it is released here before the
    // caller uses it. The caller also has to delete it.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

// The tolerance applies to each channel alone: a wanted 200 accepts 176 to 224.
bool similar(const Rgb8& got, const Rgb8& want, int tolerance = 24) {
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance;
}

TEST(ScreenCapture, ReducedToTheLongSideLimitAndDecodable) {
    ASSERT_TRUE(ensureGdiplus());
    // The long side is brought to 1280 and the other follows by integer division: 3000 × 1000
    // gives 1000 * 1280 / 3000 = 426. For 4000 × 2 the division gives 0, which is raised to 1.
    struct Case {
        int w, h;
        int wantW, wantH;
    } cases[] = {
        {2560, 1440, 1280, 720}, // halved
        {1280, 800, 1280, 800},  // at the limit: unchanged
        {800, 600, 800, 600},    // never enlarged
        {1440, 2560, 720, 1280}, // portrait: the long side is the height
        {3000, 1000, 1280, 426}, // truncated, not rounded
        {4000, 2, 1280, 1},      // at least one pixel
    };
    for (const Case& c : cases) {
        HBITMAP source = solidBitmap(c.w, c.h, RGB(200, 30, 40));
        EncodedPicture picture = encodeReducedJpeg(source, c.w, c.h);
        DeleteObject(source);
        Decoded d = decodeJpeg(picture.jpeg);
        ASSERT_TRUE(d.ok) << c.w << "x" << c.h;
        EXPECT_EQ(d.width, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(d.height, c.wantH) << c.w << "x" << c.h;
        EXPECT_EQ(picture.width, c.wantW);
        EXPECT_EQ(picture.height, c.wantH);
        // The colour survives, corners included (no dark border from the filter).
        for (auto [x, y] : {std::pair{d.width / 2, d.height / 2}, std::pair{0, 0},
                            std::pair{d.width - 1, d.height - 1}})
            EXPECT_TRUE(similar(d.at(x, y), {200, 30, 40}))
                << c.w << "x" << c.h << " at " << x << "," << y;
    }
}

TEST(ScreenCapture, NothingToEncodeGivesNothing) {
    EXPECT_TRUE(encodeReducedJpeg(nullptr, 100, 100).jpeg.empty());
    // A real bitmap, so that in the next two calls only the zero side can be the reason for the
    // empty result.
    HBITMAP source = solidBitmap(10, 10, RGB(0, 0, 0));
    EXPECT_TRUE(encodeReducedJpeg(source, 0, 10).jpeg.empty());
    EXPECT_TRUE(encodeReducedJpeg(source, 10, 0).jpeg.empty());
    DeleteObject(source);
}

// A window painted in one colour, standing on the screen while it is captured.
struct ColourPatch {
    HWND window = nullptr;
    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            // BeginPaint marks the window as painted. Without it WM_PAINT would keep coming and
            // the message loop in the constructor would not run dry.
            HDC dc = BeginPaint(h, &ps);
            RECT rc;
            GetClientRect(h, &rc);
            HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
            FillRect(dc, &rc, brush);
            DeleteObject(brush);
            EndPaint(h, &ps);
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    }
    ColourPatch(int x, int y, int w, int h) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZelTestColourPatch";
        RegisterClassW(&wc);
        // Topmost keeps other windows from covering the patch, and a popup has no frame, so the
        // colour fills the whole rectangle.
        window = CreateWindowExW(WS_EX_TOPMOST, L"ZelTestColourPatch", L"", WS_POPUP | WS_VISIBLE,
                                 x, y, w, h, nullptr, nullptr, wc.hInstance, nullptr);
        UpdateWindow(window);
        // Pumps messages for about 200 ms, 20 rounds of 10 ms, so that the painted window has time
        // to appear on the screen.
        for (int i = 0; i < 20; ++i) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            Sleep(10);
        }
    }
    ~ColourPatch() { DestroyWindow(window); }
};

TEST(ScreenCapture, PrimaryScreenAsJpegDataUrlOfTheReducedSize) {
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_GT(screenW, 0);
    const ScreenshotSize want = screenshotTargetSize(screenW, screenH);
    // The patch must live until the capture is done; its destructor removes the window.
    ColourPatch patch(100, 100, 300, 200);

    const std::string url = captureScreenJpeg();
    const std::string prefix = "data:image/jpeg;base64,";
    ASSERT_EQ(url.compare(0, prefix.size(), prefix), 0);
    std::string jpeg;
    ASSERT_TRUE(base64Decode(std::string_view(url).substr(prefix.size()), jpeg));
    Decoded d = decodeJpeg(jpeg);
    ASSERT_TRUE(d.ok);
    // The expected size comes from the same rule the capture uses, so the test holds on a screen
    // of any resolution.
    EXPECT_EQ(d.width, want.width);
    EXPECT_EQ(d.height, want.height);
    std::printf("screen %dx%d captured as a %dx%d JPEG of %zu bytes\n", screenW, screenH, d.width,
                d.height, jpeg.size());

    // The middle of the patch, scaled like the picture, shows its colour.
    const int x = 250 * want.width / screenW;
    // The patch spans 100 to 400 across and 100 to 300 down, so its middle is (250, 200). On a
    // 2560 × 1440 screen reduced to 1280 × 720 that becomes (125, 100).
    const int y = 200 * want.height / screenH;
    const Rgb8 seen = d.at(x, y);
    EXPECT_TRUE(similar(seen, {0, 0, 255})) << seen.r << "," << seen.g << "," << seen.b;
}

} // namespace
