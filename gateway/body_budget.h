// The memory all connections together may hold in request bodies: a request
// whose body would pass it is refused ("busy") instead of being read.
#pragma once

#include "gateway/gateway.h" // kBodyBudgetBytes

#include <atomic>
#include <cstdint>

namespace zel {

// Shared by every connection thread.
class BodyBudget {
  public:
    explicit BodyBudget(std::uint64_t limit = kBodyBudgetBytes) : limit_(limit) {}
    BodyBudget(const BodyBudget&) = delete;
    BodyBudget& operator=(const BodyBudget&) = delete;

    // Takes effect for what is taken from then on; what is held stays held.
    void setLimit(std::uint64_t limit) { limit_ = limit; }
    // Takes `bytes` more; false, taking nothing, when that would pass the limit.
    bool take(std::uint64_t bytes);
    void give(std::uint64_t bytes);
    std::uint64_t used() const { return used_; }

  private:
    std::atomic<std::uint64_t> used_{0};
    std::atomic<std::uint64_t> limit_;
};

// What one request holds of a budget (none: no limit), given back when it
// ends or is released.
class BodyReservation {
  public:
    explicit BodyReservation(BodyBudget* budget) : budget_(budget) {}
    ~BodyReservation() { release(); }
    BodyReservation(const BodyReservation&) = delete;
    BodyReservation& operator=(const BodyReservation&) = delete;

    // Holds at least `bytes` in all; false when the budget cannot give the
    // rest (what was held before stays held).
    bool holdAtLeast(std::uint64_t bytes);
    void release();
    std::uint64_t held() const { return held_; }

  private:
    BodyBudget* budget_;
    std::uint64_t held_ = 0;
};

} // namespace zel
