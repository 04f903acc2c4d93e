// "Newest frame wins": frames that arrive faster than the view can decode and
// paint them wait in one slot, where each new frame replaces the one not yet
// taken. The producer wakes the consumer only when the slot was empty, so at
// most one wake-up is outstanding and nothing queues without bound.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "ui/rdp/rdp_events.h"

namespace zel::rdp {

// Where a frame came from: an event of a stream, or the answer to the
// view's own status request.
enum class FrameOrigin { Event, Answer };

class FrameSlot {
  public:
    // Stores the frame. True when the slot was empty: the consumer must be
    // woken (one message posted, say). A frame still waiting is dropped.
    bool post(FrameData frame, FrameOrigin origin = FrameOrigin::Event);
    // The newest waiting frame, emptying the slot.
    std::optional<FrameData> take();
    // Forgets a waiting frame (counted as dropped).
    void clear();

    std::uint64_t posted() const;
    std::uint64_t eventsPosted() const; // frames posted by events
    std::uint64_t dropped() const;
    std::uint64_t taken() const;

  private:
    mutable std::mutex lock_;
    std::optional<FrameData> waiting_;
    std::uint64_t posted_ = 0;
    std::uint64_t events_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t taken_ = 0;
};

} // namespace zel::rdp
