#include "ui/rdp/device_panel_win.h"

#include "ui/post_win.h"
#include "ui/rdp/device_stream_win.h"
#include "ui/rdp/frame_decode_win.h"
#include "ui/rdp/remote_view_win.h"
#include "ui/view_window_win.h"
#include "ui/window_win.h"

#include <string>
#include <utility>

namespace zel::devrdp {

namespace {

constexpr wchar_t kClassName[] = L"ZelDevRdpPanel";

// The view's state, attached to its window and touched on the UI thread only.
// The stop signal (view.stop) is shared with the stream worker, which keeps
// it alive until it has ended.
struct DevState final : ViewWindow {
    rdp::RemoteView view;
    std::string deviceId;
    std::wstring deviceName;
    HWND mainWindow = nullptr;

    DevState(std::string id, std::wstring name)
        : deviceId(std::move(id)), deviceName(std::move(name)) {}
    void onCreate() override;
    void onScaleChanged() override { rdp::layoutRemoteView(view); }
    void onDestroy() override {
        // Closed or replaced: the stream stops and what is still on its way is dropped.
        rdp::closeRemoteView(view);
        // Answers and events still queued for the view would be lost with it, unfreed.
        releaseQueued(window);
    }
    bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

DevState* stateOf(HWND panel) {
    return viewOf<DevState>(panel);
}

// "关闭视图": the stream is told to stop (it ends on its own, nobody waits
// for it), then the main window is asked to close the view.
void onCloseView(DevState& st, HWND panel) {
    rdp::closeRemoteView(st.view);
    postPlain<MsgDevicePanelClosed>(st.mainWindow, reinterpret_cast<WPARAM>(panel));
}

void DevState::onCreate() {
    mainWindow = GetParent(window);
    rdp::createRemoteView(view, window, rdp::PanelKind::Device, deviceId, deviceName);
    startSse(StreamTarget{window, view.stop, view.frames}, deviceId);
    rdp::loadStatus(view);
}

bool DevState::onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_COMMAND && LOWORD(wParam) == rdp::kRdpTopButton &&
        HIWORD(wParam) == BN_CLICKED) {
        onCloseView(*this, window);
        return true;
    }
    return rdp::handleRemoteViewMessage(view, message, wParam, lParam, result);
}

} // namespace

HWND createDevicePanel(HWND mainWindow, const std::string& deviceId,
                       const std::wstring& deviceName) {
    rdp::startFrameDecoder();
    static UniqueBrush background = solidBrush(kColorBackground); // lives with the class
    RECT rc;
    GetClientRect(mainWindow, &rc);
    return createViewWindow(std::make_unique<DevState>(deviceId, deviceName),
                            ViewClass{kClassName, nullptr, background.get()}, mainWindow,
                            WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                            Rect{0, 0, rc.right, rc.bottom});
}

void refreshDevicePanel(HWND panel) {
    if (DevState* st = stateOf(panel)) rdp::loadStatus(st->view);
}

} // namespace zel::devrdp
