#include "ui/rdp/device_panel_win.h"

#include "ui/post_win.h"
#include "ui/rdp/device_stream_win.h"
#include "ui/rdp/frame_decode_win.h"
#include "ui/rdp/remote_view_win.h"
#include "ui/window_win.h"

#include <cwchar>

namespace zel::devrdp {

namespace {

constexpr wchar_t kClassName[] = L"ZelDevRdpPanel";

// The view's state, attached to its window and touched on the UI thread only.
// The stop signal (view.stop) is shared with the stream worker, which keeps
// it alive until it has ended.
struct DevState {
    rdp::RemoteView view;
    std::wstring deviceName;
    HWND mainWindow = nullptr;
};

struct CreateParams {
    std::string deviceId;
    std::wstring deviceName;
};

DevState* stateOf(HWND panel) {
    if (!panel || !IsWindow(panel)) return nullptr;
    wchar_t cls[32] = {};
    GetClassNameW(panel, cls, 32);
    if (wcscmp(cls, kClassName) != 0) return nullptr;
    return reinterpret_cast<DevState*>(GetWindowLongPtrW(panel, GWLP_USERDATA));
}

// "关闭视图": the stream is told to stop (it ends on its own, nobody waits
// for it), then the main window is asked to close the view.
void onCloseView(DevState& st, HWND panel) {
    rdp::closeRemoteView(st.view);
    postPlain<MsgDevicePanelClosed>(st.mainWindow, reinterpret_cast<WPARAM>(panel));
}

void onCreate(HWND panel, const CreateParams& p) {
    auto* st = new DevState();
    st->deviceName = p.deviceName;
    st->mainWindow = GetParent(panel);
    SetWindowLongPtrW(panel, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(st));
    rdp::createRemoteView(st->view, panel, rdp::PanelKind::Device, p.deviceId, p.deviceName);
    startSse(StreamTarget{panel, st->view.stop, st->view.frames}, p.deviceId);
    rdp::loadStatus(st->view);
}

LRESULT CALLBACK panelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* st = reinterpret_cast<DevState*>(GetWindowLongPtrW(panel, GWLP_USERDATA));
    switch (message) {
    case WM_CREATE: {
        const auto* created = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        onCreate(panel, *static_cast<const CreateParams*>(created->lpCreateParams));
        return 0;
    }
    case WM_COMMAND:
        if (st && LOWORD(wParam) == rdp::kRdpTopButton && HIWORD(wParam) == BN_CLICKED) {
            onCloseView(*st, panel);
            return 0;
        }
        break;
    case WM_DESTROY:
        // Closed or replaced: the stream stops and what is still on its way is dropped.
        if (st) rdp::closeRemoteView(st->view);
        // Answers and events still queued for the view would be lost with it, unfreed.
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

} // namespace

HWND createDevicePanel(HWND mainWindow, const std::string& deviceId,
                       const std::wstring& deviceName) {
    rdp::startFrameDecoder();
    static UniqueBrush background = solidBrush(kColorBackground); // lives with the class
    if (!registerWindowClass(kClassName, panelProc, background.get())) return nullptr;
    RECT rc;
    GetClientRect(mainWindow, &rc);
    CreateParams params{deviceId, deviceName};
    return CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                           rc.right, rc.bottom, mainWindow, nullptr, GetModuleHandleW(nullptr),
                           &params);
}

void refreshDevicePanel(HWND panel) {
    if (DevState* st = stateOf(panel)) rdp::loadStatus(st->view);
}

} // namespace zel::devrdp
