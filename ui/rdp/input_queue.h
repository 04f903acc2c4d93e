// The pointer input of one remote desktop view, sent in the order it
// happened: one queue drained by one worker thread, so a press is never
// overtaken by its release or by a later movement.
//
// A movement posted while another movement is still waiting at the end of
// the queue replaces it (the newer position is the one that matters); button
// presses and releases are never merged or dropped while the queue runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zel::rdp {

struct InputRequest {
    std::string path;
    std::string body;
    bool movement = false; // may be replaced by a later movement while waiting
};

// Sends one request and returns when the exchange has ended (the reply is not
// examined). Runs on the queue's worker thread.
using InputSender = std::function<void(const InputRequest&)>;

class InputQueue {
  public:
    explicit InputQueue(InputSender send);
    // Stops without waiting: requests still waiting are dropped, the one in
    // flight ends on its own.
    ~InputQueue();
    InputQueue(const InputQueue&) = delete;
    InputQueue& operator=(const InputQueue&) = delete;

    // False when the queue is stopped or its worker could not be started.
    bool post(InputRequest request);
    // Posts and blocks until this request (and so everything before it) has
    // been sent. False when the queue stopped first.
    bool postAndWait(InputRequest request);

    // Drops what waits and tells the worker to end after the request in
    // flight; returns at once.
    void stop();
    // stop, then waits for the worker to end.
    void shutdown();

    bool running() const;
    std::size_t waiting() const;
    std::uint64_t sent() const;
    std::uint64_t merged() const; // movements replaced before they were sent

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
};

} // namespace zel::rdp
