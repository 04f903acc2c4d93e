#include "ui/login/account_dialog_win.h"

#include "core/text.h"
#include "net/api.h"
#include "ui/background_win.h"
#include "ui/window_win.h"

#include <memory>
#include <vector>

namespace zel {

namespace {

constexpr wchar_t kClassName[] = L"ZelAccDlg";
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_BORDER | DS_MODALFRAME;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;

struct AccDialogState {
    HWND window = nullptr;
    AccMode mode = AccMode::Devices;
    bool done = false;
    std::vector<std::string> keys; // device tokens or account sids, in row order
    HWND busyButton = nullptr;
    HWND list = nullptr;
    HWND messageLine = nullptr;
    HWND selectionLabel = nullptr;
    HWND resetBox = nullptr;
    HWND oldBox = nullptr;
    HWND newBox = nullptr;
    HWND confirmBox = nullptr;
    UniqueBrush backgroundBrush = solidBrush(kColorBackground);
    UniqueBrush fieldBrush = solidBrush(kColorField);
};

AccDialogState* stateOf(HWND window) {
    return reinterpret_cast<AccDialogState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Ends the modal loop. The loop may be waiting in GetMessage while this runs
// inside a message sent from another thread, so a post wakes it.
void finish(AccDialogState& s) {
    s.done = true;
    PostMessageW(s.window, WM_NULL, 0, 0);
}

bool adminMode(const AccDialogState& s) {
    return s.mode == AccMode::Accounts;
}

void setText(HWND control, std::string_view text) {
    SetWindowTextW(control, toWide(text).c_str());
}

void setMessage(const AccDialogState& s, std::string_view text) {
    setText(s.messageLine, text);
}

HWND makeControl(HWND parent, const AccControl& c) {
    const wchar_t* cls = L"STATIC";
    DWORD style = 0;
    DWORD exStyle = 0;
    HFONT font = bodyFont();
    switch (c.kind) {
    case AccControlKind::Label:
    case AccControlKind::MessageLine:
        style = SS_LEFT | SS_NOPREFIX;
        font = smallFont();
        break;
    case AccControlKind::List:
        cls = L"LISTBOX";
        style = WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
        exStyle = WS_EX_CLIENTEDGE;
        break;
    case AccControlKind::Edit:
        cls = L"EDIT";
        style = WS_TABSTOP | ES_AUTOHSCROLL;
        exStyle = WS_EX_CLIENTEDGE;
        break;
    case AccControlKind::PasswordEdit:
        cls = L"EDIT";
        style = WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD;
        exStyle = WS_EX_CLIENTEDGE;
        break;
    case AccControlKind::PrimaryButton:
    case AccControlKind::CloseButton:
        cls = L"BUTTON";
        style = WS_TABSTOP | BS_OWNERDRAW;
        break;
    }
    const Rect r = scaledRect(uiScale(), c.x, c.y, c.width, c.height);
    HWND control = CreateWindowExW(exStyle, cls, toWide(c.text).c_str(),
                                   WS_CHILD | WS_VISIBLE | style, r.x, r.y, r.width, r.height,
                                   parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)),
                                   GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

void createControls(AccDialogState& s) {
    for (const AccControl& c : accDialogLayout(s.mode)) {
        HWND control = makeControl(s.window, c);
        switch (c.id) {
        case kAccList:
            s.list = control;
            break;
        case kAccMessageLine:
            s.messageLine = control;
            break;
        case kAccSelectionLabel:
            s.selectionLabel = control;
            break;
        case kAccResetBox:
            s.resetBox = control;
            break;
        case kAccOldBox:
            s.oldBox = control;
            break;
        case kAccNewBox:
            s.newBox = control;
            break;
        case kAccConfirmBox:
            s.confirmBox = control;
            break;
        default:
            break;
        }
    }
}

// ---- loads ----------------------------------------------------------------

struct LoadCapture {
    std::string path;
    bool admin = false;
};

void onListLoaded(AccDialogState& s, const std::string& reply);

void startLoad(AccDialogState& s) {
    LoadCapture capture;
    capture.admin = adminMode(s);
    capture.path = std::string(capture.admin ? kAccAccountsPath : kAccDevicesPath);
    const bool started = runBackground(s.window, std::move(capture), [](HWND w, LoadCapture& c) {
        std::string reply = c.admin ? adminGet(c.path) : apiGet(c.path);
        postResult(w, kAccMsgListLoaded, 0, std::make_unique<std::string>(std::move(reply)));
    });
    if (!started) onListLoaded(s, {}); // no worker: the list stays empty
}

void onListLoaded(AccDialogState& s, const std::string& reply) {
    const std::vector<AccListRow> rows =
        s.mode == AccMode::Devices ? parseDeviceRows(reply) : parseAccountRows(reply);
    SendMessageW(s.list, LB_RESETCONTENT, 0, 0);
    s.keys.clear();
    for (const AccListRow& row : rows) {
        const std::wstring text = toWide(row.text);
        SendMessageW(s.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        s.keys.push_back(row.key);
    }
    if (!rows.empty()) SendMessageW(s.list, LB_SETCURSEL, 0, 0);
    if (s.selectionLabel)
        setText(s.selectionLabel, accSelectionText(s.keys.empty() ? "" : s.keys.front()));
    setMessage(s, accListLoadedMessage(s.mode, rows.size()));
}

// ---- operations -------------------------------------------------------------

struct OperationCapture {
    AccOperation op = AccOperation::LogoutDevice;
    std::string path;
    std::string body;
    bool admin = false;
};

void onOperationDone(AccDialogState& s, const AccOperationOutcome& outcome) {
    if (s.busyButton) EnableWindow(s.busyButton, TRUE);
    s.busyButton = nullptr;
    if (outcome.clearResetBox && s.resetBox) SetWindowTextW(s.resetBox, L"");
    setMessage(s, outcome.message);
    if (outcome.reloadList) startLoad(s);
}

void startOperation(AccDialogState& s, int buttonId, AccOperation op, std::string_view path,
                    std::string body) {
    setMessage(s, kAccBusyText);
    s.busyButton = GetDlgItem(s.window, buttonId);
    EnableWindow(s.busyButton, FALSE);
    OperationCapture capture{op, std::string(path), std::move(body), adminMode(s)};
    const bool started =
        runBackground(s.window, std::move(capture), [](HWND w, OperationCapture& c) {
            const std::string reply = c.admin ? adminPost(c.path, c.body) : apiPost(c.path, c.body);
            postResult(w, kAccMsgOperationDone, 0,
                       std::make_unique<AccOperationOutcome>(accOperationOutcome(c.op, reply)));
        });
    if (!started) onOperationDone(s, accOperationOutcome(op, {}));
}

int selectedRow(const AccDialogState& s) {
    const LRESULT sel = SendMessageW(s.list, LB_GETCURSEL, 0, 0);
    if (sel == LB_ERR || sel < 0 || static_cast<std::size_t>(sel) >= s.keys.size()) return -1;
    return static_cast<int>(sel);
}

void logoutSelectedDevice(AccDialogState& s) {
    const int row = selectedRow(s);
    if (row < 0) {
        setMessage(s, kAccSelectDeviceText);
        return;
    }
    startOperation(s, kAccLogoutButton, AccOperation::LogoutDevice, kAccLogoutDevicePath,
                   logoutDeviceBody(s.keys[static_cast<std::size_t>(row)]));
}

void savePassword(AccDialogState& s) {
    const std::string oldPassword = toUtf8(windowText(s.oldBox));
    const std::string newPassword = toUtf8(windowText(s.newBox));
    const std::string confirmation = toUtf8(windowText(s.confirmBox));
    const std::string problem = passwordChangeError(newPassword, confirmation);
    if (!problem.empty()) {
        setMessage(s, problem);
        return;
    }
    startOperation(s, kAccSaveButton, AccOperation::ChangePassword, kAccPasswordPath,
                   changePasswordBody(oldPassword, newPassword));
}

void resetSelectedPassword(AccDialogState& s) {
    const int row = selectedRow(s);
    if (row < 0) {
        setMessage(s, kAccSelectAccountText);
        return;
    }
    // The reset box is sent as typed: the administrator decides what it holds.
    startOperation(
        s, kAccResetButton, AccOperation::ResetPassword, kAccResetPath,
        resetPasswordBody(s.keys[static_cast<std::size_t>(row)], toUtf8(windowText(s.resetBox))));
}

void onCommand(AccDialogState& s, int id, int code) {
    if (id == kAccList) {
        if (code == LBN_SELCHANGE && s.selectionLabel) {
            const int row = selectedRow(s);
            if (row >= 0)
                setText(s.selectionLabel, accSelectionText(s.keys[static_cast<std::size_t>(row)]));
        }
        return;
    }
    if (code != BN_CLICKED) return;
    switch (id) {
    case kAccLogoutButton:
        logoutSelectedDevice(s);
        break;
    case kAccPasswordButton:
        // Over this dialog, which stays disabled until the password dialog closes.
        showAccountDialog(s.window, AccMode::Password);
        break;
    case kAccSaveButton:
        savePassword(s);
        break;
    case kAccResetButton:
        resetSelectedPassword(s);
        break;
    case kAccCloseButton:
    case IDCANCEL: // Esc
        finish(s);
        break;
    default:
        break;
    }
}

LRESULT CALLBACK accDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    AccDialogState* s = stateOf(window);
    switch (message) {
    case WM_NCCREATE: {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
        s = static_cast<AccDialogState*>(created->lpCreateParams);
        s->window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
        break;
    }
    case WM_CREATE:
        createControls(*s);
        if (s->mode != AccMode::Password) startLoad(*s);
        return 0;
    case WM_ERASEBKGND: {
        if (!s) break;
        RECT rc;
        GetClientRect(window, &rc);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, s->backgroundBrush.get());
        return 1;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        if (!s) break;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, colorOf(kColorText));
        SetBkColor(dc, colorOf(kColorField));
        return reinterpret_cast<LRESULT>(s->fieldBrush.get());
    }
    case WM_CTLCOLORSTATIC: {
        if (!s) break;
        HDC dc = reinterpret_cast<HDC>(wParam);
        const bool alert = reinterpret_cast<HWND>(lParam) == s->messageLine;
        SetTextColor(dc, colorOf(alert ? kColorAlert : kColorTextMuted));
        SetBkColor(dc, colorOf(kColorBackground));
        return reinterpret_cast<LRESULT>(s->backgroundBrush.get());
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        paintOwnerButton(item, item.CtlID == kAccCloseButton ? kColorField : kColorAccent,
                         bodyFont());
        return TRUE;
    }
    case kAccMsgListLoaded: {
        std::unique_ptr<std::string> reply = takeResult<std::string>(lParam);
        if (s && reply) onListLoaded(*s, *reply);
        return 0;
    }
    case kAccMsgOperationDone: {
        std::unique_ptr<AccOperationOutcome> outcome = takeResult<AccOperationOutcome>(lParam);
        if (s && outcome) onOperationDone(*s, *outcome);
        return 0;
    }
    case WM_COMMAND:
        if (s) onCommand(*s, LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CLOSE:
        if (s) finish(*s);
        return 0;
    case WM_DESTROY:
        if (s) s->done = true;
        // Wake the loop: the window may end inside a message sent from another thread.
        PostMessageW(nullptr, WM_NULL, 0, 0);
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void registerClassOnce() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = accDialogProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
}

} // namespace

void showAccountDialog(HWND owner, AccMode mode, const std::wstring& title, int width, int height) {
    registerClassOnce();
    AccDialogState state;
    state.mode = mode;

    const int w = px(width);
    const int h = px(height);
    const POINT at = centredOver(owner, w, h);
    HWND dialog = CreateWindowExW(kExStyle, kClassName, title.c_str(), kStyle, at.x, at.y, w, h,
                                  owner, nullptr, GetModuleHandleW(nullptr), &state);
    if (!dialog) return;
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
    runModalLoop(owner, dialog, state.done);
}

void showAccountDialog(HWND owner, AccMode mode) {
    const AccModeSpec shape = accModeSpec(mode);
    showAccountDialog(owner, mode, toWide(shape.title), shape.width, shape.height);
}

} // namespace zel
