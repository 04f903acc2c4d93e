/*
 * Holds at most one frame between a producer and a consumer, with every access under one mutex.
 * The counters always balance: posted_ equals dropped_ plus taken_, plus one while a frame waits.
 */
#include "ui/rdp/frame_slot.h"

#include <utility>

namespace zel::rdp {

bool FrameSlot::post(FrameData frame, FrameOrigin origin) {
    std::lock_guard<std::mutex> g(lock_);
    ++posted_;
    if (origin == FrameOrigin::Event) ++events_;
    const bool wasEmpty = !waiting_.has_value();
    if (!wasEmpty) ++dropped_;
    waiting_ = std::move(frame);
    return wasEmpty;
}

std::optional<FrameData> FrameSlot::take() {
    std::lock_guard<std::mutex> g(lock_);
    std::optional<FrameData> out = std::move(waiting_);
    // A moved-from optional still has a value; without the reset the next post would report a full
    // slot and nobody would be woken.
    waiting_.reset();
    if (out) ++taken_;
    return out;
}

void FrameSlot::clear() {
    std::lock_guard<std::mutex> g(lock_);
    if (waiting_) ++dropped_;
    waiting_.reset();
}

std::uint64_t FrameSlot::posted() const {
    std::lock_guard<std::mutex> g(lock_);
    return posted_;
}

std::uint64_t FrameSlot::eventsPosted() const {
    std::lock_guard<std::mutex> g(lock_);
    return events_;
}

std::uint64_t FrameSlot::dropped() const {
    std::lock_guard<std::mutex> g(lock_);
    return dropped_;
}

std::uint64_t FrameSlot::taken() const {
    std::lock_guard<std::mutex> g(lock_);
    return taken_;
}

} // namespace zel::rdp
