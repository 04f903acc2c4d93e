// What the two remote desktop views (the own computer's panel and a managed
// device's view) share as windows: the status line, the button in the band,
// the sign-in form, the screen drawn below the band, the pointer forwarded
// through one ordered input queue, and the requests for status and sign-in.
// Each panel keeps one RemoteView in its state record and hands the window
// messages it does not handle itself to handleRemoteViewMessage.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/rdp/frame_decode_win.h"
#include "ui/rdp/frame_decoder_win.h"
#include "ui/rdp/frame_slot.h"
#include "ui/rdp/input_queue.h"
#include "ui/rdp/rdp_layout.h"
#include "ui/rdp/rdp_pointer.h"
#include "ui/rdp/rdp_view.h"
#include "ui/window_win.h"

namespace zel::rdp {

// Control ids of both views.
enum RemoteViewControl : int {
    kRdpStatusLine = 2001,
    kRdpTopButton = 2002, // "断开并返回" or "关闭视图"
    kRdpTitle = 2003,
    kRdpHint = 2004,
    kRdpAccountBox = 2005,
    kRdpPasswordBox = 2006,
    kRdpSignInButton = 2007,
    kRdpMessageLine = 2008,
};

struct RemoteView {
    HWND window = nullptr;
    PanelKind kind = PanelKind::Own;
    std::string deviceId; // the managed device (empty for the own computer)
    ViewState state;
    ViewLayout layout;
    ScreenFrame frame; // the last decoded frame, released with the view
    FrameImage fitted; // the same stretched to the screen area (when it still fits)
    MoveThrottle throttle;
    // Frames wait here until the view takes the newest one.
    std::shared_ptr<FrameSlot> frames = std::make_shared<FrameSlot>();
    // Set when the view is closed: nothing that arrives afterwards is applied.
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<InputQueue> input;
    std::unique_ptr<FrameDecoder> decoder; // takes frames from `frames`
    HWND status = nullptr, topButton = nullptr, title = nullptr, hint = nullptr, account = nullptr,
         password = nullptr, signIn = nullptr, message = nullptr;
    UniqueBrush backgroundBrush = solidBrush(kColorBackground);
    UniqueBrush fieldBrush = solidBrush(kColorField);
    std::uint64_t frameGeneration = 0;   // frames stored so far
    std::uint64_t paintedGeneration = 0; // the frame last drawn
    std::uint64_t framesPainted = 0;     // paints that showed a frame not drawn before
    bool capturing = false;              // a button is held over the view
};

// Builds the controls with the texts of the view's kind and starts its input
// queue (requests go out with the identity of the calling thread).
void createRemoteView(RemoteView& v, HWND window, PanelKind kind, const std::string& deviceId,
                      const std::wstring& deviceName);

// The controls at their places for the view's scale (after a change of the
// scale), and the screen below the band.
void layoutRemoteView(RemoteView& v);

// The status request in the background; its answer comes back as the view's
// status message.
void loadStatus(RemoteView& v);

// A frame to show: waits in the slot; the view is woken when the slot was empty.
void offerFrame(RemoteView& v, FrameData frame);

// Server events.
void applyStatusEvent(RemoteView& v, bool agentOnline, bool authed);
void applyVerdictEvent(RemoteView& v, bool ok, const std::string& reason);

// "断开并返回": movements and clicks still waiting are dropped (a button that
// went down is released by the queue, after the request in flight), then a
// worker sends the left button's release and, once that exchange has ended,
// the status request (loadStatus). The calling thread does not wait.
void releaseAndLoadStatus(RemoteView& v);

// How long a closed view's queue may go on releasing buttons.
inline constexpr std::chrono::milliseconds kReleaseLimit{15000};

// Closes the view for good: nothing that arrives afterwards is applied,
// waiting input is dropped and every button pressed on the remote side is
// released by the queue's worker (within kReleaseLimit). Later calls do nothing.
void closeRemoteView(RemoteView& v);

// The messages both views handle the same way. True when handled, with the
// window procedure's result in `result`.
bool handleRemoteViewMessage(RemoteView& v, UINT message, WPARAM wParam, LPARAM lParam,
                             LRESULT& result);

// What a view shows and holds, read on its own thread (MsgRdpSnapshot).
struct RemoteViewSnapshot {
    bool statusKnown = false;
    bool agentOnline = false;
    bool authed = false;
    std::wstring status;
    std::wstring message;
    bool formVisible = false;
    bool screenVisible = false;
    bool hasFrame = false;
    std::int32_t frameWidth = 0;
    std::int32_t frameHeight = 0;
    std::uint64_t framesShown = 0;   // frames decoded and stored
    std::uint64_t framesPainted = 0; // of these, drawn on screen
    std::uint64_t framesDropped = 0; // replaced by a newer one before they were taken
    bool inputPending = false;       // pointer input waits or is being sent
};
// Empty when `view` is not a remote desktop view.
RemoteViewSnapshot remoteViewSnapshot(HWND view);

} // namespace zel::rdp
