#include "ui/login/account_dialog_win.h"

#include "core/text.h"
#include "net/api.h"
#include "ui/background_win.h"
#include "ui/dialog_win.h"
#include "ui/post_win.h"

#include <memory>
#include <vector>

namespace zel {

namespace {

constexpr wchar_t kClassName[] = L"ZelAccDlg";

// The control handles stay null when the mode's layout lacks that control. Code shared between
// modes tests for this, as with `selectionLabel` and `resetBox`.
struct AccDialogState final : DialogWindow {
    AccMode mode = AccMode::Devices;
    // Entry i belongs to list box row i.
    std::vector<std::string> keys; // device tokens or account sids, in row order
    // Set from the start of an operation until onOperationDone; null when none is pending.
    HWND busyButton = nullptr;
    HWND list = nullptr;
    HWND messageLine = nullptr;
    HWND selectionLabel = nullptr;
    HWND resetBox = nullptr;
    HWND oldBox = nullptr;
    HWND newBox = nullptr;
    HWND confirmBox = nullptr;

    void onCreate() override;
    void onCommand(int id, int code) override;
    Rgb buttonFill(int id) const override {
        return id == kAccCloseButton ? kColorField : kColorAccent;
    }
    StaticLook staticLook(HWND control) const override {
        return control == messageLine ? StaticLook::Alert : StaticLook::Muted;
    }
    bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

// Decides which pair of request functions is used: adminGet and adminPost, or apiGet and apiPost.
bool adminMode(const AccDialogState& s) {
    return s.mode == AccMode::Accounts;
}

void setText(HWND control, std::string_view text) {
    SetWindowTextW(control, toWide(text).c_str());
}

void setMessage(const AccDialogState& s, std::string_view text) {
    setText(s.messageLine, text);
}

HWND makeControl(AccDialogState& s, const AccControl& c) {
    const wchar_t* cls = L"STATIC";
    DWORD style = 0;
    DWORD exStyle = 0;
    FontRole font = FontRole::Body;
    switch (c.kind) {
    case AccControlKind::Label:
    case AccControlKind::MessageLine:
        style = SS_LEFT | SS_NOPREFIX;
        font = FontRole::Small;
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
    return s.addControl(exStyle, cls, toWide(c.text), WS_VISIBLE | style, c.id,
                        Rect{c.x, c.y, c.width, c.height}, font);
}

void startLoad(AccDialogState& s);

void AccDialogState::onCreate() {
    AccDialogState& s = *this;
    for (const AccControl& c : accDialogLayout(s.mode)) {
        HWND control = makeControl(s, c);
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
    if (s.mode != AccMode::Password) startLoad(s);
}

// ---- loads ----------------------------------------------------------------

struct LoadCapture {
    // The worker gets its own copy of the path and the role, so it never reads the dialog state,
    // which belongs to the window's thread and is gone once the dialog closes.
    std::string path;
    bool admin = false;
};

void onListLoaded(AccDialogState& s, const std::string& reply);

void startLoad(AccDialogState& s) {
    LoadCapture capture;
    capture.admin = adminMode(s);
    capture.path = std::string(capture.admin ? kAccAccountsPath : kAccDevicesPath);
    // The lambda runs on the worker and touches no control; the raw reply is parsed later, in
    // onListLoaded.
    const bool started = runBackground(s.window, std::move(capture), [](HWND w, LoadCapture& c) {
        std::string reply = c.admin ? adminGet(c.path) : apiGet(c.path);
        post<MsgAccListLoaded>(w, 0, std::move(reply));
    });
    if (!started) onListLoaded(s, {}); // no worker: the list stays empty
}

// Also called with an empty reply when the load could not start, so the list, the keys and the
// message line take the same path in both cases.
void onListLoaded(AccDialogState& s, const std::string& reply) {
    const std::vector<AccListRow> rows =
        s.mode == AccMode::Devices ? parseDeviceRows(reply) : parseAccountRows(reply);
    // A reload replaces everything. Clearing only one of the two would shift every later index
    // lookup to a wrong key.
    SendMessageW(s.list, LB_RESETCONTENT, 0, 0);
    s.keys.clear();
    for (const AccListRow& row : rows) {
        const std::wstring text = toWide(row.text);
        SendMessageW(s.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        s.keys.push_back(row.key);
    }
    // LB_SETCURSEL sends no LBN_SELCHANGE, so onCommand does not run for this selection and the
    // label has to be set here.
    if (!rows.empty()) SendMessageW(s.list, LB_SETCURSEL, 0, 0);
    // The label names an account only once the user has picked one; the
    // first row selected by the load is not a choice.
    if (s.selectionLabel) setText(s.selectionLabel, accSelectionText(""));
    setMessage(s, accListLoadedMessage(s.mode, rows.size()));
}

// ---- operations -------------------------------------------------------------

struct OperationCapture {
    // Travels with the request because accOperationOutcome needs to know which operation the reply
    // answers.
    AccOperation op = AccOperation::LogoutDevice;
    std::string path;
    std::string body;
    bool admin = false;
};

// Ends an operation, whether its reply was posted by the worker or startOperation calls this
// directly. The button is enabled again whatever the outcome, so a failed attempt can be repeated.
void onOperationDone(AccDialogState& s, const AccOperationOutcome& outcome) {
    if (s.busyButton) EnableWindow(s.busyButton, TRUE);
    s.busyButton = nullptr;
    if (outcome.clearResetBox && s.resetBox) SetWindowTextW(s.resetBox, L"");
    setMessage(s, outcome.message);
    if (outcome.reloadList) startLoad(s);
}

// Common path of the three operations. The pressed button stays disabled until onOperationDone,
// which prevents a second click from sending the same request twice; the other controls remain
// usable meanwhile.
void startOperation(AccDialogState& s, int buttonId, AccOperation op, std::string_view path,
                    std::string body) {
    setMessage(s, kAccBusyText);
    s.busyButton = GetDlgItem(s.window, buttonId);
    EnableWindow(s.busyButton, FALSE);
    OperationCapture capture{op, std::string(path), std::move(body), adminMode(s)};
    const bool started =
        runBackground(s.window, std::move(capture), [](HWND w, OperationCapture& c) {
            const std::string reply = c.admin ? adminPost(c.path, c.body) : apiPost(c.path, c.body);
            post<MsgAccOperationDone>(w, 0, accOperationOutcome(c.op, reply));
        });
    // With no worker no message will ever arrive, so the operation is ended here with an empty
    // reply; otherwise the button would stay disabled.
    if (!started) onOperationDone(s, accOperationOutcome(op, {}));
}

// Returns -1 unless the selection is a valid index into `keys`: with three keys, 0 to 2 pass.
// Callers may index `keys` with any result that is not negative.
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

// The new password and its confirmation are checked before anything is sent, and a problem ends
// the attempt with a message. The old password takes no part in that check; it just goes into the
// request.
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

// List notifications are handled first and return, so the click test below sees only the other
// controls.
void AccDialogState::onCommand(int id, int code) {
    AccDialogState& s = *this;
    if (id == kAccList) {
        if (code == LBN_SELCHANGE && s.selectionLabel) {
            const int row = selectedRow(s);
            // Without a valid selection the label keeps its previous text.
            if (row >= 0)
                setText(s.selectionLabel, accSelectionText(s.keys[static_cast<std::size_t>(row)]));
        }
        return;
    }
    // Drops the edit boxes' change and focus notifications. BN_CLICKED is 0, the code IDCANCEL
    // also carries when Esc is pressed, so Esc still gets through.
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
        finish();
        break;
    default:
        break;
    }
}

// `take` turns the message parameter back into the posted payload. The message counts as handled
// even if that yields nothing.
bool AccDialogState::onMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
    result = 0;
    switch (message) {
    case MsgAccListLoaded::id:
        if (auto reply = take<MsgAccListLoaded>(lParam)) onListLoaded(*this, *reply);
        return true;
    case MsgAccOperationDone::id:
        if (auto outcome = take<MsgAccOperationDone>(lParam)) onOperationDone(*this, *outcome);
        return true;
    default:
        return false;
    }
}

} // namespace

void showAccountDialog(HWND owner, AccMode mode, const std::wstring& title, int width, int height) {
    AccDialogState dialog;
    dialog.mode = mode;
    DialogFrame frame;
    frame.className = kClassName;
    frame.title = title;
    frame.width = width;
    frame.height = height;
    // The controls fill a client area of this size (the password mode's
    // message line ends 270 units down); the frame comes on top.
    frame.clientSize = true;
    frame.style |= WS_BORDER;
    runDialog(owner, dialog, frame);
}

void showAccountDialog(HWND owner, AccMode mode) {
    const AccModeSpec shape = accModeSpec(mode);
    showAccountDialog(owner, mode, toWide(shape.title), shape.width, shape.height);
}

} // namespace zel
