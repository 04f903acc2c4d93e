// Reading the remote desktop replies and events: the status reply, the
// sign-in verdict and the three events ("rdp-frame", "rdp-status",
// "rdp-auth-result"), for the user's stream and a device's own stream.
// Missing or malformed fields read as "", 0 and false.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel::rdp {

// A frame as delivered: Base64 picture data and the remote screen's size
// (below 1 when the picture's own size should be used).
struct FrameData {
    std::string data;
    std::int32_t w = 0;
    std::int32_t h = 0;
    bool empty() const { return data.empty(); }
};

// "/rdp/status" (and the device status): "agentOnline", "authed" and the
// object "lastFrame" with "data", "w", "h". An empty reply (failed exchange)
// reads as offline, not signed in, no frame.
struct StatusReply {
    bool agentOnline = false;
    bool authed = false;
    FrameData frame;
    // Filled by the view that asked: the request's number and the frame
    // events it had received when it asked (see rdp_view.h).
    std::uint32_t asked = 0;
    std::uint64_t eventFramesWhenAsked = 0;
};
StatusReply readStatusReply(std::string_view body);

// The sign-in reply and the "rdp-auth-result" event: "ok", "reason".
struct AuthVerdict {
    bool ok = false;
    std::string reason;
    std::uint32_t asked = 0; // the number of the view's sign-in request (0 for an event)
};
AuthVerdict readVerdict(std::string_view text);

// "rdp-frame": "data", "w", "h".
FrameData readFrameEvent(std::string_view data);

// "rdp-status": online is "online", or "agentOnline" when that is not true.
struct StatusEvent {
    bool online = false;
    bool authed = false;
};
StatusEvent readStatusEvent(std::string_view data);

} // namespace zel::rdp

namespace zel::devrdp {

enum class EventKind { Ignore, Status, Frame, AuthResult };

// One event of a device's stream, read by its name (exact match); other
// names are ignored.
struct DeviceEvent {
    EventKind kind = EventKind::Ignore;
    rdp::StatusEvent status;  // Status
    rdp::FrameData frame;     // Frame
    rdp::AuthVerdict verdict; // AuthResult
};
DeviceEvent readDeviceEvent(std::string_view name, std::string_view data);

} // namespace zel::devrdp
