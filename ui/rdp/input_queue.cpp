/*
 * Sends input requests one at a time from a worker thread, numbering them so that a caller can
 * wait for its own. push appends to items under the lock, run takes from the front and calls send
 * with the lock released, and dropLocked cuts what waits down to button releases. For that, run
 * records the buttons that are down in held. Queue and worker share one Shared record, so the
 * worker can outlive the queue.
 */
#include "ui/rdp/input_queue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace zel::rdp {

namespace {

bool isPress(const InputEvent& e) {
    return e.type == "down";
}
bool isRelease(const InputEvent& e) {
    return e.type == "up";
}

void addButton(std::vector<std::string>& buttons, const std::string& b) {
    if (std::find(buttons.begin(), buttons.end(), b) == buttons.end()) buttons.push_back(b);
}
bool removeButton(std::vector<std::string>& buttons, const std::string& b) {
    auto it = std::find(buttons.begin(), buttons.end(), b);
    if (it == buttons.end()) return false;
    buttons.erase(it);
    return true;
}

} // namespace

struct InputQueue::Shared {
    struct Item {
        InputRequest request;
        std::uint64_t seq = 0;
    };

    explicit Shared(InputSender s) : send(std::move(s)) {}

    const InputSender send;
    mutable std::mutex lock;
    std::condition_variable wake; // the worker: work or stop
    std::condition_variable done; // waiters: a request was sent or dropped, or stop
    std::deque<Item> items;
    std::uint64_t nextSeq = 1;
    std::uint64_t sentSeq = 0;
    // Differs from sentSeq, which skips over the numbers of dropped requests: with 1 sent, 2
    // dropped and 3 sent, sentSeq is 3 and sentCount is 2.
    std::uint64_t sentCount = 0;
    std::uint64_t mergedCount = 0;
    std::vector<std::uint64_t> waitedFor;     // requests someone waits for (postAndWait)
    std::vector<std::uint64_t> droppedWaited; // of these, dropped before they were sent
    bool sending = false;
    InputEvent inFlight;           // the action of the request being sent
    std::vector<std::string> held; // buttons pressed on the remote side by what was sent
    InputEvent lastSent;           // the last pointer action sent
    bool finishing = false;        // sending the last releases, then ending
    std::chrono::steady_clock::time_point deadline;
    bool stopped = false;
    std::thread worker;

    void run() {
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            wake.wait(g, [&] { return stopped || finishing || !items.empty(); });
            if (stopped) break;
            // The limit is checked only between sends, so a request in flight is not cut off. With
            // a limit of 500 ms and a send that returns after 600, the releases still waiting are
            // dropped here.
            if (items.empty() || (finishing && std::chrono::steady_clock::now() > deadline)) {
                if (!finishing) continue;
                // Done with the last releases, or out of time for them.
                dropItems(items.size());
                stopped = true;
                break;
            }
            Item item = std::move(items.front());
            items.pop_front();
            sending = true;
            // Copied because item is local to this thread and no longer in the queue, while
            // dropLocked must know what is on its way.
            inFlight = item.request.event;
            g.unlock();
            send(item.request);
            g.lock();
            sending = false;
            const InputEvent& e = item.request.event;
            if (isPress(e)) addButton(held, e.button);
            if (isRelease(e)) removeButton(held, e.button);
            if (!e.type.empty()) lastSent = e;
            sentSeq = item.seq;
            ++sentCount;
            done.notify_all();
        }
        done.notify_all();
    }

    // The sequence number the request will be sent under, 0 when refused.
    std::uint64_t push(InputRequest request, bool waited) {
        std::lock_guard<std::mutex> g(lock);
        if (stopped || finishing) return 0;
        // Only a movement at the very end is replaced, and its number stays. With a press as 5 and
        // a movement as 6 waiting, another movement becomes the new 6; after a release as 7, the
        // next movement gets 8. A movement someone waits for is left alone, so that exactly that
        // request goes out.
        if (!waited && request.movement && !items.empty() && items.back().request.movement &&
            std::find(waitedFor.begin(), waitedFor.end(), items.back().seq) == waitedFor.end()) {
            items.back().request = std::move(request);
            ++mergedCount;
            return items.back().seq;
        }
        const std::uint64_t seq = nextSeq++;
        items.push_back(Item{std::move(request), seq});
        if (waited) waitedFor.push_back(seq);
        wake.notify_one();
        return seq;
    }

    // Forgets the first `count` waiting items (lock held).
    void dropItems(std::size_t count) {
        for (std::size_t i = 0; i < count && !items.empty(); ++i) {
            // Without this note a waiter could mistake a later send for its own: if 4 is dropped
            // and 5 is sent, sentSeq passes 4 although 4 never went out.
            const std::uint64_t seq = items.front().seq;
            if (std::find(waitedFor.begin(), waitedFor.end(), seq) != waitedFor.end())
                droppedWaited.push_back(seq);
            items.pop_front();
        }
        done.notify_all();
    }

    // dropWaiting with the lock held.
    std::size_t dropLocked(const InputEncoder& encode, const std::string& releasedElsewhere) {
        // The buttons that are down once the request in flight has been sent.
        std::vector<std::string> down = held;
        // held changes only after send returns, so the request in flight is counted in here: a
        // press on its way leaves its button down, a release leaves it up.
        const bool pressInFlight = sending && isPress(inFlight);
        if (pressInFlight) addButton(down, inFlight.button);
        if (sending && isRelease(inFlight)) removeButton(down, inFlight.button);
        // The caller's own release covers a button unless its press may still arrive after it.
        auto coveredElsewhere = [&](const std::string& b) {
            return !releasedElsewhere.empty() && b == releasedElsewhere &&
                   !(pressInFlight && inFlight.button == b);
        };
        std::deque<Item> kept;
        std::size_t dropped = 0;
        while (!items.empty()) {
            const InputEvent& e = items.front().request.event;
            // removeButton runs before coveredElsewhere so that a covered button leaves down too
            // and gets no made release below. With button A held and up, down, up of A waiting,
            // the first release is kept and takes A out of down; the press and the second release
            // are then dropped.
            if (isRelease(e) && removeButton(down, e.button) && !coveredElsewhere(e.button)) {
                kept.push_back(std::move(items.front()));
                items.pop_front();
            } else {
                ++dropped;
                dropItems(1);
            }
        }
        if (encode) {
            // lastSent is not updated until send returns, so a pointer action in flight holds the
            // newer position.
            const InputEvent at = sending && !inFlight.type.empty() ? inFlight : lastSent;
            for (const std::string& b : down) {
                if (coveredElsewhere(b)) continue;
                kept.push_back(Item{encode(InputEvent{"up", at.x, at.y, b}), nextSeq++});
            }
        }
        items = std::move(kept);
        if (!items.empty()) wake.notify_one();
        return dropped;
    }

    void halt() {
        std::lock_guard<std::mutex> g(lock);
        stopped = true;
        dropItems(items.size());
        wake.notify_all();
        done.notify_all();
    }
};

InputQueue::InputQueue(InputSender send) : shared_(std::make_shared<Shared>(std::move(send))) {
    try {
        // The worker's own reference keeps the state alive after a detach. The thread must be
        // joined or detached before the last reference goes, since destroying a joinable
        // std::thread ends the process.
        std::shared_ptr<Shared> s = shared_;
        shared_->worker = std::thread([s] { s->run(); });
    } catch (const std::system_error&) {
        shared_->stopped = true; // no worker: every post is refused
    }
}

InputQueue::~InputQueue() {
    bool finishing = false;
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        finishing = shared_->finishing;
    }
    if (!finishing) shared_->halt();
    // The worker holds the shared state; it ends on its own.
    if (shared_->worker.joinable()) shared_->worker.detach();
}

bool InputQueue::post(InputRequest request) {
    return shared_->push(std::move(request), false) != 0;
}

// Must not be called from send: only the worker advances sentSeq, and it would be waiting for
// itself.
bool InputQueue::postAndWait(InputRequest request) {
    const std::uint64_t seq = shared_->push(std::move(request), true);
    if (seq == 0) return false;
    Shared& s = *shared_;
    std::unique_lock<std::mutex> g(s.lock);
    auto dropped = [&] {
        return std::find(s.droppedWaited.begin(), s.droppedWaited.end(), seq) !=
               s.droppedWaited.end();
    };
    // push has released the lock, so the request may be sent or dropped before this wait begins;
    // sentSeq and droppedWaited keep that result, and the wait then ends at once.
    s.done.wait(g, [&] { return s.sentSeq >= seq || s.stopped || dropped(); });
    // Requests go out in the order of their numbers, so a number reached and
    // not dropped was sent.
    const bool sent = !dropped() && s.sentSeq >= seq;
    s.waitedFor.erase(std::remove(s.waitedFor.begin(), s.waitedFor.end(), seq), s.waitedFor.end());
    s.droppedWaited.erase(std::remove(s.droppedWaited.begin(), s.droppedWaited.end(), seq),
                          s.droppedWaited.end());
    return sent;
}

std::size_t InputQueue::dropWaiting(const InputEncoder& encode,
                                    const std::string& releasedElsewhere) {
    // encode runs with this lock held, so it must not call back into the queue.
    std::lock_guard<std::mutex> g(shared_->lock);
    if (shared_->stopped || shared_->finishing) return 0;
    return shared_->dropLocked(encode, releasedElsewhere);
}

void InputQueue::finish(const InputEncoder& encode, std::chrono::milliseconds limit) {
    std::lock_guard<std::mutex> g(shared_->lock);
    if (shared_->stopped || shared_->finishing) return;
    shared_->dropLocked(encode, {});
    shared_->finishing = true;
    shared_->deadline = std::chrono::steady_clock::now() + limit;
    shared_->wake.notify_all();
}

// Also cuts short a finish in progress: releases not yet sent are dropped.
void InputQueue::stop() {
    shared_->halt();
    if (shared_->worker.joinable()) shared_->worker.detach();
}

// Joins only a worker that stop has not already detached. Not to be called from send, as a thread
// cannot join itself.
void InputQueue::shutdown() {
    shared_->halt();
    if (shared_->worker.joinable()) shared_->worker.join();
}

bool InputQueue::running() const {
    std::lock_guard<std::mutex> g(shared_->lock);
    return !shared_->stopped && !shared_->finishing;
}

std::size_t InputQueue::waiting() const {
    std::lock_guard<std::mutex> g(shared_->lock);
    return shared_->items.size();
}

// sending counts as well because a request leaves items before it is sent.
bool InputQueue::busy() const {
    std::lock_guard<std::mutex> g(shared_->lock);
    return !shared_->items.empty() || shared_->sending;
}

std::uint64_t InputQueue::sent() const {
    std::lock_guard<std::mutex> g(shared_->lock);
    return shared_->sentCount;
}

std::uint64_t InputQueue::merged() const {
    std::lock_guard<std::mutex> g(shared_->lock);
    return shared_->mergedCount;
}

} // namespace zel::rdp
