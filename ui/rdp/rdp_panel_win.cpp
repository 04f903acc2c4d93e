#include "ui/rdp/rdp_panel_win.h"

#include "ui/post_win.h"
#include "ui/rdp/frame_decode_win.h"
#include "ui/rdp/remote_view_win.h"
#include "ui/view_window_win.h"
#include "ui/window_win.h"

#include <utility>

namespace zel {

namespace {

constexpr wchar_t kClassName[] = L"ZelRdpPanel";

// The panel's state, attached to its window and touched on the UI thread only.
struct RdpState final : ViewWindow {
    rdp::RemoteView view;

    void onCreate() override {
        rdp::createRemoteView(view, window, rdp::PanelKind::Own, {}, {});
        rdp::loadStatus(view);
    }
    void onScaleChanged() override { rdp::layoutRemoteView(view); }
    void onDestroy() override {
        rdp::closeRemoteView(view);
        // Answers still queued for the panel would be lost with it, unfreed.
        releaseQueued(window);
    }
    bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

RdpState* stateOf(HWND panel) {
    return viewOf<RdpState>(panel);
}

// "断开并返回": the left button is released on the remote computer before
// anything else happens, then the status is asked for again (both on a
// worker, in that order). Nothing else is reset.
void onDisconnect(RdpState& st) {
    rdp::releaseAndLoadStatus(st.view);
}

bool RdpState::onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_COMMAND && LOWORD(wParam) == rdp::kRdpTopButton &&
        HIWORD(wParam) == BN_CLICKED) {
        onDisconnect(*this);
        return true;
    }
    return rdp::handleRemoteViewMessage(view, message, wParam, lParam, result);
}

HWND createRdpPanel(HWND frame) {
    // The picture decoder runs before the first panel exists.
    rdp::startFrameDecoder();
    static UniqueBrush background = solidBrush(kColorBackground); // lives with the class
    RECT rc;
    GetClientRect(frame, &rc);
    return createViewWindow(
        std::make_unique<RdpState>(), ViewClass{kClassName, nullptr, background.get()}, frame,
        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, Rect{0, 0, rc.right, rc.bottom});
}

class RdpView final : public ContentView {
  public:
    explicit RdpView(HWND panel) : panel_(panel) {}
    HWND window() const override { return panel_; }
    void refresh(const std::string&) override { loadRdpStatus(panel_); }

  private:
    HWND panel_;
};

} // namespace

std::unique_ptr<ContentView> makeRdpView(HWND frame) {
    HWND panel = createRdpPanel(frame);
    if (!panel) return nullptr;
    return std::make_unique<RdpView>(panel);
}

void applyRdpFrame(HWND panel, std::string data, std::int32_t w, std::int32_t h) {
    if (RdpState* st = stateOf(panel))
        rdp::offerFrame(st->view, rdp::FrameData{std::move(data), w, h});
}

void applyRdpStatus(HWND panel, bool agentOnline, bool authed) {
    if (RdpState* st = stateOf(panel)) rdp::applyStatusEvent(st->view, agentOnline, authed);
}

void applyRdpAuthResult(HWND panel, bool ok, const std::string& reason) {
    if (RdpState* st = stateOf(panel)) rdp::applyVerdictEvent(st->view, ok, reason);
}

void loadRdpStatus(HWND panel) {
    if (RdpState* st = stateOf(panel)) rdp::loadStatus(st->view);
}

} // namespace zel
