// Remote desktop frames: reading a 1080p frame event (the Base64 decode and
// the "data" field) as a ratio to one memchr pass over the event, and the
// "newest frame wins" slot under a producer faster than its consumer, which
// prints how many frames were shown and how many were dropped.
#include "core/json.h"
#include "core/text.h"
#include "ui/rdp/frame_slot.h"
#include "ui/rdp/rdp_base64.h"
#include "ui/rdp/rdp_events.h"

#include "bench_util.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main() {
    // About what a 1920 × 1080 JPEG of a desktop weighs.
    std::string picture(300000, '\0');
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string text = zel::base64Encode(picture);
    const std::string event = "{\"data\":\"" + text + "\",\"w\":1920,\"h\":1080}";

    const int rounds = 30;
    const double base = bench::memchrPassSeconds(event, rounds);
    volatile std::size_t sink = 0;
    const double decode =
        bench::bestSeconds(rounds, [&] { sink = sink + zel::rdp::base64Decode(text).size(); });
    bench::printRatio("base64Decode of a 300 KB frame", decode, base, text.size());
    std::string strict;
    const double strictDecode = bench::bestSeconds(rounds, [&] {
        zel::base64Decode(text, strict);
        sink = sink + strict.size();
    });
    bench::printRatio("strict core decoder, same text (reference)", strictDecode, base,
                      text.size());
    const double read = bench::bestSeconds(rounds, [&] {
        zel::rdp::FrameData f = zel::rdp::readFrameEvent(event);
        sink = sink + zel::rdp::base64Decode(f.data).size();
    });
    bench::printRatio("frame event read and decoded", read, base, event.size());

    // 600 frames posted at full speed while the consumer needs 2 ms per frame.
    zel::rdp::FrameSlot slot;
    constexpr int kFrames = 600;
    std::thread producer([&] {
        for (int i = 1; i <= kFrames; ++i) {
            slot.post(zel::rdp::FrameData{text.substr(0, 64), i, i});
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    int last = 0;
    while (last < kFrames) {
        auto f = slot.take();
        if (!f) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        last = f->w;
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // decode and paint
    }
    producer.join();
    std::printf("%-48s posted %llu  shown %llu  dropped %llu  (last frame shown: %s)\n",
                "frame slot, producer ~10x faster than consumer",
                static_cast<unsigned long long>(slot.posted()),
                static_cast<unsigned long long>(slot.taken()),
                static_cast<unsigned long long>(slot.dropped()), last == kFrames ? "yes" : "no");
    return 0;
}
