#include "ui/login/login_window_win.h"

#include "core/app_state.h"
#include "core/endpoint.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "net/api.h"
#include "net/http.h"
#include "ui/login/login_rules.h"
#include "ui/dialog_win.h"
#include "ui/post_win.h"

#include <ctime>
#include <memory>
#include <string>
#include <thread>

namespace zel {

namespace {

constexpr wchar_t kClassName[] = L"ZelWallLogin";
// There is no sizing border or maximize box, so the fixed control positions need no layout on
// resize.
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr int kClientWidth = 360;
constexpr int kClientHeight = 290;

struct LoginWindowState final : DialogWindow {
    HWND savedList = nullptr, enterButton = nullptr, otherButton = nullptr;
    HWND accountEdit = nullptr, secretEdit = nullptr, adminCheck = nullptr;
    HWND submitButton = nullptr, backButton = nullptr, status = nullptr;
    bool formMode = false;
    bool signedIn = false;

    void onCreate() override;
    // The program's first window is up (an updated build tells the one that
    // started it).
    void onShown() override { firstWindowShown(); }
    void onCommand(int id, int code) override;
    Rgb buttonFill(int id) const override {
        return id == kLoginOtherButton || id == kLoginBackButton ? kColorField : kColorAccent;
    }
    StaticLook staticLook(HWND control) const override {
        return control == status ? StaticLook::Alert : StaticLook::Text;
    }
    bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

void showMode(LoginWindowState& s, bool form);
void applyMasking(const LoginWindowState& s);

void LoginWindowState::onCreate() {
    LoginWindowState& s = *this;
    s.savedList = s.addControl(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                               WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, kLoginSavedList,
                               Rect{30, 42, 280, 118}, FontRole::Body);
    s.enterButton = s.addControl(0, L"BUTTON", L"进入选中账号", BS_OWNERDRAW, kLoginEnterButton,
                                 Rect{30, 172, 135, 34}, FontRole::Body);
    s.otherButton = s.addControl(0, L"BUTTON", L"登录其他账号", BS_OWNERDRAW, kLoginOtherButton,
                                 Rect{175, 172, 135, 34}, FontRole::Body);
    s.accountEdit = s.addControl(WS_EX_CLIENTEDGE, L"EDIT", L"", ES_AUTOHSCROLL, kLoginAccountEdit,
                                 Rect{30, 42, 280, 26}, FontRole::Body);
    s.secretEdit = s.addControl(WS_EX_CLIENTEDGE, L"EDIT", L"", ES_AUTOHSCROLL, kLoginSecretEdit,
                                Rect{30, 98, 280, 26}, FontRole::Body);
    s.adminCheck = s.addControl(0, L"BUTTON", L"管理员登录", BS_AUTOCHECKBOX, kLoginAdminCheck,
                                Rect{30, 132, 140, 22}, FontRole::Small);
    s.submitButton = s.addControl(0, L"BUTTON", L"登录", BS_OWNERDRAW, kLoginSubmitButton,
                                  Rect{30, 160, 280, 34}, FontRole::Body);
    s.backButton = s.addControl(0, L"BUTTON", L"返回账号列表", BS_OWNERDRAW, kLoginBackButton,
                                Rect{30, 202, 135, 26}, FontRole::Small);
    s.status = s.addControl(0, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kLoginStatus,
                            Rect{30, 236, 280, 30}, FontRole::Small);
    ShowWindow(s.status, SW_SHOW);
    useClassicLook(s.adminCheck);

    const std::vector<SavedAccount>& accounts = settings().accounts;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        std::wstring line = toWide(savedLoginLine(accounts[i]));
        LRESULT at =
            SendMessageW(s.savedList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        if (at >= 0) SendMessageW(s.savedList, LB_SETITEMDATA, static_cast<WPARAM>(at), LPARAM(i));
    }
    if (!accounts.empty()) SendMessageW(s.savedList, LB_SETCURSEL, 0, 0);
    showMode(s, settings().accounts.empty());
    if (s.formMode) applyMasking(s);
}

bool adminChecked(const LoginWindowState& s) {
    return SendMessageW(s.adminCheck, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void setStatus(const LoginWindowState& s, std::string_view text) {
    SetWindowTextW(s.status, toWide(text).c_str());
}

// The second field hides an administrator password and shows a student's name.
void applyMasking(const LoginWindowState& s) {
    // A password character of 0 turns masking off. The typed text stays as it is; only its display
    // changes.
    SendMessageW(s.secretEdit, EM_SETPASSWORDCHAR, adminChecked(s) ? L'*' : 0, 0);
    InvalidateRect(s.secretEdit, nullptr, TRUE);
}

void showMode(LoginWindowState& s, bool form) {
    s.formMode = form;
    const int list = form ? SW_HIDE : SW_SHOW;
    const int fields = form ? SW_SHOW : SW_HIDE;
    for (HWND h : {s.savedList, s.enterButton, s.otherButton})
        ShowWindow(h, list);
    for (HWND h : {s.accountEdit, s.secretEdit, s.adminCheck, s.submitButton, s.backButton})
        ShowWindow(h, fields);
    // The labels are painted on the window itself, not held in controls, so a change of view needs
    // a repaint to replace them.
    InvalidateRect(s.window, nullptr, TRUE);
}

void showForm(LoginWindowState& s) {
    SetWindowTextW(s.accountEdit, L"");
    SetWindowTextW(s.secretEdit, L"");
    setStatus(s, "");
    // The check box keeps its state from an earlier visit to the form, so the mask is matched to
    // it again.
    applyMasking(s);
    showMode(s, true);
}

void signedIn(LoginWindowState& s) {
    // Closing the window leaves this flag false, which is how runLoginWindow tells a login from a
    // cancel.
    s.signedIn = true;
    s.finish();
}

void enterSelected(LoginWindowState& s) {
    LRESULT sel = SendMessageW(s.savedList, LB_GETCURSEL, 0, 0);
    if (sel == LB_ERR) {
        setStatus(s, kLoginNoSelection);
        return;
    }
    // The stored index is used instead of the row position, so the lookup does not depend on the
    // order of the rows.
    LRESULT index = SendMessageW(s.savedList, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
    selectAccount(static_cast<int>(index));
    signedIn(s);
}

std::string computerName() {
    wchar_t name[256];
    DWORD size = 256;
    if (!GetComputerNameW(name, &size)) return "PC";
    // On success size has become the length without the terminator, which is what the view needs.
    return toUtf8(std::wstring_view(name, size));
}

// One login exchange, shared by the window and the thread that makes it; the
// thread may outlive the window.
struct PendingExchange {
    // Manual reset and initially unset: once signalled it stays so, even if the answer comes
    // before the wait begins.
    HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Written by the worker before it sets the event and read by the window only after the wait
    // sees it, so no lock is needed.
    HttpResult result;
    // Runs on whichever thread lets go last, so the handle stays valid for a worker that finishes
    // after the window has gone.
    ~PendingExchange() {
        if (answered) CloseHandle(answered);
    }
};

// Makes the exchange on a worker while this window keeps handling its
// messages, so a server that is slow to answer never freezes it. False
// when the window was closed (or the program asked to quit) first, or no
// worker could be started.
bool exchangeWhileResponsive(LoginWindowState& s, std::string path, std::string body,
                             HttpResult& out) {
    auto pending = std::make_shared<PendingExchange>();
    if (!pending->answered) return false;
    try {
        // Everything is captured by value, because the worker may outlive this call. The request
        // context is read here on the calling thread and installed in the worker, where the
        // request is made.
        std::thread([pending, path = std::move(path), body = std::move(body),
                     context = currentRequestContext()] {
            setThreadContext(context);
            pending->result = httpRequest("POST", path, body);
            clearThreadContext();
            // Must come after the result is stored, since it tells the window that the result may
            // be read.
            SetEvent(pending->answered);
        }).detach();
    } catch (...) {
        // Thread creation failed. The controls have not been disabled yet, so there is nothing to
        // restore.
        return false;
    }
    // No second login while this one runs.
    for (HWND h : {s.submitButton, s.backButton, s.adminCheck})
        EnableWindow(h, FALSE);
    bool answered = false;
    while (!s.done) {
        // Wakes for the answer or for new input. WAIT_OBJECT_0 is the event; a wake for messages
        // returns the next value and falls through to the pump.
        const DWORD woke =
            MsgWaitForMultipleObjects(1, &pending->answered, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) {
            answered = true;
            break;
        }
        MSG msg;
        bool quit = false;
        // The queue is emptied before waiting again, because messages already seen by a peek do
        // not wake the wait. done is tested before each message, as the previous one may have
        // closed the window.
        while (!s.done && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // Taking WM_QUIT off the queue would hide it from the outer loop, so it is posted
                // again before this loop ends.
                PostQuitMessage(static_cast<int>(msg.wParam));
                s.finish();
                quit = true;
                break;
            }
            dispatchOrRelease(msg);
        }
        if (quit) break;
    }
    // Once the window is finished its controls are left alone and a late answer is dropped.
    if (s.done) return false;
    for (HWND h : {s.submitButton, s.backButton, s.adminCheck})
        EnableWindow(h, TRUE);
    if (!answered) return false;
    out = std::move(pending->result);
    return true;
}

void submitNewLogin(LoginWindowState& s) {
    // Copied before the exchange, which keeps dispatching messages: the two boxes stay editable
    // meanwhile, and what is typed then must not change the account that gets recorded.
    const std::string account = toUtf8(windowText(s.accountEdit));
    const std::string secret = toUtf8(windowText(s.secretEdit));
    const bool admin = adminChecked(s);
    std::string_view problem = newLoginProblem(account, secret, admin);
    if (!problem.empty()) {
        setStatus(s, problem);
        return;
    }
    MasterSettings& cfg = settings();
    if (cfg.deviceName.empty()) cfg.deviceName = computerName();
    // A first start has no stored identity yet; a login must not go out without one.
    if (cfg.deviceId.empty()) cfg.deviceId = generateDeviceId();

    // Taken before the request, so savedAt is the time of sending, not of the answer.
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    HttpResult r;
    const bool answered =
        admin
            ? exchangeWhileResponsive(s, "/admin-login", adminLoginBody(account, secret), r)
            : exchangeWhileResponsive(
                  s, "/login", studentLoginBody(account, secret, cfg.deviceId, cfg.deviceName), r);
    if (s.done) return; // closed while the server was still answering
    // An answer cut short is no answer: a login is never made from part of one.
    if (!answered || !r.complete) r = HttpResult{};
    const LoginOutcome outcome =
        admin ? readAdminLogin(r.body, account, now) : readStudentLogin(r.body, account, now);
    if (!outcome.ok) {
        setStatus(s, outcome.error);
        return;
    }
    // Set only after a successful login, so a failed attempt leaves the stored address as it was.
    cfg.baseUrl = serverBaseUrl();
    rememberAccount(outcome.account);
    signedIn(s);
}

void paintLabels(const LoginWindowState& s, HDC dc) {
    const Scale sc = s.scale();
    const HFONT font = bodyFont(s.window);
    if (!s.formMode) {
        drawTextAt(dc, sc(30), sc(20), L"选择已登录账号", font, kColorText);
        return;
    }
    drawTextAt(dc, sc(30), sc(20), L"学号 / 管理员账号", font, kColorText);
    drawTextAt(dc, sc(30), sc(76), adminChecked(s) ? L"管理员密码" : L"姓名（未设密码）/ 密码",
               font, kColorText);
}

void LoginWindowState::onCommand(int id, int code) {
    LoginWindowState& s = *this;
    // BN_CLICKED is 0, while list and edit notifications such as a selection change or a double
    // click carry other codes and are ignored here.
    if (code != BN_CLICKED) return;
    switch (id) {
    case kLoginEnterButton:
        enterSelected(s);
        break;
    case kLoginOtherButton:
        showForm(s);
        break;
    case kLoginBackButton:
        showMode(s, false);
        break;
    case kLoginAdminCheck:
        // An automatic check box has already toggled when this arrives, so the mask and the
        // repainted label follow the new state.
        applyMasking(s);
        InvalidateRect(s.window, nullptr, TRUE);
        break;
    case kLoginSubmitButton:
        submitNewLogin(s);
        break;
    default:
        break;
    }
}

bool LoginWindowState::onMessage(UINT message, WPARAM, LPARAM, LRESULT& result) {
    if (message != WM_PAINT) return false;
    PAINTSTRUCT ps;
    // BeginPaint also validates the update region; without it Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(window, &ps);
    paintLabels(*this, dc);
    EndPaint(window, &ps);
    result = 0;
    return true;
}

} // namespace

bool runLoginWindow() {
    LoginWindowState state;
    DialogFrame frame;
    frame.className = kClassName;
    frame.title = L"泽澜墙 · 登录";
    frame.width = kClientWidth;
    frame.height = kClientHeight;
    frame.clientSize = true;
    frame.style = kStyle;
    frame.exStyle = 0;
    // No default button: Enter submits nothing, also with the focus left on
    // a button by a click.
    frame.enterPressesButtons = false;
    // A quit request ends the window like closing it (and is passed on).
    runDialog(nullptr, state, frame);
    return state.signedIn;
}

} // namespace zel
