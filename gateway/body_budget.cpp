#include "gateway/body_budget.h"

namespace zel {

bool BodyBudget::take(std::uint64_t bytes) {
    std::uint64_t used = used_.load();
    for (;;) {
        const std::uint64_t limit = limit_.load();
        if (used > limit || bytes > limit - used) return false;
        if (used_.compare_exchange_weak(used, used + bytes)) return true;
    }
}

void BodyBudget::give(std::uint64_t bytes) {
    used_ -= bytes;
}

bool BodyReservation::holdAtLeast(std::uint64_t bytes) {
    if (bytes <= held_) return true;
    if (budget_ && !budget_->take(bytes - held_)) return false;
    held_ = bytes;
    return true;
}

void BodyReservation::release() {
    if (budget_ && held_) budget_->give(held_);
    held_ = 0;
}

} // namespace zel
