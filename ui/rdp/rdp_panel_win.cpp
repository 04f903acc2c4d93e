#include "ui/rdp/rdp_panel_win.h"

#include "ui/post_win.h"
#include "ui/rdp/frame_decode_win.h"
#include "ui/rdp/remote_view_win.h"
#include "ui/window_win.h"

#include <cwchar>

#include <utility>

namespace zel {

namespace {

constexpr wchar_t kClassName[] = L"ZelRdpPanel";

// The panel's state, attached to its window and touched on the UI thread only.
struct RdpState {
    rdp::RemoteView view;
};

RdpState* stateOf(HWND panel) {
    if (!panel || !IsWindow(panel)) return nullptr;
    wchar_t cls[32] = {};
    GetClassNameW(panel, cls, 32);
    if (wcscmp(cls, kClassName) != 0) return nullptr;
    return reinterpret_cast<RdpState*>(GetWindowLongPtrW(panel, GWLP_USERDATA));
}

// "断开并返回": the left button is released on the remote computer before
// anything else happens, then the status is asked for again (both on a
// worker, in that order). Nothing else is reset.
void onDisconnect(RdpState& st) {
    rdp::releaseAndLoadStatus(st.view);
}

LRESULT CALLBACK panelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* st = reinterpret_cast<RdpState*>(GetWindowLongPtrW(panel, GWLP_USERDATA));
    switch (message) {
    case WM_CREATE: {
        auto* s = new RdpState();
        SetWindowLongPtrW(panel, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
        rdp::createRemoteView(s->view, panel, rdp::PanelKind::Own, {}, {});
        rdp::loadStatus(s->view);
        return 0;
    }
    case WM_COMMAND:
        if (st && LOWORD(wParam) == rdp::kRdpTopButton && HIWORD(wParam) == BN_CLICKED) {
            onDisconnect(*st);
            return 0;
        }
        break;
    case WM_DESTROY:
        if (st) rdp::closeRemoteView(st->view);
        // Answers still queued for the panel would be lost with it, unfreed.
        releaseQueued(panel);
        break;
    case WM_NCDESTROY:
        SetWindowLongPtrW(panel, GWLP_USERDATA, 0);
        delete st;
        return DefWindowProcW(panel, message, wParam, lParam);
    default:
        break;
    }
    if (st) {
        LRESULT result = 0;
        if (rdp::handleRemoteViewMessage(st->view, message, wParam, lParam, result)) return result;
    } else if (releaseUndelivered(message, lParam)) {
        return 0;
    }
    return DefWindowProcW(panel, message, wParam, lParam);
}

HWND createRdpPanel(HWND frame) {
    // The picture decoder runs before the first panel exists.
    rdp::startFrameDecoder();
    static UniqueBrush background = solidBrush(kColorBackground); // lives with the class
    if (!registerWindowClass(kClassName, panelProc, background.get())) return nullptr;
    RECT rc;
    GetClientRect(frame, &rc);
    return CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                           rc.right, rc.bottom, frame, nullptr, GetModuleHandleW(nullptr), nullptr);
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
