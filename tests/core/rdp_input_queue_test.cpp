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
    return InputRequest{"/rdp/input", body, false};
}
InputRequest move(const std::string& body) {
    return InputRequest{"/rdp/input", body, true};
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

} // namespace
