// Frame rules without a decoder: the remote screen size, cut-short pictures,
// the sizes and limits checked before decoding, and the slot in which only
// the newest waiting frame is kept.
#include "ui/rdp/frame_bytes.h"
#include "ui/rdp/frame_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

using namespace zel::rdp;

namespace {

TEST(RdpFrame, SizeTakenFromThePictureBelowOne) {
    const struct {
        int w, h, pw, ph;
        FrameSize size;
    } cases[] = {
        {1920, 1080, 960, 540, {1920, 1080}}, // the announced screen size wins
        {0, 1080, 960, 540, {960, 1080}},     {1920, 0, 960, 540, {1920, 540}},
        {-5, -1, 960, 540, {960, 540}},       {1, 1, 960, 540, {1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frameSize(c.w, c.h, c.pw, c.ph), c.size) << c.w << "x" << c.h;
}

std::string be16(int v) {
    return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}
std::string be32(std::uint32_t v) {
    return be16(static_cast<int>(v >> 16)) + be16(static_cast<int>(v & 0xFFFF));
}
std::string le16(int v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string le32(std::uint32_t v) {
    return le16(static_cast<int>(v & 0xFFFF)) + le16(static_cast<int>(v >> 16));
}
std::string segment(unsigned char marker, const std::string& data) {
    return std::string("\xFF") + static_cast<char>(marker) +
           be16(static_cast<int>(data.size()) + 2) + data;
}

// A JPEG in the layout of a real one: JFIF header, a quantisation table
// holding the bytes of the end marker, the frame header with the size, a
// scan whose data has stuffed bytes and a restart marker, the end marker,
// then `tail`.
std::string jpegOf(int w, int h, const std::string& tail = "") {
    std::string table(65, '\x10');
    table[10] = '\xFF';
    table[11] = '\xD9';
    std::string scanData;
    for (int i = 0; i < 300; ++i)
        scanData += static_cast<char>((i * 37) & 0x7F);
    scanData += std::string("\xFF\x00\x12\xFF\xD0\x34\xFF\x00", 8);
    return std::string("\xFF\xD8", 2) +
           segment(0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14)) +
           segment(0xDB, table) +
           segment(0xC0, std::string("\x08", 1) + be16(h) + be16(w) +
                             std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10)) +
           segment(0xDA, std::string("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10)) + scanData +
           std::string("\xFF\xD9", 2) + tail;
}

std::string chunk(const std::string& type, const std::string& data) {
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + std::string("CRC!", 4);
}

// A PNG: header chunk with the size, a data chunk holding the bytes of an
// end chunk, the end chunk, then `tail`.
std::string pngOf(std::uint32_t w, std::uint32_t h, const std::string& tail = "") {
    const std::string data = std::string(40, 'd') + std::string("\0\0\0\0IEND", 8) + "more";
    return std::string("\x89PNG\r\n\x1A\n", 8) +
           chunk("IHDR", be32(w) + be32(h) + std::string("\x08\x02\0\0\0", 5)) +
           chunk("IDAT", data) + chunk("IEND", "") + tail;
}

TEST(RdpFrame, CutShortPicturesAreRefused) {
    const std::string jpeg = jpegOf(320, 180);
    const std::string png = pngOf(320, 180);
    EXPECT_EQ(pictureFormat(jpeg), PictureFormat::Jpeg);
    EXPECT_EQ(pictureFormat(png), PictureFormat::Png);
    EXPECT_EQ(pictureFormat("GIF89a..."), PictureFormat::Other);

    EXPECT_TRUE(pictureComplete(jpeg));
    EXPECT_TRUE(pictureComplete(png));
    // Cut anywhere after the signature, even right behind an end marker
    // inside a table or data. Shorter, it is no known picture at all; either
    // way no prefix reaches the decoder.
    for (std::size_t n = 3; n < jpeg.size(); ++n)
        EXPECT_FALSE(pictureComplete(jpeg.substr(0, n))) << "JPEG cut at " << n;
    for (std::size_t n = 8; n < png.size(); ++n)
        EXPECT_FALSE(pictureComplete(png.substr(0, n))) << "PNG cut at " << n;
    for (std::size_t n = 0; n < jpeg.size(); ++n)
        EXPECT_FALSE(pictureAcceptable(jpeg.substr(0, n))) << "JPEG cut at " << n;
    for (std::size_t n = 0; n < png.size(); ++n)
        EXPECT_FALSE(pictureAcceptable(png.substr(0, n))) << "PNG cut at " << n;
    EXPECT_TRUE(pictureAcceptable(jpeg));
    EXPECT_TRUE(pictureAcceptable(png));
    // The start marker is not the end, and a JPEG without a frame or scan is no picture.
    EXPECT_FALSE(pictureComplete(std::string("\xFF\xD8\xFF\xD9", 4)));
    EXPECT_FALSE(pictureComplete(std::string("\xFF\xD8\xFF\xFE\x00\x04hi\xFF\xD9", 10)));
    // Other formats are left to the decoder; nothing is nothing.
    EXPECT_TRUE(pictureComplete("BM not checked here"));
    EXPECT_FALSE(pictureComplete(""));
}

// Whatever follows the end of a whole picture (padding of any length) does
// not make it incomplete: the decoder shows it.
TEST(RdpFrame, PaddingAfterTheEndIsNotACut) {
    for (std::size_t padding : {1u, 64u, 65u, 1000u, 100000u}) {
        for (char fill : {'\0', ' ', '\xFF'}) {
            EXPECT_TRUE(pictureComplete(jpegOf(64, 48, std::string(padding, fill))))
                << padding << " bytes of " << int(fill);
            EXPECT_TRUE(pictureComplete(pngOf(64, 48, std::string(padding, fill))))
                << padding << " bytes of " << int(fill);
            EXPECT_TRUE(pictureAcceptable(jpegOf(64, 48, std::string(padding, fill))));
        }
    }
    // Bytes between segments are skipped as decoders skip them.
    std::string junk = jpegOf(64, 48);
    junk.insert(2, "junk");
    EXPECT_TRUE(pictureComplete(junk));
}

TEST(RdpFrame, SizesStatedInTheHeaders) {
    const std::string bmpHeader = "BM" + le32(0) + le32(0) + le32(54);
    const struct {
        const char* name;
        std::string bytes;
        FrameSize size;
    } cases[] = {
        {"JPEG", jpegOf(1920, 1080), {1920, 1080}},
        {"PNG", pngOf(640, 480), {640, 480}},
        {"PNG beyond 32 bits", pngOf(0x80000000u, 10), {0, 10}},
        {"GIF", "GIF89a" + le16(800) + le16(600) + "rest", {800, 600}},
        {"GIF87a", "GIF87a" + le16(1) + le16(2), {1, 2}},
        {"BMP", bmpHeader + le32(40) + le32(1024) + le32(768), {1024, 768}},
        {"BMP top-down",
         bmpHeader + le32(40) + le32(1024) + le32(static_cast<std::uint32_t>(-768)),
         {1024, 768}},
        {"BMP core header", bmpHeader + le32(12) + le16(300) + le16(200) + "xxxx", {300, 200}},
        {"BMP negative width",
         bmpHeader + le32(40) + le32(static_cast<std::uint32_t>(-5)) + le32(9),
         {0, 0}},
        {"TIFF little-endian",
         std::string("II*\0", 4) + le32(8) + le16(2) + le16(256) + le16(3) + le32(1) + le32(1280) +
             le16(257) + le16(4) + le32(1) + le32(720) + le32(0),
         {1280, 720}},
        {"TIFF big-endian",
         std::string("MM\0*", 4) + be32(8) + be16(2) + be16(256) + be16(4) + be32(1) + be32(30000) +
             be16(257) + be16(3) + be32(1) + be16(50) + be16(0) + be32(0),
         {30000, 50}},
        {"TIFF with its directory outside", std::string("II*\0", 4) + le32(4000), {0, 0}},
        {"unknown", "RIFF....WEBP", {0, 0}},
        {"nothing", "", {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pictureSize(c.bytes), c.size) << c.name;
}

// A picture that would take gigabytes, or of a kind whose size cannot be
// read first, never reaches the decoder.
TEST(RdpFrame, OnlyPicturesWithinTheLimitsAreDecoded) {
    const struct {
        const char* name;
        std::string bytes;
        bool acceptable;
    } cases[] = {
        {"small JPEG", jpegOf(320, 180), true},
        {"JPEG at the limit", jpegOf(8192, 8192), true},
        {"JPEG one wider", jpegOf(8193, 10), false},
        {"JPEG one taller", jpegOf(10, 8193), false},
        {"JPEG of 30000 x 30000", jpegOf(30000, 30000), false},
        {"JPEG of no height", jpegOf(10, 0), false},
        {"PNG at the limit", pngOf(8192, 1), true},
        {"PNG of 30000 x 30000", pngOf(30000, 30000), false},
        {"PNG cut short", pngOf(10, 10).substr(0, 40), false},
        {"GIF", "GIF89a" + le16(64) + le16(64), true},
        {"GIF too large", "GIF89a" + le16(9000) + le16(64), false},
        {"unknown kind", "RIFF....WEBP....", false},
        {"garbage", std::string(100, 'x'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pictureAcceptable(c.bytes), c.acceptable) << c.name;

    EXPECT_TRUE(frameTextAcceptable(0));
    EXPECT_TRUE(frameTextAcceptable(16u << 20));
    EXPECT_FALSE(frameTextAcceptable((16u << 20) + 1));
}

FrameData frame(int n) {
    return FrameData{"f" + std::to_string(n), n, n};
}

TEST(RdpFrame, SlotKeepsOnlyTheNewest) {
    FrameSlot slot;
    EXPECT_FALSE(slot.take());
    EXPECT_TRUE(slot.post(frame(1)));  // wake the consumer
    EXPECT_FALSE(slot.post(frame(2))); // already woken: 1 is dropped
    EXPECT_FALSE(slot.post(frame(3)));
    auto got = slot.take();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->data, "f3");
    EXPECT_EQ(got->w, 3);
    EXPECT_FALSE(slot.take());
    EXPECT_TRUE(slot.post(frame(4))); // empty again: wake once more
    slot.clear();
    EXPECT_FALSE(slot.take());
    EXPECT_EQ(slot.posted(), 4u);
    EXPECT_EQ(slot.dropped(), 3u);
    EXPECT_EQ(slot.taken(), 1u);
}

TEST(RdpFrame, SlotUnderAFastProducer) {
    // A producer thread posts numbered frames as fast as it can; the consumer
    // takes whatever is newest. Frames only ever move forward, every frame is
    // either taken or counted as dropped, and the last one is never lost.
    FrameSlot slot;
    constexpr int kFrames = 20000;
    std::atomic<int> wakeups{0};
    std::thread producer([&] {
        for (int i = 1; i <= kFrames; ++i)
            if (slot.post(frame(i))) ++wakeups;
    });
    int last = 0;
    int seen = 0;
    while (last < kFrames) {
        auto f = slot.take();
        if (!f) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_GT(f->w, last);
        last = f->w;
        ++seen;
    }
    producer.join();
    EXPECT_EQ(last, kFrames);
    EXPECT_EQ(slot.posted(), static_cast<std::uint64_t>(kFrames));
    EXPECT_EQ(slot.taken() + slot.dropped(), static_cast<std::uint64_t>(kFrames));
    EXPECT_EQ(static_cast<int>(slot.taken()), seen);
    EXPECT_EQ(wakeups.load(), seen); // one wake-up per frame taken
}

} // namespace
