#include "ui/login/login_window_win.h"

#include "core/endpoint.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "net/http.h"
#include "ui/login/login_rules.h"
#include "ui/window_win.h"

#include <ctime>
#include <string>

namespace zel {

namespace {

constexpr wchar_t kClassName[] = L"ZelWallLogin";
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr int kClientWidth = 360;
constexpr int kClientHeight = 290;

struct LoginWindowState {
    HWND window = nullptr;
    HWND savedList = nullptr, enterButton = nullptr, otherButton = nullptr;
    HWND accountEdit = nullptr, secretEdit = nullptr, adminCheck = nullptr;
    HWND submitButton = nullptr, backButton = nullptr, status = nullptr;
    bool formMode = false;
    bool signedIn = false;
    bool closed = false;
    UniqueBrush backgroundBrush = solidBrush(kColorBackground);
    UniqueBrush fieldBrush = solidBrush(kColorField);
};

LoginWindowState* stateOf(HWND window) {
    return reinterpret_cast<LoginWindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

HWND makeControl(HWND parent, DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style,
                 int id, int x, int y, int w, int h, HFONT font) {
    Rect r = scaledRect(uiScale(), x, y, w, h);
    HWND control =
        CreateWindowExW(exStyle, cls, text, WS_CHILD | style, r.x, r.y, r.width, r.height, parent,
                        reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

void createControls(LoginWindowState& s) {
    HWND w = s.window;
    s.savedList = makeControl(w, WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                              WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, kLoginSavedList, 30,
                              42, 280, 118, bodyFont());
    s.enterButton = makeControl(w, 0, L"BUTTON", L"进入选中账号", BS_OWNERDRAW, kLoginEnterButton,
                                30, 172, 135, 34, bodyFont());
    s.otherButton = makeControl(w, 0, L"BUTTON", L"登录其他账号", BS_OWNERDRAW, kLoginOtherButton,
                                175, 172, 135, 34, bodyFont());
    s.accountEdit = makeControl(w, WS_EX_CLIENTEDGE, L"EDIT", L"", ES_AUTOHSCROLL,
                                kLoginAccountEdit, 30, 42, 280, 26, bodyFont());
    s.secretEdit = makeControl(w, WS_EX_CLIENTEDGE, L"EDIT", L"", ES_AUTOHSCROLL, kLoginSecretEdit,
                               30, 98, 280, 26, bodyFont());
    s.adminCheck = makeControl(w, 0, L"BUTTON", L"管理员登录", BS_AUTOCHECKBOX, kLoginAdminCheck,
                               30, 132, 140, 22, smallFont());
    s.submitButton = makeControl(w, 0, L"BUTTON", L"登录", BS_OWNERDRAW, kLoginSubmitButton, 30,
                                 160, 280, 34, bodyFont());
    s.backButton = makeControl(w, 0, L"BUTTON", L"返回账号列表", BS_PUSHBUTTON, kLoginBackButton,
                               30, 202, 135, 26, smallFont());
    s.status =
        makeControl(w, 0, L"STATIC", L"", SS_LEFT, kLoginStatus, 30, 236, 280, 30, smallFont());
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
}

bool adminChecked(const LoginWindowState& s) {
    return SendMessageW(s.adminCheck, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void setStatus(const LoginWindowState& s, std::string_view text) {
    SetWindowTextW(s.status, toWide(text).c_str());
}

// The second field hides an administrator password and shows a student's name.
void applyMasking(const LoginWindowState& s) {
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
    InvalidateRect(s.window, nullptr, TRUE);
}

void showForm(LoginWindowState& s) {
    SetWindowTextW(s.accountEdit, L"");
    SetWindowTextW(s.secretEdit, L"");
    setStatus(s, "");
    applyMasking(s);
    showMode(s, true);
}

void finish(LoginWindowState& s) {
    s.signedIn = true;
    DestroyWindow(s.window);
}

void enterSelected(LoginWindowState& s) {
    LRESULT sel = SendMessageW(s.savedList, LB_GETCURSEL, 0, 0);
    if (sel == LB_ERR) {
        setStatus(s, kLoginNoSelection);
        return;
    }
    LRESULT index = SendMessageW(s.savedList, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
    selectAccount(static_cast<int>(index));
    finish(s);
}

std::string computerName() {
    wchar_t name[256];
    DWORD size = 256;
    if (!GetComputerNameW(name, &size)) return "PC";
    return toUtf8(std::wstring_view(name, size));
}

void submitNewLogin(LoginWindowState& s) {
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

    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    LoginOutcome outcome;
    if (admin) {
        HttpResult r = httpRequest("POST", "/admin-login", adminLoginBody(account, secret));
        outcome = readAdminLogin(r.body, account, now);
    } else {
        HttpResult r = httpRequest("POST", "/login",
                                   studentLoginBody(account, secret, cfg.deviceId, cfg.deviceName));
        outcome = readStudentLogin(r.body, account, now);
    }
    if (!outcome.ok) {
        setStatus(s, outcome.error);
        return;
    }
    cfg.baseUrl = serverBaseUrl();
    rememberAccount(outcome.account);
    finish(s);
}

void paintLabels(const LoginWindowState& s, HDC dc) {
    const Scale sc = uiScale();
    if (!s.formMode) {
        drawTextAt(dc, sc(30), sc(20), L"选择已登录账号", bodyFont(), kColorText);
        return;
    }
    drawTextAt(dc, sc(30), sc(20), L"学号 / 管理员账号", bodyFont(), kColorText);
    drawTextAt(dc, sc(30), sc(76), adminChecked(s) ? L"管理员密码" : L"姓名（未设密码）/ 密码",
               bodyFont(), kColorText);
}

void onCommand(LoginWindowState& s, int id, int code) {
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

LRESULT CALLBACK loginProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LoginWindowState* s = stateOf(window);
    switch (message) {
    case WM_NCCREATE: {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
        s = static_cast<LoginWindowState*>(created->lpCreateParams);
        s->window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
        break;
    }
    case WM_CREATE:
        createControls(*s);
        showMode(*s, settings().accounts.empty());
        if (s->formMode) applyMasking(*s);
        return 0;
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(window, &rc);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, s->backgroundBrush.get());
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        paintLabels(*s, dc);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, colorOf(kColorText));
        SetBkColor(dc, colorOf(kColorField));
        return reinterpret_cast<LRESULT>(s->fieldBrush.get());
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        bool alert = reinterpret_cast<HWND>(lParam) == s->status;
        SetTextColor(dc, colorOf(alert ? kColorAlert : kColorText));
        SetBkColor(dc, colorOf(kColorBackground));
        return reinterpret_cast<LRESULT>(s->backgroundBrush.get());
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        Rgb fill = item.CtlID == kLoginOtherButton ? kColorField : kColorAccent;
        paintOwnerButton(item, fill, bodyFont());
        return TRUE;
    }
    case WM_COMMAND:
        if (s) onCommand(*s, LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_DESTROY:
        if (s) s->closed = true;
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
    static const bool registered = registerWindowClass(kClassName, loginProc);
    (void)registered;
}

} // namespace

bool runLoginWindow() {
    registerClassOnce();
    LoginWindowState state;

    RECT frame{0, 0, px(kClientWidth), px(kClientHeight)};
    AdjustWindowRectExForDpi(&frame, kStyle, FALSE, 0, static_cast<UINT>(systemDpi()));
    const int w = frame.right - frame.left;
    const int h = frame.bottom - frame.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    HWND window = CreateWindowExW(0, kClassName, L"泽澜墙 · 登录", kStyle, x, y, w, h, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), &state);
    if (!window) return false;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    SetForegroundWindow(window);

    MSG msg;
    while (!state.signedIn && !state.closed) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // A quit request ends the window like closing it; pass it on.
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (IsWindow(window)) DestroyWindow(window);
    return state.signedIn;
}

} // namespace zel
