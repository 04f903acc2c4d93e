// The event stream of one managed device's remote desktop view: a worker
// reads "/admin/dev-events" for that device and hands each event to the view.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string_view>

#include "ui/rdp/frame_slot.h"
#include "ui/rdp/rdp_events.h"

namespace zel::devrdp {

// Where the worker delivers. The stop signal and the frame slot are shared:
// they stay valid for the worker after the view is gone.
struct StreamTarget {
    // Status events and verdicts arrive as MsgDevRdpEvent; a frame waits in
    // `frames` and MsgDevRdpFrame is posted only when the slot was empty, so
    // frames that come faster than they are shown replace each other instead
    // of queueing.
    HWND view = nullptr;
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<rdp::FrameSlot> frames;
};

// Builds the stream path (with the administrator token of the identity in
// use) on the calling thread and starts the worker. A stream that ends or
// cannot be opened is opened again 3 s later, until `stop` is set, so the
// view recovers after a server restart. Nothing is delivered once `stop` is
// set. False when no thread could be started or the target is incomplete.
bool startSse(const StreamTarget& target, std::string_view deviceId);

} // namespace zel::devrdp
