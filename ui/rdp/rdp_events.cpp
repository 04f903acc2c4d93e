/*
 * Reads the JSON of remote desktop replies and events into plain records. readDeviceEvent picks
 * the reader by event name, and frames from a status reply and from an event share readFrame, so
 * both use the same keys.
 */
#include "ui/rdp/rdp_events.h"

#include "core/json.h"

namespace zel::rdp {

namespace {

FrameData readFrame(std::string_view text) {
    return FrameData{jsonString(text, "data"), jsonInt(text, "w"), jsonInt(text, "h")};
}

} // namespace

StatusReply readStatusReply(std::string_view body) {
    StatusReply r;
    if (body.empty()) return r;
    r.agentOnline = jsonBool(body, "agentOnline");
    r.authed = jsonBool(body, "authed");
    const std::string last = jsonObjectText(body, "lastFrame");
    if (!last.empty()) r.frame = readFrame(last);
    return r;
}

AuthVerdict readVerdict(std::string_view text) {
    return AuthVerdict{jsonBool(text, "ok"), jsonString(text, "reason")};
}

FrameData readFrameEvent(std::string_view data) {
    return readFrame(data);
}

StatusEvent readStatusEvent(std::string_view data) {
    StatusEvent e;
    // Either key is enough, so an event that uses the status reply's name, agentOnline, also
    // counts as online.
    e.online = jsonBool(data, "online") || jsonBool(data, "agentOnline");
    e.authed = jsonBool(data, "authed");
    return e;
}

} // namespace zel::rdp

namespace zel::devrdp {

DeviceEvent readDeviceEvent(std::string_view name, std::string_view data) {
    // Only the member that belongs to the event's kind is filled; an unknown name returns the
    // record as constructed.
    DeviceEvent e;
    if (name == "rdp-status") {
        e.kind = EventKind::Status;
        e.status = rdp::readStatusEvent(data);
    } else if (name == "rdp-frame") {
        e.kind = EventKind::Frame;
        e.frame = rdp::readFrameEvent(data);
    } else if (name == "rdp-auth-result") {
        e.kind = EventKind::AuthResult;
        e.verdict = rdp::readVerdict(data);
    }
    return e;
}

} // namespace zel::devrdp
