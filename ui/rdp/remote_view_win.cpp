#include "ui/rdp/remote_view_win.h"

#include "core/text.h"
#include "net/api.h"
#include "ui/background_win.h"
#include "ui/post_win.h"
#include "ui/rdp/frame_bytes.h"
#include "ui/rdp/frame_paint_win.h"
#include "ui/rdp/rdp_events.h"
#include "ui/rdp/rdp_requests.h"

#include <optional>
#include <utility>

namespace zel::rdp {

namespace {

// ---- requests -------------------------------------------------------------------

bool isDevice(const RemoteView& v) {
    return v.kind == PanelKind::Device;
}

// The body of one pointer action for the view's server endpoint.
InputRequest inputRequest(PanelKind kind, const std::string& deviceId, const InputEvent& e) {
    InputRequest r;
    if (kind == PanelKind::Device) {
        r.path = devrdp::kInputPath;
        r.body = devrdp::inputBody(deviceId, e);
    } else {
        r.path = kInputPath;
        r.body = inputBody(e);
    }
    // Set here so that whoever handles the request can tell a movement from a click without
    // parsing the body.
    r.movement = e.type == "move";
    r.event = e;
    return r;
}

InputRequest inputRequest(const RemoteView& v, const InputEvent& e) {
    return inputRequest(v.kind, v.deviceId, e);
}

// Builds the requests of a view's pointer actions on any thread (the input
// queue makes its releases with it).
InputEncoder inputEncoder(const RemoteView& v) {
    // Holds copies of the kind and id instead of the view, so a worker using it reads nothing that
    // belongs to the window's thread.
    return [kind = v.kind, deviceId = v.deviceId](const InputEvent& e) {
        return inputRequest(kind, deviceId, e);
    };
}

InputSender inputSender(PanelKind kind) {
    // The queue's worker sends with the identity and server of the view's
    // creator, as every other request of the view does.
    return [kind, context = currentRequestContext()](const InputRequest& r) {
        setThreadContext(context);
        if (kind == PanelKind::Device)
            adminPost(r.path, r.body);
        else
            apiPost(r.path, r.body);
    };
}

// False when no worker could be started (the request was never made). The
// answer carries the number of the press it answers.
bool startSignInRequest(RemoteView& v, const std::string& user, const std::string& password,
                        std::uint32_t number) {
    // The worker gets copies and the window handle, never the view itself, which belongs to the
    // window's thread.
    struct Capture {
        PanelKind kind;
        std::string deviceId, user, password;
        std::uint32_t number;
    };
    return runBackground(
        v.window, Capture{v.kind, v.deviceId, user, password, number},
        [](HWND w, const Capture& c) {
            if (c.kind == PanelKind::Device) {
                AuthVerdict verdict = readVerdict(
                    adminPost(devrdp::kAuthPath, devrdp::authBody(c.deviceId, c.user, c.password)));
                // Without the number of its press, applySignInAnswer would match the answer to no
                // press and drop it.
                verdict.asked = c.number;
                post<MsgDevRdpSignedIn>(w, 0, std::move(verdict));
            } else {
                AuthVerdict verdict = readVerdict(apiPost(kAuthPath, authBody(c.user, c.password)));
                verdict.asked = c.number;
                post<MsgRdpSignedIn>(w, 0, std::move(verdict));
            }
        });
}

// ---- texts and controls ---------------------------------------------------------------

HWND makeControl(HWND parent, DWORD exStyle, const wchar_t* cls, const std::wstring& text,
                 DWORD style, int id, const ControlPlace& place) {
    HWND child = CreateWindowExW(exStyle, cls, text.c_str(), WS_CHILD | style, place.rect.x,
                                 place.rect.y, place.rect.width, place.rect.height, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont(parent, place.font)),
                 FALSE);
    return child;
}

} // namespace

void layoutRemoteView(RemoteView& v) {
    v.layout = viewLayout(v.kind, windowScale(v.window));
    const ViewLayout& l = v.layout;
    placeWindow(v.status, l.status.rect);
    placeWindow(v.topButton, l.topButton.rect);
    placeWindow(v.title, l.title.rect);
    placeWindow(v.hint, l.hint.rect);
    placeWindow(v.account, l.account.rect);
    placeWindow(v.password, l.password.rect);
    placeWindow(v.signIn, l.signIn.rect);
    placeWindow(v.message, l.message.rect);
    if (v.decoder) {
        RECT rc;
        GetClientRect(v.window, &rc);
        const Rect area = screenArea(rc.right, rc.bottom, v.layout.band);
        v.decoder->setArea(area.width, area.height);
    }
    InvalidateRect(v.window, nullptr, FALSE);
}

namespace {

void setText(HWND control, const std::wstring& text) {
    // Setting a text repaints the control even when nothing changed, so equal text is left alone
    // to avoid flicker.
    if (windowText(control) != text) SetWindowTextW(control, text.c_str());
}

void showControl(HWND control, bool shown) {
    if ((IsWindowVisible(control) != FALSE) != shown)
        ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
}

// After every change of the flags or the message line: the status line, the
// form and the screen follow the state.
void refreshView(RemoteView& v) {
    const ViewTexts t = viewTexts(v.state, v.kind);
    setText(v.status, t.status);
    setText(v.message, v.state.message);
    // The boxes are only shown or hidden here; what was typed into them stays.
    for (HWND c : {v.title, v.hint, v.account, v.password, v.signIn, v.message})
        showControl(c, t.formVisible);
    InvalidateRect(v.window, nullptr, FALSE);
}

void repaintScreen(RemoteView& v) {
    RECT rc;
    GetClientRect(v.window, &rc);
    const Rect area = screenArea(rc.right, rc.bottom, v.layout.band);
    // Only the picture's area is marked, so a new frame does not redraw the band.
    RECT r{area.x, area.y, area.x + area.width, area.y + area.height};
    InvalidateRect(v.window, &r, FALSE);
    // Drawn now rather than when the queue runs dry: frames keep coming.
    UpdateWindow(v.window);
}

Rect currentScreenArea(const RemoteView& v) {
    RECT rc;
    GetClientRect(v.window, &rc);
    return screenArea(rc.right, rc.bottom, v.layout.band);
}

void showDecoded(RemoteView& v, DecodedFrame d) {
    // The picture and its fitted copy are replaced together, so paint cannot pair a new frame with
    // an old copy. They are stored while the screen is hidden too, ready to be drawn once the view
    // is connected.
    v.frame = std::move(d.frame);
    v.fitted = std::move(d.fitted);
    ++v.frameGeneration;
    if (viewTexts(v.state, v.kind).screenVisible) repaintScreen(v);
}

// ---- results and events ------------------------------------------------------------------

// A frame waits in the slot for the view (decoded like every other frame).
void postFrame(RemoteView& v, FrameData frame, FrameOrigin origin) {
    if (frame.empty() || v.stop->load()) return; // nothing to show: the frame stays
    // Refused before it reaches the slot, so a frame already waiting there is not displaced.
    if (!frameTextAcceptable(frame.data.size())) return;
    if (!v.frames->post(std::move(frame), origin)) return; // the view is woken already
    if (isDevice(v))
        postPlain<MsgDevRdpFrame>(v.window);
    else
        postPlain<MsgRdpFrame>(v.window);
}

void onStatusLoaded(RemoteView& v, StatusReply& r) {
    // What a newer answer or event has said holds; so does a newer frame.
    applyStatusAnswer(v.state, v.kind, r.agentOnline, r.authed, r.asked);
    // The picture is judged apart from the flags, since it may be the newest even when both flags
    // were set later. The empty test comes first because applyAnswerFrame records the number: an
    // answer without a picture would otherwise shut out the picture of an earlier request that
    // arrives after it.
    if (!r.frame.empty() &&
        applyAnswerFrame(v.state, r.asked, r.eventFramesWhenAsked, v.frames->eventsPosted()))
        postFrame(v, std::move(r.frame), FrameOrigin::Answer);
    refreshView(v);
}

void onSignedIn(RemoteView& v, const AuthVerdict& r) {
    const bool reload = applySignInAnswer(v.state, v.kind, r.ok, r.reason, r.asked);
    refreshView(v);
    // This request gets a number above the press, so its answer may set both flags again.
    if (reload) loadStatus(v);
}

// A frame waits in the slot: the decoder takes the newest one. Without a
// decoder thread it is decoded here.
void onFrameWaiting(RemoteView& v) {
    if (v.decoder && v.decoder->wake()) return;
    // An earlier take may have emptied the slot since the message was posted.
    std::optional<FrameData> newest = v.frames->take();
    if (!newest) return;
    const Rect area = currentScreenArea(v);
    std::optional<DecodedFrame> d;
    // An exception must not leave a window procedure, where it would have to cross the system's
    // own calls.
    try {
        d = decodeFrame(*newest, area.width, area.height);
    } catch (...) {
        return; // the frame is lost; the view keeps what it shows
    }
    if (d) showDecoded(v, std::move(*d));
}

void onFrameDecoded(RemoteView& v) {
    if (!v.decoder) return;
    if (std::optional<DecodedFrame> d = v.decoder->take()) showDecoded(v, std::move(*d));
}

void onDeviceEvent(RemoteView& v, const devrdp::DeviceEvent& e) {
    // Device events end in the same three functions that the own panel calls, so one set of
    // ordering rules covers both kinds of view.
    switch (e.kind) {
    case devrdp::EventKind::Status:
        applyStatusEvent(v, e.status.online, e.status.authed);
        break;
    case devrdp::EventKind::AuthResult:
        applyVerdictEvent(v, e.verdict.ok, e.verdict.reason);
        break;
    case devrdp::EventKind::Frame:
        offerFrame(v, e.frame);
        break;
    case devrdp::EventKind::Ignore:
        break;
    }
}

void onSignInButton(RemoteView& v) {
    const std::wstring account = windowText(v.account);
    const std::wstring password = windowText(v.password);
    // startSignIn has to run first, because it sets the signInNumber that the request carries.
    // When no worker starts, no answer will come, so a refusal is applied at once; otherwise the
    // message line would stay at kTextChecking.
    if (startSignIn(v.state, account, password) &&
        !startSignInRequest(v, toUtf8(account), toUtf8(password), v.state.signInNumber)) {
        // Read as a failed exchange.
        applySignInAnswer(v.state, v.kind, false, "", v.state.signInNumber);
    }
    refreshView(v);
}

// ---- pointer ----------------------------------------------------------------------------

void onPointer(RemoteView& v, PointerAction action, LPARAM lParam) {
    // The halves of lParam are signed: while the mouse is captured a point can lie left of or
    // above the view, and without the cast -5 would read as 65531.
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    RECT rc;
    GetClientRect(v.window, &rc);
    PointerView pv;
    pv.inputEnabled = viewTexts(v.state, v.kind).inputEnabled;
    // A size of 0 makes mapPointer return nothing, so no click is sent before there is a picture
    // to aim at.
    pv.frameWidth = v.frame.image.empty() ? 0 : v.frame.width;
    pv.frameHeight = v.frame.image.empty() ? 0 : v.frame.height;
    pv.clientWidth = rc.right;
    pv.clientHeight = rc.bottom;
    pv.band = v.layout.band;
    // GetTickCount wraps after about 49.7 days, which the throttle's unsigned arithmetic allows
    // for.
    const std::optional<InputEvent> e =
        pointerInput(action, x, y, pv, v.throttle, static_cast<std::uint32_t>(GetTickCount()));
    if (e && v.input) v.input->post(inputRequest(v, *e));
}

void onButtonDown(RemoteView& v, PointerAction action, LPARAM lParam) {
    // The release is seen even when it happens outside the view.
    if (!v.capturing) {
        // A second button pressed while the first is held finds the flag set and leaves the
        // capture alone.
        SetCapture(v.window);
        v.capturing = true;
    }
    onPointer(v, action, lParam);
}

void onButtonUp(RemoteView& v, PointerAction action, LPARAM lParam) {
    onPointer(v, action, lParam);
    // GetKeyState reflects the message being handled, so the button just released already counts
    // as up. With both buttons down, releasing the left one keeps the capture until the right one
    // is released too.
    const bool stillHeld = (GetKeyState(VK_LBUTTON) < 0) || (GetKeyState(VK_RBUTTON) < 0);
    if (v.capturing && !stillHeld) {
        // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED back into this view before
        // it returns.
        v.capturing = false;
        ReleaseCapture();
    }
}

// ---- painting ---------------------------------------------------------------------------

void paint(RemoteView& v) {
    PAINTSTRUCT ps;
    // BeginPaint also validates the update region; without it Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(v.window, &ps);
    RECT rc;
    GetClientRect(v.window, &rc);
    const Rect area = screenArea(rc.right, rc.bottom, v.layout.band);
    bool drawn = false;
    if (viewTexts(v.state, v.kind).screenVisible && !v.frame.image.empty()) {
        // The copy made for this size when there is one, else the picture stretched now.
        if (!v.fitted.empty() && v.fitted.width() == area.width && v.fitted.height() == area.height)
            drawn = paintFrame(dc, v.fitted, area);
        // Reached when the fitted copy is missing, still has the size from before a resize, or
        // could not be painted.
        if (!drawn) drawn = paintFrame(dc, v.frame.image, area);
    }
    // A picture that could not be drawn counts as none, so the whole client area is filled instead
    // of leaving old pixels.
    if (drawn) {
        // The frame covers everything below the band; only the band is filled.
        fillRect(dc, Rect{0, 0, rc.right, area.y}, kColorBackground);
        // Repainting the same picture, for instance after the window was uncovered, does not count
        // again.
        if (v.paintedGeneration != v.frameGeneration) {
            v.paintedGeneration = v.frameGeneration;
            ++v.framesPainted;
        }
    } else {
        fillRect(dc, rc, kColorBackground);
    }
    EndPaint(v.window, &ps);
}

void fillSnapshot(const RemoteView& v, RemoteViewSnapshot& s) {
    const ViewTexts t = viewTexts(v.state, v.kind);
    s.statusKnown = v.state.statusKnown;
    s.agentOnline = v.state.agentOnline;
    s.authed = v.state.authed;
    // Read back from the controls, not from the state, so the snapshot tells what is really on
    // display.
    s.status = windowText(v.status);
    s.message = windowText(v.message);
    s.formVisible = t.formVisible;
    s.screenVisible = t.screenVisible;
    s.hasFrame = !v.frame.image.empty();
    s.frameWidth = v.frame.width;
    s.frameHeight = v.frame.height;
    // Counts the pictures taken over by showDecoded, including those replaced or hidden before
    // they were painted.
    s.framesShown = v.frameGeneration;
    s.framesPainted = v.framesPainted;
    s.framesDropped = v.frames->dropped();
    s.inputPending = v.input && v.input->busy();
}

} // namespace

void createRemoteView(RemoteView& v, HWND window, PanelKind kind, const std::string& deviceId,
                      const std::wstring& deviceName) {
    v.window = window;
    v.kind = kind;
    v.deviceId = deviceId;
    v.layout = viewLayout(kind, windowScale(window));
    const ControlTexts texts = controlTexts(kind, deviceName);
    const DWORD label = SS_LEFT | SS_NOPREFIX;
    const ViewLayout& l = v.layout;
    // The status line and the band's button are always visible; the form is
    // shown once the first status is known.
    v.status = makeControl(window, 0, L"STATIC", L"", WS_VISIBLE | label, kRdpStatusLine, l.status);
    v.topButton = makeControl(window, 0, L"BUTTON", texts.topButton, WS_VISIBLE | BS_OWNERDRAW,
                              kRdpTopButton, l.topButton);
    v.title = makeControl(window, 0, L"STATIC", texts.title, label, kRdpTitle, l.title);
    v.hint = makeControl(window, 0, L"STATIC", texts.hint, label, kRdpHint, l.hint);
    v.account = makeControl(window, 0, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER,
                            kRdpAccountBox, l.account);
    v.password =
        makeControl(window, 0, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER,
                    kRdpPasswordBox, l.password);
    v.signIn = makeControl(window, 0, L"BUTTON", texts.signInButton, WS_TABSTOP | BS_OWNERDRAW,
                           kRdpSignInButton, l.signIn);
    v.message = makeControl(window, 0, L"STATIC", L"", label, kRdpMessageLine, l.message);
    v.input = std::make_unique<InputQueue>(inputSender(kind));
    v.decoder = std::make_unique<FrameDecoder>(v.frames, [window, kind] {
        if (kind == PanelKind::Device)
            postPlain<MsgDevRdpFrameReady>(window);
        else
            postPlain<MsgRdpFrameReady>(window);
    });
    const Rect area = currentScreenArea(v);
    v.decoder->setArea(area.width, area.height);
}

namespace {

// The status request in the background, after `first` (a request that must
// reach the server before it) when one is given.
void loadStatusAfter(RemoteView& v, std::optional<InputRequest> first) {
    struct Capture {
        PanelKind kind;
        std::string deviceId;
        std::uint32_t asked;
        std::uint64_t eventFrames;
        std::optional<InputRequest> first;
    };
    runBackground(v.window,
                  Capture{v.kind, v.deviceId, nextNumber(v.state), v.frames->eventsPosted(),
                          std::move(first)},
                  [](HWND w, const Capture& c) {
                      if (c.first) {
                          if (c.kind == PanelKind::Device)
                              adminPost(c.first->path, c.first->body);
                          else
                              apiPost(c.first->path, c.first->body);
                      }
                      StatusReply r = readStatusReply(c.kind == PanelKind::Device
                                                          ? adminGet(devrdp::statusPath(c.deviceId))
                                                          : apiGet(kStatusPath));
                      r.asked = c.asked;
                      r.eventFramesWhenAsked = c.eventFrames;
                      if (c.kind == PanelKind::Device)
                          post<MsgDevRdpStatusLoaded>(w, 0, std::move(r));
                      else
                          post<MsgRdpStatusLoaded>(w, 0, std::move(r));
                  });
}

} // namespace

void loadStatus(RemoteView& v) {
    loadStatusAfter(v, std::nullopt);
}

void offerFrame(RemoteView& v, FrameData frame) {
    // The origin sets this picture apart from one in a status answer, whose right to be shown
    // depends on the frame events counted meanwhile.
    postFrame(v, std::move(frame), FrameOrigin::Event);
}

void applyStatusEvent(RemoteView& v, bool agentOnline, bool authed) {
    applyStatus(v.state, v.kind, agentOnline, authed);
    refreshView(v);
}

void applyVerdictEvent(RemoteView& v, bool ok, const std::string& reason) {
    applyAuthResult(v.state, v.kind, ok, reason);
    refreshView(v);
}

void releaseAndLoadStatus(RemoteView& v) {
    InputRequest release = inputRequest(v, releaseEvent());
    // Movements and clicks still waiting are dropped; a button the queue
    // pressed gets its release from the queue, after what is in flight.
    if (v.input) v.input->dropWaiting(inputEncoder(v), release.event.button);
    // The release reaches the server before the status request, which waits
    // for it on the worker: the window never waits for the server.
    loadStatusAfter(v, std::move(release));
}

void closeRemoteView(RemoteView& v) {
    // The flag goes up before anything is torn down, so postFrame puts nothing into the slot once
    // it is cleared.
    if (v.stop->exchange(true)) return; // closed before
    v.frames->clear();
    // What waits is dropped, but every button pressed on the remote side is
    // released, by the queue's worker and within a bounded time.
    if (v.input) v.input->finish(inputEncoder(v), kReleaseLimit);
    // A null decoder is what WM_SIZE, onFrameWaiting and onFrameDecoded test for afterwards.
    v.decoder.reset(); // waits for the frame being decoded
}

bool handleRemoteViewMessage(RemoteView& v, UINT message, WPARAM wParam, LPARAM lParam,
                             LRESULT& result) {
    result = 0;
    const bool closed = v.stop->load();
    switch (message) {
    case WM_ERASEBKGND:
        result = 1; // painted whole in WM_PAINT
        return true;
    case WM_PAINT:
        paint(v);
        return true;
    case WM_SIZE:
        if (v.decoder) {
            const Rect area = currentScreenArea(v);
            v.decoder->setArea(area.width, area.height);
        }
        InvalidateRect(v.window, nullptr, FALSE);
        return true;
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, colorOf(kColorTextMuted));
        SetBkColor(dc, colorOf(kColorBackground));
        result = reinterpret_cast<LRESULT>(v.backgroundBrush.get());
        return true;
    }
    case WM_CTLCOLOREDIT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, colorOf(kColorText));
        SetBkColor(dc, colorOf(kColorField));
        result = reinterpret_cast<LRESULT>(v.fieldBrush.get());
        return true;
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        paintOwnerButton(item, item.CtlID == kRdpSignInButton ? kColorAccent : kColorField);
        result = TRUE;
        return true;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kRdpSignInButton && HIWORD(wParam) == BN_CLICKED) {
            if (!closed) onSignInButton(v);
            return true;
        }
        return false;
    case WM_LBUTTONDOWN:
        onButtonDown(v, PointerAction::LeftDown, lParam);
        return true;
    case WM_LBUTTONUP:
        onButtonUp(v, PointerAction::LeftUp, lParam);
        return true;
    case WM_RBUTTONDOWN:
        onButtonDown(v, PointerAction::RightDown, lParam);
        return true;
    case WM_RBUTTONUP:
        onButtonUp(v, PointerAction::RightUp, lParam);
        return true;
    case WM_MOUSEMOVE:
        onPointer(v, PointerAction::Move, lParam);
        return true;
    case WM_CAPTURECHANGED:
        v.capturing = false;
        return true;
    case MsgRdpStatusLoaded::id:
    case MsgDevRdpStatusLoaded::id:
        // Both carry a StatusReply with the number of the request it answers.
        if (auto r = take<MsgRdpStatusLoaded>(lParam); r && !closed) onStatusLoaded(v, *r);
        return true;
    case MsgRdpSignedIn::id:
    case MsgDevRdpSignedIn::id:
        if (auto r = take<MsgRdpSignedIn>(lParam); r && !closed) onSignedIn(v, *r);
        return true;
    case MsgRdpFrame::id:
    case MsgDevRdpFrame::id:
        if (!closed) onFrameWaiting(v);
        return true;
    case MsgRdpFrameReady::id:
    case MsgDevRdpFrameReady::id:
        if (!closed) onFrameDecoded(v);
        return true;
    case MsgDevRdpEvent::id:
        if (auto e = take<MsgDevRdpEvent>(lParam); e && !closed) onDeviceEvent(v, *e);
        return true;
    case MsgRdpSnapshot::id:
        if (lParam) fillSnapshot(v, *reinterpret_cast<RemoteViewSnapshot*>(lParam));
        return true;
    default:
        return false;
    }
}

RemoteViewSnapshot remoteViewSnapshot(HWND view) {
    // SendMessageW has the view's own thread fill this in, so other threads may ask too. For a
    // null or destroyed window the defaults are returned.
    RemoteViewSnapshot s;
    if (view && IsWindow(view))
        SendMessageW(view, MsgRdpSnapshot::id, 0, reinterpret_cast<LPARAM>(&s));
    return s;
}

} // namespace zel::rdp
