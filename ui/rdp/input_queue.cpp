#include "ui/rdp/input_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace zel::rdp {

struct InputQueue::Shared {
    struct Item {
        InputRequest request;
        std::uint64_t seq = 0;
    };

    explicit Shared(InputSender s) : send(std::move(s)) {}

    const InputSender send;
    mutable std::mutex lock;
    std::condition_variable wake; // the worker: work or stop
    std::condition_variable done; // waiters: a request was sent, or stop
    std::deque<Item> items;
    std::uint64_t nextSeq = 1;
    std::uint64_t sentSeq = 0;
    std::uint64_t sentCount = 0;
    std::uint64_t mergedCount = 0;
    bool stopped = false;
    std::thread worker;

    void run() {
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            wake.wait(g, [&] { return stopped || !items.empty(); });
            if (stopped) break;
            Item item = std::move(items.front());
            items.pop_front();
            g.unlock();
            send(item.request);
            g.lock();
            sentSeq = item.seq;
            ++sentCount;
            done.notify_all();
        }
        done.notify_all();
    }

    // The sequence number the request will be sent under, 0 when refused.
    std::uint64_t push(InputRequest request) {
        std::lock_guard<std::mutex> g(lock);
        if (stopped) return 0;
        if (request.movement && !items.empty() && items.back().request.movement) {
            items.back().request = std::move(request);
            ++mergedCount;
            return items.back().seq;
        }
        const std::uint64_t seq = nextSeq++;
        items.push_back(Item{std::move(request), seq});
        wake.notify_one();
        return seq;
    }

    void halt() {
        std::lock_guard<std::mutex> g(lock);
        stopped = true;
        items.clear();
        wake.notify_all();
        done.notify_all();
    }
};

InputQueue::InputQueue(InputSender send) : shared_(std::make_shared<Shared>(std::move(send))) {
    try {
        std::shared_ptr<Shared> s = shared_;
        shared_->worker = std::thread([s] { s->run(); });
    } catch (const std::system_error&) {
        shared_->stopped = true; // no worker: every post is refused
    }
}

InputQueue::~InputQueue() {
    stop();
}

bool InputQueue::post(InputRequest request) {
    return shared_->push(std::move(request)) != 0;
}

bool InputQueue::postAndWait(InputRequest request) {
    const std::uint64_t seq = shared_->push(std::move(request));
    if (seq == 0) return false;
    std::unique_lock<std::mutex> g(shared_->lock);
    shared_->done.wait(g, [&] { return shared_->sentSeq >= seq || shared_->stopped; });
    return shared_->sentSeq >= seq;
}

void InputQueue::stop() {
    shared_->halt();
    if (shared_->worker.joinable()) shared_->worker.detach();
}

void InputQueue::shutdown() {
    shared_->halt();
    if (shared_->worker.joinable()) shared_->worker.join();
}

bool InputQueue::running() const {
    std::lock_guard<std::mutex> g(shared_->lock);
    return !shared_->stopped;
}

std::size_t InputQueue::waiting() const {
    std::lock_guard<std::mutex> g(shared_->lock);
    return shared_->items.size();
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
