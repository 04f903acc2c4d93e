#include "ui/main/main_window_win.h"

#include "core/app.h"
#include "core/json.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "net/api.h"
#include "net/event_stream.h"
#include "ui/background_win.h"
#include "ui/main/action_results.h"
#include "ui/login/account_dialog_win.h"
#include "ui/main/frame_dispatch_win.h"
#include "ui/main/frame_layout.h"
#include "ui/main/list_panel_win.h"
#include "ui/chat/chat_panel_win.h"
#include "ui/main/replay_win.h"
#include "ui/main/frame_state_win.h"
#include "ui/main/login_end.h"
#include "ui/main/messages.h"
#include "ui/main/nav_panel_win.h"
#include "ui/main/posted_records.h"
#include "ui/main/tray_win.h"

#include <memory>
#include <system_error>

namespace zel {

namespace {

constexpr wchar_t kClassName[] = L"ZelWallMain";
constexpr UINT_PTR kWatchdogTimer = 1;

HWND makeChild(HWND frame, const wchar_t* cls, const wchar_t* text, DWORD style, int id,
               HFONT font) {
    HWND child =
        CreateWindowExW(0, cls, text, WS_CHILD | style, 0, 0, 0, 0, frame,
                        reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

void createChildren(FrameState& f, const Session& me) {
    HWND w = f.frame;
    f.navigation = createNavigationPanel(w);
    f.titleLabel = makeChild(w, L"STATIC", L"", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kMainTitleLabel,
                             titleFont());
    f.subtitleLabel = makeChild(w, L"STATIC", L"", WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                kMainSubtitleLabel, smallFont());
    f.noticeLabel =
        makeChild(w, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kMainNoticeLabel, bodyFont());
    const std::wstring account = f.administrator ? L"管理员" : toWide(me.name);
    f.accountLabel = makeChild(w, L"STATIC", account.c_str(), WS_VISIBLE | SS_RIGHT | SS_NOPREFIX,
                               kMainAccountLabel, smallFont());
    f.logoutButton = makeChild(w, L"BUTTON", L"退出登录", WS_VISIBLE | BS_PUSHBUTTON,
                               kMainLogoutButton, bodyFont());
    f.matchButton =
        makeChild(w, L"BUTTON", L"随机匹配", BS_OWNERDRAW, kMainMatchButton, bodyFont());
    f.refreshButton = makeChild(w, L"BUTTON", L"↻ 刷新", WS_VISIBLE | BS_OWNERDRAW,
                                kMainRefreshButton, bodyFont());
}

void showIf(HWND window, bool shown) {
    if (window) ShowWindow(window, shown ? SW_SHOW : SW_HIDE);
}

void setLabel(HWND label, std::string_view text) {
    SetWindowTextW(label, toWide(text).c_str());
}

void repaintFrame(const FrameState& f) {
    InvalidateRect(f.frame, nullptr, TRUE);
    InvalidateRect(f.navigation, nullptr, FALSE);
}

// The content area shows a notice for what has no view of its own.
void showNotice(FrameState& f, std::string_view title, std::string_view id) {
    showIf(f.chatPanel, false);
    showIf(f.listPanel, false);
    setLabel(f.noticeLabel, sectionNotice(title, id));
    showIf(f.noticeLabel, true);
}

void hideSidePanels(FrameState& f) {
    showIf(f.localPanel, false);
    showIf(f.modelPanel, false);
    showIf(f.rdpPanel, false);
}

// Reloads a list section; the rows reach the list panel as MSG_LIST_LOADED.
// Administration lists arrive with the administration views.
void loadSection(FrameState& f, bool adminList, std::string_view sectionId) {
    if (!adminList) loadUserSection(f.frame, std::string(sectionId));
}

void handleActionResult(FrameState& f, UINT message, WPARAM failed, LPARAM lParam) {
    std::unique_ptr<ActionResult> result = takeResult<ActionResult>(lParam);
    std::optional<ActionHandling> how = actionHandlingFor(message, f.administrator);
    if (!how) return;
    if (failed) {
        std::wstring text = toWide(result ? result->error : std::string());
        MessageBoxW(f.frame, text.c_str(), toWide(how->caption).c_str(), MB_OK | MB_ICONWARNING);
        return;
    }
    loadSection(f, how->adminList, how->sectionId);
}

void endLogin(FrameState& f, int parameter) {
    if (f.loginEnding) return;
    f.loginEnding = true;
    // The frame is closing: one notice is enough even if more answers fail meanwhile.
    KillTimer(f.frame, kWatchdogTimer);
    authExpired.store(false);
    authBanned.store(false);
    forgetCurrentAccount();
    MessageBoxW(f.frame, toWide(loginEndText(parameter)).c_str(), L"提示",
                MB_OK | MB_ICONINFORMATION);
    DestroyWindow(f.frame);
}

void onWatchdog(FrameState& f) {
    std::optional<int> end = loginEndParameter(authExpired.load(), authBanned.load());
    if (end) PostMessageW(f.frame, MSG_LOGIN_END, WPARAM(*end), 0);
}

void onTray(FrameState& f, LPARAM notification) {
    switch (static_cast<UINT>(notification)) {
    case WM_LBUTTONDBLCLK:
        bringToFront(f.frame);
        break;
    case WM_RBUTTONUP:
        showTrayMenu(f.frame);
        break;
    default:
        break;
    }
}

void onCommand(FrameState& f, int id) {
    switch (id) {
    case kMainLogoutButton:
        forgetCurrentAccount();
        DestroyWindow(f.frame);
        break;
    case kMainRefreshButton:
        refreshCurrent(f.frame);
        break;
    case kMainMatchButton:
        toggleMatch(f);
        break;
    case kTrayShowWindow:
        bringToFront(f.frame);
        break;
    case kTrayQuit:
        quitRequested.store(true);
        DestroyWindow(f.frame);
        break;
    default:
        break;
    }
}

void onDrawItem(const FrameState& f, const DRAWITEMSTRUCT& item) {
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    Rgb fill = kColorField;
    if (item.CtlID == kMainRefreshButton) {
        fill = pressed ? kColorBar : kColorField;
    } else if (item.CtlID == kMainMatchButton) {
        fill = f.matching ? kColorField : (pressed ? kColorAccentPressed : kColorAccent);
    }
    paintOwnerButton(item, fill, bodyFont());
}

void paintFrame(HWND frame, HDC dc) {
    RECT client;
    GetClientRect(frame, &client);
    const Scale s = uiScale();
    const Rect band = headerBand(client.right, s);
    fillRect(dc, band, kColorBar);
    HPEN pen = CreatePen(PS_SOLID, 1, colorOf(kColorRule));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, band.x, band.height, nullptr);
    LineTo(dc, client.right, band.height);
    SelectObject(dc, old);
    DeleteObject(pen);
}

bool onCreate(HWND frame) {
    // 1. State and the section table of this kind of login.
    const Session me = sessionSnapshot();
    auto* f = new FrameState();
    f->frame = frame;
    f->administrator = me.isAdmin;
    f->sections = sectionsFor(me.isAdmin);
    SetWindowLongPtrW(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(f));
    // 2. A new login starts with clear request flags.
    authExpired.store(false);
    authBanned.store(false);
    // 3. The watchdog.
    SetTimer(frame, kWatchdogTimer, 1000, nullptr);
    // 4. Children, layout, first section.
    createChildren(*f, me);
    layoutMainWindow(frame);
    showSection(frame, 0);
    // 5. Tray icon.
    f->trayIconAdded = addTrayIcon(frame, f->trayIcon);
    // 6. The event stream of a user login.
    if (!me.isAdmin && !me.token.empty()) {
        try {
            f->eventThread = std::thread(sseWorker, std::cref(f->closing), frame);
        } catch (const std::system_error&) {
            // Without a thread the window works on, without live events.
        }
    }
    // 7. The local services are configured and started here.
    return true;
}

void onDestroy(HWND frame) {
    FrameState* f = frameStateOf(frame);
    if (!f) return;
    // 1. Watchdog.
    KillTimer(frame, kWatchdogTimer);
    // 2. The local services are stopped here (agent, model server, gateway, backend, tunnel).
    // 3. Event stream.
    f->closing.store(true);
    if (f->eventThread.joinable()) f->eventThread.join();
    // 4. Tray icon.
    if (f->trayIconAdded) removeTrayIcon(f->trayIcon);
    // 5. State.
    SetWindowLongPtrW(frame, GWLP_USERDATA, 0);
    delete f;
    // 6. End runMainWindow.
    PostQuitMessage(0);
}

LRESULT CALLBACK frameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) return onCreate(frame) ? 0 : -1;
    FrameState* f = frameStateOf(frame);
    if (!f) {
        releasePostedRecord(message, static_cast<std::uintptr_t>(lParam));
        return DefWindowProcW(frame, message, wParam, lParam);
    }
    switch (message) {
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(frame, &rc);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, f->backgroundBrush.get());
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(frame, &ps);
        paintFrame(frame, dc);
        EndPaint(frame, &ps);
        return 0;
    }
    case WM_SIZE:
        layoutMainWindow(frame);
        return 0;
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, colorOf(kColorText));
        SetBkColor(dc, colorOf(kColorBackground));
        return reinterpret_cast<LRESULT>(f->backgroundBrush.get());
    }
    case WM_DRAWITEM:
        onDrawItem(*f, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_COMMAND:
        onCommand(*f, LOWORD(wParam));
        return 0;
    case WM_TIMER:
        if (wParam == kWatchdogTimer) onWatchdog(*f);
        return 0;
    case WM_DESTROY:
        onDestroy(frame);
        return 0;
    default:
        break;
    }

    switch (message) {
    case MSG_SHOW_SECTION:
        showSection(frame, static_cast<int>(wParam));
        return 0;
    case MSG_LOGIN_END:
        endLogin(*f, static_cast<int>(wParam));
        return 0;
    case MSG_TRAY:
        onTray(*f, lParam);
        return 0;
    case MSG_ROSTER_DONE:
    case MSG_TIMETABLE_DONE:
    case MSG_ROOM_DONE:
    case MSG_LIVE_DONE:
    case MSG_ONLINE_DONE:
        handleActionResult(*f, message, wParam, lParam);
        return 0;
    case MSG_SERVER_EVENT:
        onServerEvent(*f, lParam);
        return 0;
    case MSG_LIST_LOADED:
        onListLoaded(*f, lParam);
        return 0;
    case MSG_ROW_ACTION:
        onRowAction(*f, static_cast<int>(static_cast<INT_PTR>(wParam)), static_cast<int>(lParam));
        return 0;
    case MSG_CLASS_REMIND:
        onClassRemind(*f, lParam);
        return 0;
    case MSG_ROOM_KICKED:
        onRoomKicked(*f, lParam);
        return 0;
    case MSG_BANNED:
        onBanned(*f, lParam);
        return 0;
    case MSG_MATCH_STATE:
        onMatchState(*f, wParam, lParam);
        return 0;
    case MSG_MATCHED:
        onMatched(*f, lParam);
        return 0;
    case MSG_ROOM_CANDIDATES:
        onRoomCandidates(*f, lParam, false);
        return 0;
    case MSG_INVITE_CANDIDATES:
        onRoomCandidates(*f, lParam, true);
        return 0;
    case MSG_OPEN_DOWNLOADED:
        onReplayDownloaded(frame, lParam);
        return 0;
    case MSG_REPLAY_FAILED:
        onReplayFailed(frame, lParam);
        return 0;
    case MSG_DEVICE_PANEL_CLOSED:
        if (f->deviceRdpPanel) DestroyWindow(f->deviceRdpPanel);
        f->deviceRdpPanel = nullptr;
        f->currentId = "servers";
        setLabel(f->titleLabel, "服务器管理");
        setLabel(f->subtitleLabel, "算力节点与直属设备");
        hideSidePanels(*f);
        showNotice(*f, "服务器管理", "servers");
        loadSection(*f, true, "servers");
        layoutMainWindow(frame);
        return 0;
    default:
        // Server events, list loads and the results of features whose views
        // are not part of the frame are freed here unhandled.
        if (releasePostedRecord(message, static_cast<std::uintptr_t>(lParam))) return 0;
        break;
    }
    return DefWindowProcW(frame, message, wParam, lParam);
}

void registerClassOnce() {
    static const bool registered = registerWindowClass(kClassName, frameProc);
    (void)registered;
}

} // namespace

FrameState* frameStateOf(HWND frame) {
    return frame ? reinterpret_cast<FrameState*>(GetWindowLongPtrW(frame, GWLP_USERDATA)) : nullptr;
}

void runMainWindow() {
    registerClassOnce();
    HWND frame =
        CreateWindowExW(0, kClassName, L"泽澜墙", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        1000, 680, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!frame) return;
    ShowWindow(frame, SW_SHOW);
    UpdateWindow(frame);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == frame && !IsWindow(frame)) {
            // Posted before the frame went away: nobody will handle it now.
            releasePostedRecord(msg.message, static_cast<std::uintptr_t>(msg.lParam));
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // A quit request from elsewhere still closes the frame in order.
    if (IsWindow(frame)) DestroyWindow(frame);
}

void layoutMainWindow(HWND frame) {
    FrameState* f = frameStateOf(frame);
    if (!f) return;
    RECT client;
    GetClientRect(frame, &client);
    const FrameLayout l = frameLayout(client.right, client.bottom, uiScale());
    placeWindow(f->navigation, l.navigation);
    placeWindow(f->titleLabel, l.title);
    placeWindow(f->subtitleLabel, l.subtitle);
    placeWindow(f->logoutButton, l.logout);
    placeWindow(f->refreshButton, l.refresh);
    placeWindow(f->matchButton, l.match);
    placeWindow(f->accountLabel, l.account);
    for (HWND content : {f->noticeLabel, f->chatPanel, f->listPanel, f->localPanel, f->modelPanel,
                         f->rdpPanel, f->deviceRdpPanel})
        placeWindow(content, l.content);
    InvalidateRect(frame, nullptr, TRUE);
}

void showSection(HWND frame, int index) {
    FrameState* f = frameStateOf(frame);
    if (!f || index < 0 || index >= static_cast<int>(f->sections.size())) return;
    const int previous = f->currentIndex;
    f->currentIndex = index;
    const SectionEntry entry = f->sections[static_cast<std::size_t>(index)];

    const SectionView view = sectionViewFor(entry.id, f->administrator);
    if (view == SectionView::AccountDialog || view == SectionView::AdminAccountDialog) {
        // A modal dialog, not a view: afterwards the section shown before comes back.
        InvalidateRect(f->navigation, nullptr, FALSE);
        showAccountDialog(frame, view == SectionView::AccountDialog ? AccMode::Devices
                                                                    : AccMode::Accounts);
        if (!IsWindow(frame) || !frameStateOf(frame)) return;
        showSection(frame, previous < 0 ? 0 : previous);
        return;
    }

    setLabel(f->titleLabel, entry.title);
    setLabel(f->subtitleLabel, entry.subtitle);
    f->currentId = entry.id;
    showIf(f->matchButton, matchButtonShown(entry.id, f->administrator));
    hideSidePanels(*f);

    switch (view) {
    case SectionView::GroupChat: {
        HWND chat = ensureChatPanel(*f);
        showContent(*f, chat);
        openGroup(chat);
        break;
    }
    case SectionView::UserList: {
        HWND list = ensureListPanel(*f);
        showContent(*f, list);
        const bool tt = entry.id == "tt";
        setListButton(list, tt ? L"添加日程" : L"新建房间", tt || entry.id == "rooms");
        loadUserSection(frame, entry.id);
        break;
    }
    case SectionView::AdminList:        // the list panel with an administration list
    case SectionView::OwnRemoteDesktop: // the own-computer remote desktop panel
    case SectionView::LocalServices:    // the local services panel
    case SectionView::ModelConfig:      // the model configuration panel
    case SectionView::AccountDialog:
    case SectionView::AdminAccountDialog:
    case SectionView::Notice:
        // Until a section's own view is part of the console, its place shows the notice.
        showNotice(*f, entry.title, entry.id);
        break;
    }

    layoutMainWindow(frame);
    repaintFrame(*f);
}

void refreshCurrent(HWND frame) {
    FrameState* f = frameStateOf(frame);
    if (!f) return;
    switch (refreshActionFor(f->currentId, f->administrator)) {
    case RefreshAction::UserList:
        loadSection(*f, false, f->currentId);
        break;
    case RefreshAction::AdminList:
        loadSection(*f, true, f->currentId);
        break;
    case RefreshAction::ChatHistory:
        if (f->chatPanel) loadHistory(f->chatPanel);
        break;
    case RefreshAction::LocalServicesStatus: // the local services panel re-reads its status
    case RefreshAction::ModelConfig:         // the model panel reloads
    case RefreshAction::OwnRemoteDesktop:    // the remote desktop panels refresh
    case RefreshAction::DeviceRemoteDesktop:
    case RefreshAction::Nothing:
        break;
    }
}

void openPrivateChat(HWND frame, const std::string& peer) {
    FrameState* f = frameStateOf(frame);
    if (!f || peer.empty()) return;
    HWND chat = ensureChatPanel(*f);
    showContent(*f, chat);
    openPrivate(chat, peer);
    f->currentId = "p2p";
    setLabel(f->titleLabel, peer);
    setLabel(f->subtitleLabel, "私聊");
    markRead(frame, peer);
}

void markRead(HWND frame, const std::string& peer) {
    if (peer.empty()) return;
    runBackground(frame, "{\"from\":\"" + jsonEscape(peer) + "\"}",
                  [](HWND, const std::string& body) { apiPost("/read", body); });
}

} // namespace zel
