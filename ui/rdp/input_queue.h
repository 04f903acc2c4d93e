// The pointer input of one remote desktop view, sent in the order it
// happened: one queue drained by one worker thread, so a press is never
// overtaken by its release or by a later movement.
//
// A movement posted while another movement is still waiting at the end of
// the queue replaces it (the newer position is the one that matters); button
// presses and releases are never merged or dropped while the queue runs.
//
// The queue knows which buttons it has pressed on the remote side, so when
// the view is left it can drop what waits and still release every button
// that went down: no button stays held on the remote computer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/rdp/rdp_pointer.h"

namespace zel::rdp {

struct InputRequest {
    std::string path;
    std::string body;
    bool movement = false; // may be replaced by a later movement while waiting
    // The pointer action the body carries: a "down" or "up" of event.button
    // tells the queue which buttons are held. Empty for anything else.
    InputEvent event;
};

// Sends one request and returns when the exchange has ended (the reply is not
// examined). Runs on the queue's worker thread.
using InputSender = std::function<void(const InputRequest&)>;

// The request that carries one pointer action (a release made by the queue).
using InputEncoder = std::function<InputRequest(const InputEvent&)>;

class InputQueue {
  public:
    explicit InputQueue(InputSender send);
    // Stops without waiting: requests still waiting are dropped, the one in
    // flight ends on its own. A queue that is finishing (finish) goes on with
    // its releases.
    ~InputQueue();
    InputQueue(const InputQueue&) = delete;
    InputQueue& operator=(const InputQueue&) = delete;

    // False when the queue is stopped or its worker could not be started.
    bool post(InputRequest request);
    // Posts and blocks until this request (and so everything before it) has
    // been sent. False when the queue stopped first.
    bool postAndWait(InputRequest request);

    // Drops every movement and click still waiting and keeps only what
    // releases a button that is down on the remote side (sent, or in flight):
    // a waiting release of it, else a release made with `encode` at the last
    // position sent. A button in `releasedElsewhere` (the caller sends its
    // release itself) gets none, unless its press is in flight, which the
    // caller's release may overtake. Returns how many requests were dropped.
    std::size_t dropWaiting(const InputEncoder& encode, const std::string& releasedElsewhere = {});

    // The view is left: dropWaiting, then the worker sends the releases
    // (after the request in flight) and ends. Nothing more is accepted.
    // Nothing is started after `limit` has passed; returns at once.
    void finish(const InputEncoder& encode, std::chrono::milliseconds limit);

    // Drops what waits and tells the worker to end after the request in
    // flight; returns at once.
    void stop();
    // stop, then waits for the worker to end.
    void shutdown();

    bool running() const;
    std::size_t waiting() const;
    bool busy() const; // a request waits or is in flight
    std::uint64_t sent() const;
    std::uint64_t merged() const; // movements replaced before they were sent

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
};

} // namespace zel::rdp
