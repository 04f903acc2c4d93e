// The ordered input queue of a remote desktop view.
#include "ui/rdp/input_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zel::rdp;

namespace {

// Records what the worker sends; can hold the worker inside a send.
struct Recorder {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> bodies;
    bool hold = false;
    bool inside = false;
    std::thread::id worker;

    InputSender sender() {
        return [this](const InputRequest& r) {
            std::unique_lock<std::mutex> g(lock);
            worker = std::this_thread::get_id();
            inside = true;
            changed.notify_all();
            changed.wait(g, [&] { return !hold; });
            bodies.push_back(r.path + " " + r.body);
            inside = false;
            changed.notify_all();
        };
    }
    void setHold(bool h) {
        std::lock_guard<std::mutex> g(lock);
        hold = h;
        changed.notify_all();
    }
    // Waits (bounded generously) for a condition on the recorder.
    template <typename P> bool waitFor(P pred) {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, std::chrono::seconds(20), [&] { return pred(); });
    }
};

InputRequest button(const std::string& body) {
    return InputRequest{"/rdp/input", body, false, {}};
}
InputRequest move(const std::string& body) {
    return InputRequest{"/rdp/input", body, true, {}};
}

// A pointer action with the body naming it, as the views send them.
InputRequest action(const std::string& type, const std::string& buttonName, int x = 0, int y = 0) {
    const std::string body =
        type + " " + buttonName + " " + std::to_string(x) + "," + std::to_string(y);
    return InputRequest{"/rdp/input", body, type == "move", InputEvent{type, x, y, buttonName}};
}

// How the queue makes a release of its own.
const InputEncoder kEncoder = [](const InputEvent& e) {
    return action(e.type, e.button, e.x, e.y);
};

std::string sentAs(const InputRequest& r) {
    return r.path + " " + r.body;
}

TEST(RdpInputQueue, SendsInOrderOnOneWorker) {
    Recorder rec;
    InputQueue q(rec.sender());
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) {
        const std::string body = (i % 2 ? "up " : "down ") + std::to_string(i);
        ASSERT_TRUE(q.post(button(body)));
        expected.push_back("/rdp/input " + body);
    }
    ASSERT_TRUE(rec.waitFor([&] { return rec.bodies.size() == expected.size(); }));
    q.shutdown();
    EXPECT_EQ(rec.bodies, expected);
    EXPECT_NE(rec.worker, std::this_thread::get_id());
    EXPECT_EQ(q.sent(), 50u);
}

TEST(RdpInputQueue, WaitingMovementsAreReplacedButNeverOvertakeButtons) {
    Recorder rec;
    InputQueue q(rec.sender());
    rec.setHold(true);
    ASSERT_TRUE(q.post(button("down 1")));
    ASSERT_TRUE(rec.waitFor([&] { return rec.inside; })); // "down 1" is in flight
    ASSERT_TRUE(q.post(move("move 2")));
    ASSERT_TRUE(q.post(move("move 3"))); // replaces "move 2"
    ASSERT_TRUE(q.post(button("up 4")));
    ASSERT_TRUE(q.post(move("move 5")));
    ASSERT_TRUE(q.post(move("move 6"))); // replaces "move 5"
    EXPECT_EQ(q.waiting(), 3u);
    EXPECT_EQ(q.merged(), 2u);
    rec.setHold(false);
    ASSERT_TRUE(rec.waitFor([&] { return rec.bodies.size() == 4; }));
    q.shutdown();
    EXPECT_EQ(rec.bodies, (std::vector<std::string>{"/rdp/input down 1", "/rdp/input move 3",
                                                    "/rdp/input up 4", "/rdp/input move 6"}));
}

TEST(RdpInputQueue, PostAndWaitReturnsAfterEverythingBeforeItWasSent) {
    Recorder rec;
    InputQueue q(rec.sender());
    rec.setHold(true);
    ASSERT_TRUE(q.post(button("down")));
    ASSERT_TRUE(rec.waitFor([&] { return rec.inside; }));
    // Lets the held send go on while (or before) the caller waits.
    std::thread releaser([&] { rec.setHold(false); });
    EXPECT_TRUE(q.postAndWait(button("release")));
    {
        std::lock_guard<std::mutex> g(rec.lock);
        EXPECT_EQ(rec.bodies, (std::vector<std::string>{"/rdp/input down", "/rdp/input release"}));
    }
    releaser.join();
    q.shutdown();
}

TEST(RdpInputQueue, StopDropsWhatWaitsAndRefusesMore) {
    Recorder rec;
    InputQueue q(rec.sender());
    rec.setHold(true);
    ASSERT_TRUE(q.post(button("first")));
    ASSERT_TRUE(rec.waitFor([&] { return rec.inside; }));
    ASSERT_TRUE(q.post(button("dropped")));
    std::thread waiter([&] { EXPECT_FALSE(q.postAndWait(button("never"))); });
    // The waiter is released by the stop, not by a send.
    while (q.waiting() < 2)
        std::this_thread::yield();
    q.stop();
    waiter.join();
    EXPECT_FALSE(q.running());
    EXPECT_FALSE(q.post(button("late")));
    rec.setHold(false); // the request in flight still ends
    ASSERT_TRUE(rec.waitFor([&] { return !rec.inside && rec.bodies.size() == 1; }));
    EXPECT_EQ(rec.bodies, (std::vector<std::string>{"/rdp/input first"}));
}

TEST(RdpInputQueue, DestroyedWhileSendingDoesNotWait) {
    Recorder rec;
    {
        InputQueue q(rec.sender());
        rec.setHold(true);
        ASSERT_TRUE(q.post(button("slow")));
        ASSERT_TRUE(rec.waitFor([&] { return rec.inside; }));
    } // the destructor returns while the send is held
    rec.setHold(false);
    // Once the send has returned the worker no longer touches the recorder.
    ASSERT_TRUE(rec.waitFor([&] { return !rec.inside && rec.bodies.size() == 1; }));
}

// "断开并返回": what waits is dropped, but a release of a button whose press
// reached (or is reaching) the remote side is kept.
TEST(RdpInputQueue, DroppingWhatWaitsKeepsTheReleaseOfAPressedButton) {
    Recorder rec;
    InputQueue q(rec.sender());
    rec.setHold(true);
    ASSERT_TRUE(q.post(action("down", "left", 1, 1)));
    ASSERT_TRUE(rec.waitFor([&] { return rec.inside; })); // in flight
    for (const InputRequest& r :
         {action("move", "left", 2, 2), action("up", "left", 3, 3), action("down", "right", 4, 4),
          action("up", "right", 5, 5), action("down", "left", 6, 6), action("up", "left", 7, 7),
          action("move", "left", 8, 8)})
        ASSERT_TRUE(q.post(r));
    EXPECT_EQ(q.dropWaiting(kEncoder), 6u); // everything but the first release of "left"
    EXPECT_EQ(q.waiting(), 1u);
    EXPECT_TRUE(q.running()); // the view goes on
    rec.setHold(false);
    ASSERT_TRUE(rec.waitFor([&] { return rec.bodies.size() == 2; }));
    ASSERT_TRUE(q.post(action("move", "left", 9, 9)));
    ASSERT_TRUE(rec.waitFor([&] { return rec.bodies.size() == 3; }));
    q.shutdown();
    EXPECT_EQ(rec.bodies, (std::vector<std::string>{sentAs(action("down", "left", 1, 1)),
                                                    sentAs(action("up", "left", 3, 3)),
                                                    sentAs(action("move", "left", 9, 9))}));
}

// Without a release waiting, the queue makes one for each button it pressed,
// where the pointer was last sent.
TEST(RdpInputQueue, DroppingWhatWaitsReleasesEveryPressedButton) {
    Recorder rec;
    InputQueue q(rec.sender());
    ASSERT_TRUE(q.post(action("down", "right", 10, 20)));
    ASSERT_TRUE(q.post(action("move", "left", 30, 40)));
    ASSERT_TRUE(rec.waitFor([&] { return rec.bodies.size() == 2; }));
    rec.setHold(true);
    ASSERT_TRUE(q.post(action("down", "left", 50, 60)));
    ASSERT_TRUE(rec.waitFor([&] { return rec.inside; }));
    ASSERT_TRUE(q.post(action("move", "left", 70, 80)));
    EXPECT_EQ(q.dropWaiting(kEncoder), 1u);
    EXPECT_EQ(q.waiting(), 2u); // a release each for "right" and "left"
    rec.setHold(false);
    ASSERT_TRUE(rec.waitFor([&] { return rec.bodies.size() == 5; }));
    q.shutdown();
    EXPECT_EQ(rec.bodies[3], sentAs(action("up", "right", 50, 60)));
    EXPECT_EQ(rec.bodies[4], sentAs(action("up", "left", 50, 60)));
}

// The caller releases a button itself: the queue adds nothing for it, unless
// its press is still on its way and could arrive after the caller's release.
TEST(RdpInputQueue, AButtonReleasedElsewhereGetsNoSecondRelease) {
    {
        Recorder rec;
        InputQueue q(rec.sender());
        ASSERT_TRUE(q.post(action("down", "left", 1, 1)));
        ASSERT_TRUE(rec.waitFor([&] { return rec.bodies.size() == 1; }));
        rec.setHold(true);
        ASSERT_TRUE(q.post(action("move", "left", 2, 2)));
        ASSERT_TRUE(rec.waitFor([&] { return rec.inside; }));
        ASSERT_TRUE(q.post(action("up", "left", 3, 3)));
        EXPECT_EQ(q.dropWaiting(kEncoder, "left"), 1u);
        EXPECT_EQ(q.waiting(), 0u);
        rec.setHold(false);
        ASSERT_TRUE(rec.waitFor([&] { return !rec.inside && rec.bodies.size() == 2; }));
        q.shutdown();
        EXPECT_EQ(rec.bodies.back(), sentAs(action("move", "left", 2, 2)));
    }
    {
        Recorder rec;
        InputQueue q(rec.sender());
        rec.setHold(true);
        ASSERT_TRUE(q.post(action("down", "left", 4, 4)));
        ASSERT_TRUE(rec.waitFor([&] { return rec.inside; }));
        ASSERT_TRUE(q.post(action("up", "left", 5, 5)));
        EXPECT_EQ(q.dropWaiting(kEncoder, "left"), 0u);
        EXPECT_EQ(q.waiting(), 1u); // the press in flight keeps its release
        rec.setHold(false);
        ASSERT_TRUE(rec.waitFor([&] { return rec.bodies.size() == 2; }));
        q.shutdown();
        EXPECT_EQ(rec.bodies.back(), sentAs(action("up", "left", 5, 5)));
    }
}

// A view that closes while a slow press is on its way: the release queued
// behind it still goes out, after it, even once the queue object is gone;
// nothing else does, and nothing more is accepted.
TEST(RdpInputQueue, FinishingDeliversTheReleasesAndEnds) {
    Recorder rec;
    {
        InputQueue q(rec.sender());
        rec.setHold(true);
        ASSERT_TRUE(q.post(action("down", "left", 1, 1)));
        ASSERT_TRUE(rec.waitFor([&] { return rec.inside; }));
        ASSERT_TRUE(q.post(action("move", "left", 2, 2)));
        ASSERT_TRUE(q.post(action("up", "left", 3, 3)));
        ASSERT_TRUE(q.post(action("down", "right", 4, 4)));
        q.finish(kEncoder, std::chrono::seconds(60));
        EXPECT_FALSE(q.running());
        EXPECT_FALSE(q.post(action("move", "left", 5, 5)));
        EXPECT_EQ(q.waiting(), 1u);
    } // the view, and its queue, are gone
    rec.setHold(false);
    ASSERT_TRUE(rec.waitFor([&] { return !rec.inside && rec.bodies.size() == 2; }));
    EXPECT_EQ(rec.bodies, (std::vector<std::string>{sentAs(action("down", "left", 1, 1)),
                                                    sentAs(action("up", "left", 3, 3))}));
}

TEST(RdpInputQueue, FinishingSendsNothingAfterItsTimeIsUp) {
    Recorder rec;
    InputQueue q(rec.sender());
    rec.setHold(true);
    ASSERT_TRUE(q.post(action("down", "left", 1, 1)));
    ASSERT_TRUE(rec.waitFor([&] { return rec.inside; }));
    q.finish(kEncoder, std::chrono::milliseconds(0));
    EXPECT_EQ(q.waiting(), 1u); // the release it would send
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    rec.setHold(false);
    ASSERT_TRUE(rec.waitFor([&] { return !rec.inside && rec.bodies.size() == 1; }));
    // The worker ends without sending it.
    for (int i = 0; i < 2000 && q.busy(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(q.busy());
    EXPECT_EQ(q.waiting(), 0u);
    EXPECT_EQ(rec.bodies.size(), 1u);
}

// A caller waiting for a request that gets dropped is let go, told it was not sent.
TEST(RdpInputQueue, AWaitedRequestThatIsDroppedEndsTheWait) {
    Recorder rec;
    InputQueue q(rec.sender());
    rec.setHold(true);
    ASSERT_TRUE(q.post(action("move", "left", 1, 1)));
    ASSERT_TRUE(rec.waitFor([&] { return rec.inside; }));
    bool sent = true;
    std::thread waiter([&] { sent = q.postAndWait(action("move", "left", 2, 2)); });
    while (q.waiting() < 1)
        std::this_thread::yield();
    q.dropWaiting(kEncoder);
    waiter.join();
    EXPECT_FALSE(sent);
    rec.setHold(false);
    q.shutdown();
}

} // namespace
