// Pointer input of the remote desktop views: the mapping onto the remote
// screen and the movement throttle.
#include "ui/rdp/rdp_pointer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace zel::rdp;

namespace {

// The drawn screen is the client area below the band: 1000 x (644 - 44) = 1000 x 600 pixels for
// 1920 x 1080 remote ones. The scale is thus 1.92 across and 1.8 down, and most expected points
// below depend on it.
PointerView fullHd() {
    PointerView v;
    v.inputEnabled = true;
    v.frameWidth = 1920;
    v.frameHeight = 1080;
    v.clientWidth = 1000;
    v.clientHeight = 644;
    v.band = 44;
    return v;
}

struct MapCase {
    const char* name;
    int px, py;
    std::int32_t x, y;
};

// X is px * 1920 / 1000 and Y is (py - 44) * 1080 / 600, both cut toward zero. For 10, 0 that is
// 19.2 and -79.2, so 19 and -79; rounding down would give -80.
TEST(RdpPointer, MapsOntoTheStretchedScreen) {
    const MapCase cases[] = {
        {"centre", 500, 344, 960, 540},
        {"top-left of the drawn screen", 0, 44, 0, 0},
        {"bottom-right corner", 1000, 644, 1920, 1080},
        {"inside the band gives a negative Y", 10, 0, 19, -79},
        {"just above the screen truncates toward zero", 10, 43, 19, -1},
        {"outside the client is not clamped", -10, 700, -19, 1180},
        {"fractions truncated", 1, 45, 1, 1},
    };
    for (const MapCase& c : cases) {
        auto p = mapPointer(fullHd(), c.px, c.py);
        ASSERT_TRUE(p.has_value()) << c.name;
        EXPECT_EQ(*p, (RemotePoint{c.x, c.y})) << c.name;
    }
}

TEST(RdpPointer, NothingWithoutInputOrFrame) {
    PointerView v = fullHd();
    v.inputEnabled = false;
    EXPECT_FALSE(mapPointer(v, 500, 344));
    // Starting again from a valid view leaves a single field to blame for the empty result.
    v = fullHd();
    v.frameWidth = 0;
    EXPECT_FALSE(mapPointer(v, 500, 344));
    v = fullHd();
    v.frameHeight = 0;
    EXPECT_FALSE(mapPointer(v, 500, 344));
}

// A drawn width or height below one counts as one: width 0 gives 2 * 1920 / 1 = 3840, and height
// 30 - 44 = -14 gives (45 - 44) * 1080 / 1 = 1080.
TEST(RdpPointer, DegenerateClientAreasDivideByOne) {
    PointerView v = fullHd();
    v.clientWidth = 0;
    v.clientHeight = 30; // smaller than the band
    auto p = mapPointer(v, 2, 45);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (RemotePoint{3840, 1080}));
}

// 100000 * 2147483647 does not fit in 32 bits, so the result stops at the limit on its own side; a
// wrapped value could land on the opposite side of the screen.
TEST(RdpPointer, HugeScalesSaturateInsteadOfOverflowing) {
    PointerView v = fullHd();
    v.frameWidth = std::numeric_limits<std::int32_t>::max();
    v.clientWidth = 1;
    auto p = mapPointer(v, 100000, 44);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, std::numeric_limits<std::int32_t>::max());
    p = mapPointer(v, -100000, 44);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, std::numeric_limits<std::int32_t>::min());
}

// The band is 44 * 1.5 = 66 here, and the first row below it must still be remote row 0.
TEST(RdpPointer, ScaledBandAt144Dpi) {
    PointerView v = fullHd();
    v.band = 66;
    v.clientWidth = 1500;
    v.clientHeight = 66 + 1080;
    auto p = mapPointer(v, 750, 66);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (RemotePoint{960, 0}));
}

// How many movement requests a series of ticks produces.
int movesSent(std::uint32_t start, std::initializer_list<std::uint32_t> gaps) {
    MoveThrottle t;
    // Unsigned arithmetic makes this gap 1000 ms for any start, so the first tick is admitted and
    // counts in the result.
    t.lastSent = start - 1000; // long ago
    std::uint32_t now = start;
    int sent = t.admit(now) ? 1 : 0;
    for (std::uint32_t g : gaps) {
        now += g;
        sent += t.admit(now) ? 1 : 0;
    }
    return sent;
}

TEST(RdpPointer, MovementThrottle) {
    // 16 ticks before the counter wraps to 0: adding 30 lands on 14, and unsigned subtraction
    // still finds a gap of 30.
    const std::uint32_t nearWrap = 0xFFFFFFF0u;
    struct Case {
        const char* name;
        std::uint32_t start;
        std::initializer_list<std::uint32_t> gaps;
        int sent;
    };
    const Case cases[] = {
        {"29 ms apart: one request", 5000, {29}, 1},
        {"30 ms apart: two requests", 5000, {30}, 2},
        {"29 ms across the wrap: one", nearWrap, {29}, 1},
        {"30 ms across the wrap: two", nearWrap, {30}, 2},
        {"dropped moves do not restart the interval", 5000, {10, 10, 10}, 2},
        {"steady 10 ms moves: one in three", 5000, {10, 10, 10, 10, 10, 10}, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(movesSent(c.start, c.gaps), c.sent) << c.name;
}

// A new throttle has `lastSent` 0, so it refuses a move at tick 29 as if one had been sent at tick
// 0.
TEST(RdpPointer, ThrottleStartsAtTickZero) {
    MoveThrottle t;
    EXPECT_FALSE(t.admit(29));
    EXPECT_TRUE(t.admit(30));
    EXPECT_EQ(t.lastSent, 30u);
}

TEST(RdpPointer, ActionsBecomeRequests) {
    PointerView v = fullHd();
    // Shared by all rows: the button rows leave it alone, and tick 100000 is far past the interval
    // for the move.
    MoveThrottle t;
    const std::uint32_t now = 100000;
    struct Case {
        PointerAction action;
        InputEvent expected;
    };
    const Case cases[] = {
        {PointerAction::LeftDown, {"down", 960, 540, "left"}},
        {PointerAction::LeftUp, {"up", 960, 540, "left"}},
        {PointerAction::RightDown, {"down", 960, 540, "right"}},
        {PointerAction::RightUp, {"up", 960, 540, "right"}},
        {PointerAction::Move, {"move", 960, 540, "left"}},
    };
    for (const Case& c : cases) {
        auto e = pointerInput(c.action, 500, 344, v, t, now);
        ASSERT_TRUE(e);
        EXPECT_EQ(*e, c.expected);
    }
}

TEST(RdpPointer, ButtonsAreNeverThrottledAndDoNotMoveTheThrottle) {
    PointerView v = fullHd();
    MoveThrottle t;
    ASSERT_TRUE(pointerInput(PointerAction::Move, 1, 50, v, t, 1000));
    EXPECT_TRUE(pointerInput(PointerAction::LeftDown, 1, 50, v, t, 1001));
    EXPECT_TRUE(pointerInput(PointerAction::LeftUp, 1, 50, v, t, 1002));
    EXPECT_FALSE(pointerInput(PointerAction::Move, 1, 50, v, t, 1029));
    // Had the release at 1002 restarted the interval, this move would be only 28 ms on and
    // refused.
    EXPECT_TRUE(pointerInput(PointerAction::Move, 1, 50, v, t, 1030));
}

TEST(RdpPointer, MovesWithoutFrameNeitherSendNorMoveTheThrottle) {
    PointerView v = fullHd();
    v.frameWidth = 0;
    MoveThrottle t;
    // Tick 1000 would pass the throttle, so it is the missing frame that refuses this move, and a
    // move that cannot be mapped must not use up the interval.
    EXPECT_FALSE(pointerInput(PointerAction::Move, 1, 50, v, t, 1000));
    EXPECT_FALSE(pointerInput(PointerAction::LeftDown, 1, 50, v, t, 1000));
    EXPECT_EQ(t.lastSent, 0u);
}

} // namespace
