/*
 * Turns a pointer action at a client point into the request to send, or into nothing. The point is
 * mapped first, then a movement has to pass the throttle, and only then is the event built. The
 * throttle is the one lasting state and belongs to the caller, who passes the same one for each
 * action of a view.
 */
#include "ui/rdp/rdp_pointer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel::rdp {

namespace {

std::int32_t truncateToInt32(double v) {
    constexpr double lo = static_cast<double>(std::numeric_limits<std::int32_t>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    // Clamping lets NaN through, and casting NaN to an integer is undefined.
    if (std::isnan(v)) return 0;
    return static_cast<std::int32_t>(std::clamp(std::trunc(v), lo, hi));
}

} // namespace

ActionNames actionNames(PointerAction action) {
    switch (action) {
    case PointerAction::LeftDown:
        return {"down", "left"};
    case PointerAction::LeftUp:
        return {"up", "left"};
    case PointerAction::RightDown:
        return {"down", "right"};
    case PointerAction::RightUp:
        return {"up", "right"};
    case PointerAction::Move:
        break;
    }
    return {"move", "left"};
}

std::optional<RemotePoint> mapPointer(const PointerView& view, int px, int py) {
    if (!view.inputEnabled || view.frameWidth == 0 || view.frameHeight == 0) return std::nullopt;
    // A frame 1920 wide in a client 960 wide gives 2, so px 100 lands on 200. The floor of 1 keeps
    // a client of no width from dividing by zero.
    const double sx =
        static_cast<double>(view.frameWidth) / static_cast<double>(std::max(1, view.clientWidth));
    const double below = static_cast<double>(view.clientHeight) - static_cast<double>(view.band);
    const double sy = static_cast<double>(view.frameHeight) / std::max(1.0, below);
    const double y = static_cast<double>(py) - static_cast<double>(view.band);
    return RemotePoint{truncateToInt32(static_cast<double>(px) * sx), truncateToInt32(y * sy)};
}

bool moveDue(std::uint32_t now, std::uint32_t lastSent) {
    // The subtraction wraps with the counter: now 5 and lastSent 0xFFFFFFF0 give 21, not yet due.
    return static_cast<std::uint32_t>(now - lastSent) > kMoveIntervalMs;
}

bool MoveThrottle::admit(std::uint32_t now) {
    if (!moveDue(now, lastSent)) return false;
    lastSent = now;
    return true;
}

std::optional<InputEvent> pointerInput(PointerAction action, int px, int py,
                                       const PointerView& view, MoveThrottle& throttle,
                                       std::uint32_t now) {
    const std::optional<RemotePoint> at = mapPointer(view, px, py);
    if (!at) return std::nullopt;
    // Asked after the mapping, so a movement that cannot be placed does not use up the interval.
    if (action == PointerAction::Move && !throttle.admit(now)) return std::nullopt;
    const ActionNames names = actionNames(action);
    return InputEvent{std::string(names.type), at->x, at->y, std::string(names.button)};
}

} // namespace zel::rdp
