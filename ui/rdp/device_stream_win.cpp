/*
 * Runs a device's event stream on a detached worker thread and turns its events into window
 * messages. startSse gathers what the worker needs on the calling thread; deliver then runs on the
 * worker for each event and reaches the view only by posting, so the view's state stays with the
 * UI thread.
 */
#include "ui/rdp/device_stream_win.h"

#include "core/settings.h"
#include "net/event_stream.h"
#include "net/api.h"
#include "ui/post_win.h"
#include "ui/rdp/frame_bytes.h"
#include "ui/rdp/rdp_requests.h"

#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace zel::devrdp {

namespace {

void deliver(const StreamTarget& t, const std::string& name, const std::string& data) {
    if (t.stop->load()) return;
    DeviceEvent e = readDeviceEvent(name, data);
    switch (e.kind) {
    case EventKind::Ignore:
        return;
    case EventKind::Frame:
        // Nothing to show, or far too much: the frame on show stays.
        if (e.frame.empty() || !rdp::frameTextAcceptable(e.frame.data.size())) return;
        if (t.frames->post(std::move(e.frame))) postPlain<MsgDevRdpFrame>(t.view);
        return;
    case EventKind::Status:
    case EventKind::AuthResult:
        // If the window is gone the post fails and post frees the record, so the result needs no
        // check.
        post<MsgDevRdpEvent>(t.view, 0, std::move(e));
        return;
    }
}

} // namespace

bool startSse(const StreamTarget& target, std::string_view deviceId) {
    if (!target.view || !target.stop || !target.frames) return false;
    // Built once, before the thread starts: deviceId is only a view of the caller's text, and
    // reconnects reuse this suffix with the same token.
    std::string suffix = streamSuffix(sessionSnapshot().adminToken, deviceId);
    try {
        // The target is copied, so its shared pointers keep the stop flag and slot alive for the
        // detached thread.
        std::thread([target, suffix = std::move(suffix), context = currentRequestContext()] {
            setThreadContext(context);
            keepStreaming(
                kStreamPath, [&suffix] { return suffix; }, *target.stop,
                [&target](const std::string& name, const std::string& data) {
                    deliver(target, name, data);
                });
            clearThreadContext();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace zel::devrdp
