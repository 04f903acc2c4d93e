// Frame rules without a decoder: the remote screen size, cut-short pictures,
// and the slot in which only the newest waiting frame is kept.
#include "ui/rdp/frame_bytes.h"
#include "ui/rdp/frame_slot.h"

#include <gtest/gtest.h>

#include <atomic>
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

std::string jpegLike(std::string body, std::string tail = "") {
    return std::string("\xFF\xD8\xFF\xE0", 4) + body + std::string("\xFF\xD9", 2) + tail;
}

std::string pngLike(std::string body, std::string tail = "") {
    return std::string("\x89PNG\r\n\x1A\n", 8) + body +
           std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12) + tail;
}

TEST(RdpFrame, CutShortPicturesAreRefused) {
    const std::string jpeg = jpegLike(std::string(500, 'j'));
    const std::string png = pngLike(std::string(500, 'p'));
    EXPECT_EQ(pictureFormat(jpeg), PictureFormat::Jpeg);
    EXPECT_EQ(pictureFormat(png), PictureFormat::Png);
    EXPECT_EQ(pictureFormat("GIF89a..."), PictureFormat::Other);

    EXPECT_TRUE(pictureComplete(jpeg));
    EXPECT_TRUE(pictureComplete(png));
    EXPECT_TRUE(pictureComplete(jpegLike("x", std::string(64, '\0')))); // padding after the end
    EXPECT_TRUE(pictureComplete(pngLike("x", std::string(64, '\0'))));
    EXPECT_FALSE(pictureComplete(jpegLike("x", std::string(65, '\0'))));
    EXPECT_FALSE(pictureComplete(jpeg.substr(0, jpeg.size() - 1)));
    EXPECT_FALSE(pictureComplete(jpeg.substr(0, 200)));
    EXPECT_FALSE(pictureComplete(png.substr(0, png.size() - 5)));
    EXPECT_FALSE(pictureComplete(png.substr(0, 100)));
    EXPECT_FALSE(
        pictureComplete(std::string("\xFF\xD8\xFF\xD9", 4))); // the start marker is not the end
    // Other formats are left to the decoder; nothing is nothing.
    EXPECT_TRUE(pictureComplete("BM not checked here"));
    EXPECT_FALSE(pictureComplete(""));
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
