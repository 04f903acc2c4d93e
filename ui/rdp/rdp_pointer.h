// Mouse input of a remote desktop view: which pointer actions are forwarded,
// where they land on the remote screen and how often movement is sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zel::rdp {

// Height of the band above the drawn screen, in 96-DPI units.
inline constexpr int kBandHeight = 44;
// Movement is sent when more than this many milliseconds have passed since
// the last movement that was sent.
inline constexpr std::uint32_t kMoveIntervalMs = 29;

enum class PointerAction { LeftDown, LeftUp, RightDown, RightUp, Move };

// One input request: "down", "up" or "move"; "left" or "right" ("left" for
// every movement); remote screen pixels, negative above the drawn screen.
struct InputEvent {
    std::string type;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::string button;
    bool operator==(const InputEvent&) const = default;
};

struct ActionNames {
    std::string_view type;
    std::string_view button;
};
ActionNames actionNames(PointerAction action);

// What the mapping needs to know about the view.
struct PointerView {
    bool inputEnabled = false;   // signed in with the agent online (see rdp_view.h)
    std::int32_t frameWidth = 0; // remote screen, 0 before the first frame
    std::int32_t frameHeight = 0;
    int clientWidth = 0; // the view's client area, device pixels
    int clientHeight = 0;
    int band = kBandHeight; // the band in device pixels (scaled)
};

struct RemotePoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const RemotePoint&) const = default;
};

// The remote point under client point (px, py): the screen is stretched over
// the client area below the band. Nothing unless input is enabled and the
// frame size is known. Truncated toward zero; nothing is clamped to the screen (only
// to the 32-bit range).
std::optional<RemotePoint> mapPointer(const PointerView& view, int px, int py);

// Unsigned 32-bit millisecond ticks: correct across the wrap of the counter.
bool moveDue(std::uint32_t now, std::uint32_t lastSent);

// The last movement sent; 0 at start.
struct MoveThrottle {
    std::uint32_t lastSent = 0;
    // True (and `now` recorded) when a movement may be sent at `now`.
    bool admit(std::uint32_t now);
};

// The request for one pointer action at client point (px, py) at tick `now`,
// or nothing: input not enabled, no frame yet, or a movement inside the throttle
// interval. Button actions are never throttled; only a movement that is sent
// moves the throttle on.
std::optional<InputEvent> pointerInput(PointerAction action, int px, int py,
                                       const PointerView& view, MoveThrottle& throttle,
                                       std::uint32_t now);

} // namespace zel::rdp
