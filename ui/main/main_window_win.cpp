#include "ui/main/main_window_win.h"

#include "core/app_state.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "net/api.h"
#include "net/event_stream.h"
#include "ui/frame/frame_layout.h"
#include "ui/keyboard_win.h"
#include "ui/lists/list_panel_win.h"
#include "ui/lists/lists_and_chats_win.h"
#include "ui/main/content_views_win.h"
#include "ui/main/event_dispatch_win.h"
#include "ui/main/login_end.h"
#include "ui/main/nav_panel_win.h"
#include "ui/main/row_dispatch_win.h"
#include "ui/main/tray_win.h"
#include "ui/post_win.h"
#include "ui/rdp/device_desktop_win.h"
#include "ui/replays/replay_win.h"
#include "ui/rooms/rooms_and_match_win.h"
#include "ui/update/update_commands_win.h"

#include <ole2.h>

#include <system_error>

namespace zel {

namespace {

constexpr wchar_t kClassName[] = L"ZelWallMain";
constexpr UINT_PTR kWatchdogTimer = 1;
constexpr DWORD kFrameStyle = WS_OVERLAPPEDWINDOW;

// The frame opens at 1000 × 680 (its outer size) at its scale.
constexpr ScaleDesign kFrameDesign{1000, 680, false, kFrameStyle, 0};

HWND makeChild(HWND frame, const wchar_t* cls, const wchar_t* text, DWORD style, int id,
               FontRole font) {
    HWND child =
        CreateWindowExW(0, cls, text, WS_CHILD | style, 0, 0, 0, 0, frame,
                        reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont(frame, font)), FALSE);
    return child;
}

void createChildren(FrameState& f, const Session& me) {
    HWND w = f.frame;
    f.navigation = createNavigationPanel(w);
    // A title longer than its label (a peer's name, a room's) ends in "…".
    constexpr DWORD kHeaderLine = WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS;
    f.titleLabel = makeChild(w, L"STATIC", L"", kHeaderLine, kMainTitleLabel, FontRole::Title);
    f.subtitleLabel =
        makeChild(w, L"STATIC", L"", kHeaderLine, kMainSubtitleLabel, FontRole::Small);
    f.noticeLabel =
        makeChild(w, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kMainNoticeLabel, FontRole::Body);
    const std::wstring account = f.administrator ? L"管理员" : toWide(me.name);
    f.accountLabel = makeChild(w, L"STATIC", account.c_str(),
                               WS_VISIBLE | SS_RIGHT | SS_NOPREFIX | SS_ENDELLIPSIS,
                               kMainAccountLabel, FontRole::Small);
    f.logoutButton = makeChild(w, L"BUTTON", L"退出登录", WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
                               kMainLogoutButton, FontRole::Body);
    f.matchButton = makeChild(w, L"BUTTON", L"随机匹配", WS_TABSTOP | BS_OWNERDRAW,
                              kMainMatchButton, FontRole::Body);
    f.refreshButton = makeChild(w, L"BUTTON", L"↻ 刷新", WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
                                kMainRefreshButton, FontRole::Body);
}

void endLogin(FrameState& f, int parameter) {
    // The message box below pumps messages, so another MsgLoginEnd may arrive while it is open;
    // this test turns it into a no-op instead of a second box.
    if (f.loginEnding) return;
    f.loginEnding = true;
    // The frame is closing: one notice is enough even if more answers fail meanwhile.
    KillTimer(f.frame, kWatchdogTimer);
    // The outcome is already held in `parameter`, so the flags can be cleared before the notice is
    // shown.
    authExpired.store(false);
    authBanned.store(false);
    FrameWatch watch(f);
    forgetLogin(watch.life());
    FrameState* live = &f;
    frameMessageBox(live, toWide(loginEndText(parameter)), L"提示", MB_OK | MB_ICONINFORMATION);
    // The frame may have been destroyed while the box was open, taking `f` with it, so only `live`
    // is consulted from here on.
    if (live) DestroyWindow(live->frame);
}

// Runs once a second. The result is posted, so the notice opens from its own message and not
// inside the timer's. With both flags set the parameter is 1, and the ban text is shown.
void onWatchdog(FrameState& f) {
    std::optional<int> end = loginEndParameter(authExpired.load(), authBanned.load());
    if (end) postPlain<MsgLoginEnd>(f.frame, WPARAM(*end), 0);
}

// A click on a message balloon opens that conversation.
void openBalloonConversation(FrameState& f) {
    if (!f.balloonTarget) return;
    // Copied, so the calls below do not depend on the stored target staying unchanged while they
    // run.
    const MessageBalloon target = *f.balloonTarget;
    bringToFront(f.frame);
    // A room without a name is titled with its conversation id.
    if (target.room)
        openRoomChat(f, target.conversation,
                     target.roomName.empty() ? toWide(target.conversation) : target.roomName);
    else
        openPrivateChat(f.frame, target.conversation);
}

void onTray(FrameState& f, LPARAM notification) {
    switch (static_cast<UINT>(notification)) {
    case WM_LBUTTONDBLCLK:
        bringToFront(f.frame);
        break;
    case NIN_BALLOONUSERCLICK:
        openBalloonConversation(f);
        break;
    case WM_RBUTTONUP:
        showTrayMenu(f.frame);
        break;
    default:
        break;
    }
}

// Serves the frame's buttons and the tray menu alike, by id only. After either DestroyWindow call
// `f` has been deleted, so those cases must end without using it.
void onCommand(FrameState& f, int id) {
    switch (id) {
    case kMainLogoutButton: {
        FrameWatch watch(f);
        forgetLogin(watch.life());
        DestroyWindow(f.frame);
        break;
    }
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
        // Set before the frame goes, because the message loop ends with it; logging out destroys
        // the frame without setting this flag.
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
    if (item.CtlID == kMainRefreshButton || item.CtlID == kMainLogoutButton) {
        fill = pressed ? kColorBar : kColorField;
    } else if (item.CtlID == kMainMatchButton) {
        fill = f.matching ? kColorField : (pressed ? kColorAccentPressed : kColorAccent);
    }
    paintOwnerButton(item, fill);
}

// The frame is never made so small that its header or its navigation is cut:
// 760 wide, and as high as the navigation's entries reach.
void setSmallestSize(const FrameState& f, MINMAXINFO& mm) {
    const Scale s = windowScale(f.frame);
    const Rect last = navigationEntry(f.sections.empty() ? 0 : f.sections.size() - 1, 0, s);
    RECT outer{0, 0, s(760), last.y + last.height};
    AdjustWindowRectExForDpi(&outer, kFrameStyle, FALSE, 0, static_cast<UINT>(monitorDpi(f.frame)));
    mm.ptMinTrackSize = POINT{outer.right - outer.left, outer.bottom - outer.top};
}

void paintFrame(HWND frame, HDC dc) {
    RECT client;
    GetClientRect(frame, &client);
    const Rect band = headerBand(client.right, windowScale(frame));
    fillRect(dc, band, kColorBar);
    HPEN pen = CreatePen(PS_SOLID, 1, colorOf(kColorRule));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, band.x, band.height, nullptr);
    LineTo(dc, client.right, band.height);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The unread counts are drawn on the navigation's entries and the list's
// rows and summed in the tray icon's tooltip.
void showUnreadCounts(FrameState& f) {
    refreshNavigationCounts(f.navigation);
    if (HWND list = listPanelOf(f)) refreshListBadges(list);
    if (f.trayIconAdded) setTrayTooltip(f.trayIcon, trayTooltipText(f.unread.total()));
}

bool onCreate(HWND frame, const ShellParts& parts) {
    // 1. State and the section table of this kind of login.
    const Session me = sessionSnapshot();
    auto* f = new FrameState();
    f->frame = frame;
    f->administrator = me.isAdmin;
    f->parts = parts;
    f->builtInViews = [administrator = me.isAdmin](HWND window, SectionView kind) {
        return makeBuiltInView(window, kind, administrator);
    };
    f->sections = sectionsFor(me.isAdmin);
    f->unreadChanged = showUnreadCounts;
    SetWindowLongPtrW(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(f));
    // Its scale and fonts, before any child is made.
    attachWindowScale(frame, &kFrameDesign);
    // 2. A new login starts with clear request flags.
    authExpired.store(false);
    authBanned.store(false);
    // 3. The watchdog.
    SetTimer(frame, kWatchdogTimer, 1000, nullptr);
    // 4. Children, layout, first section. Focus marks and access letters wait
    // for the keyboard to be used.
    initKeyboardCues(frame, false);
    createChildren(*f, me);
    layoutMainWindow(frame);
    showSection(frame, 0);
    // 5. Tray icon.
    f->trayIconAdded = addTrayIcon(frame, f->trayIcon);
    // 6. The event stream of a user login: each event is posted to the frame.
    if (!me.isAdmin && !me.token.empty()) {
        try {
            f->eventThread = std::thread(sseWorker, std::cref(f->closing),
                                         [frame](const std::string& name, const std::string& data) {
                                             post<MsgServerEvent>(frame, 0, name + '\n' + data);
                                         });
        } catch (const std::system_error&) {
            // Without a thread the window works on, without live events.
        }
    }
    // 7. What the program adds (the local services start here).
    if (f->parts.started) f->parts.started(frame);
    return true;
}

void onDestroy(HWND frame) {
    FrameState* f = frameStateOf(frame);
    if (!f) return;
    f->life->alive = false;
    // An update download of this login ends with it (a swap under way is
    // finished first).
    endUpdateWithFrame();
    // 1. Watchdog.
    KillTimer(frame, kWatchdogTimer);
    // 2. What the program added (the local services stop here).
    if (f->parts.stopping) f->parts.stopping(frame);
    // 3. Event stream.
    f->closing.store(true);
    if (f->eventThread.joinable()) f->eventThread.join();
    // 4. Tray icon.
    if (f->trayIconAdded) removeTrayIcon(f->trayIcon);
    // 5. State.
    forgetKeyboardState(frame);
    SetWindowLongPtrW(frame, GWLP_USERDATA, 0);
    delete f;
    // 6. End runMainWindow.
    PostQuitMessage(0);
}

// The device view's close button: the servers list comes back. The
// navigation's selection and the list's header button stay as they were.
void onDevicePanelClosed(FrameState& f) {
    closeDeviceDesktop(f);
    f.currentId = "servers";
    setHeader(f, L"服务器管理", L"算力节点与直属设备");
    // Without a list view the old content stays, but the header, the load and the layout still go
    // ahead.
    if (ContentView* list = ensureView(f, SectionView::AdminList)) showContent(f, list->window());
    loadSection(f.frame, true, "servers");
    layoutMainWindow(f.frame);
}

// Messages that carry results and events to the features.
bool onFeatureMessage(FrameState& f, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case MsgShowSection::id:
        showSection(f.frame, static_cast<int>(wParam));
        return true;
    case MsgLoginEnd::id:
        endLogin(f, static_cast<int>(wParam));
        return true;
    case MsgTray::id:
        onTray(f, lParam);
        return true;
    // The shared branch unpacks all of these as MsgRosterDone, so a message with another record
    // type needs its own case. The message id is passed on to tell them apart.
    case MsgRosterDone::id:
    case MsgTimetableDone::id:
    case MsgRoomDone::id:
    case MsgLiveDone::id:
    case MsgOnlineDone::id: {
        // All five carry an ActionResult.
        if (auto r = take<MsgRosterDone>(lParam)) onActionResult(f, message, wParam != 0, *r);
        return true;
    }
    case MsgServerEvent::id:
        if (auto text = take<MsgServerEvent>(lParam)) onServerEvent(f, *text);
        return true;
    case MsgListLoaded::id:
        if (auto r = take<MsgListLoaded>(lParam)) onListLoaded(f, std::move(*r));
        return true;
    case MsgRowAction::id:
        // The cast through INT_PTR restores the sign: the list's header button arrives as row -1.
        onRowAction(f, static_cast<int>(static_cast<INT_PTR>(wParam)), static_cast<int>(lParam));
        return true;
    case MsgClassRemind::id:
        if (auto r = take<MsgClassRemind>(lParam)) onClassRemind(f, *r);
        return true;
    case MsgRoomKicked::id:
        if (auto name = take<MsgRoomKicked>(lParam)) onRoomKicked(f, *name);
        return true;
    case MsgBanned::id:
        if (auto reason = take<MsgBanned>(lParam)) onBanned(f, *reason);
        return true;
    case MsgMatchState::id:
        if (auto matching = take<MsgMatchState>(lParam)) onMatchState(f, wParam, *matching);
        return true;
    case MsgMatched::id:
        if (auto peer = take<MsgMatched>(lParam)) onMatched(f, *peer);
        return true;
    case MsgRoomCandidates::id:
        if (auto list = take<MsgRoomCandidates>(lParam)) onRoomCandidates(f, *list, false);
        return true;
    case MsgInviteCandidates::id:
        if (auto list = take<MsgInviteCandidates>(lParam)) onRoomCandidates(f, *list, true);
        return true;
    case MsgOpenDownloaded::id:
        if (auto path = take<MsgOpenDownloaded>(lParam)) onReplayDownloaded(f.frame, *path);
        return true;
    case MsgReplayFailed::id:
        if (auto text = take<MsgReplayFailed>(lParam)) onReplayFailed(f.frame, *text);
        return true;
    case MsgDevicePanelClosed::id:
        onDevicePanelClosed(f);
        return true;
    case MsgUpdateResult::id:
        if (auto r = take<MsgUpdateResult>(lParam)) onUpdateResult(f, static_cast<int>(wParam), *r);
        return true;
    case MsgUpdateProgress::id:
        // Carries plain numbers and no record, so there is nothing to take or free.
        onUpdateProgress(f, static_cast<int>(static_cast<INT_PTR>(wParam)), lParam != 0);
        return true;
    default:
        return false;
    }
}

LRESULT CALLBACK frameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        const auto* created = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        return onCreate(frame, *static_cast<const ShellParts*>(created->lpCreateParams)) ? 0 : -1;
    }
    FrameState* f = frameStateOf(frame);
    if (!f) {
        releaseUndelivered(message, lParam);
        return DefWindowProcW(frame, message, wParam, lParam);
    }
    if (message == scaleChangedMessage()) {
        layoutMainWindow(frame);
        return 0;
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
    case WM_GETMINMAXINFO:
        setSmallestSize(*f, *reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    case WM_ACTIVATE:
        // The keyboard comes back where it was before a dialog or a message box.
        if (LOWORD(wParam) == WA_INACTIVE)
            rememberFocus(frame);
        else if (!HIWORD(wParam) && restoreFocus(frame))
            return 0;
        break;
    case WM_CTLCOLORSTATIC: {
        // The header's labels stand on the band, the notice on the background.
        HDC dc = reinterpret_cast<HDC>(wParam);
        const HWND label = reinterpret_cast<HWND>(lParam);
        const bool onBand =
            label == f->titleLabel || label == f->subtitleLabel || label == f->accountLabel;
        SetTextColor(dc, colorOf(kColorText));
        SetBkColor(dc, colorOf(onBand ? kColorBar : kColorBackground));
        return reinterpret_cast<LRESULT>(onBand ? f->barBrush.get() : f->backgroundBrush.get());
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
    if (onFeatureMessage(*f, message, wParam, lParam)) return 0;
    // A record of a message no feature handles here is freed unhandled.
    if (releaseUndelivered(message, lParam)) return 0;
    return DefWindowProcW(frame, message, wParam, lParam);
}

// Ctrl+1 … Ctrl+9: the first nine sections, from anywhere in the frame.
bool openSectionByNumber(HWND frame, const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.wParam < '1' || msg.wParam > '9') return false;
    // The high bit tells that a key is down. Alt is excluded because AltGr reports itself as
    // Ctrl+Alt and is needed for typing characters.
    if (!(GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000)) return false;
    if (!isWithin(frame, msg.hwnd)) return false;
    // Digit keys have the codes of their characters, so Ctrl+3 gives '3' - '1', section index 2.
    showSection(frame, static_cast<int>(msg.wParam - '1'));
    return true;
}

// Ctrl+F: the keyboard into the search box of the list on show.
bool findInList(HWND frame, const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.wParam != 'F') return false;
    if (!(GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000)) return false;
    FrameState* f = frameStateOf(frame);
    HWND list = f ? listPanelOf(*f) : nullptr;
    if (!list || !isWithin(frame, msg.hwnd) || !focusListSearch(list)) return false;
    showKeyboardCues(frame);
    return true;
}

// The frame's keys before a message goes to its window.
bool handleFrameKeys(HWND frame, const MSG& msg) {
    if (!IsWindow(frame)) return false;
    return openSectionByNumber(frame, msg) || findInList(frame, msg) ||
           handleWindowKeys(frame, msg);
}

// The window's thread as a single-threaded apartment with OLE started, so
// that screen readers can be handed the accessible objects of the views and
// files dragged from Explorer can be dropped on the chat.
class ComApartment {
  public:
    ComApartment() : ok_(SUCCEEDED(OleInitialize(nullptr))) {}
    ~ComApartment() {
        if (ok_) OleUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

  private:
    bool ok_;
};

} // namespace

void runMainWindow(const ShellParts& parts) {
    ComApartment com;
    registerWindowClass(kClassName, frameProc);
    HWND frame =
        CreateWindowExW(0, kClassName, L"泽澜墙", kFrameStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                        kFrameDesign.width, kFrameDesign.height, nullptr, nullptr,
                        GetModuleHandleW(nullptr), const_cast<ShellParts*>(&parts));
    if (!frame) return;
    // Its size at its scale, where the system put it, wholly on the work area.
    RECT at;
    GetWindowRect(frame, &at);
    const Rect outer = designFrameOf(frame, kFrameDesign);
    const Rect placed =
        placeWithin(Rect{at.left, at.top, outer.width, outer.height}, workAreaOf(frame));
    SetWindowPos(frame, nullptr, placed.x, placed.y, placed.width, placed.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(frame, SW_SHOW);
    UpdateWindow(frame);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (handleFrameKeys(frame, msg)) continue;
        dispatchOrRelease(msg);
    }
    // A quit request from elsewhere still closes the frame in order.
    if (IsWindow(frame)) DestroyWindow(frame);
}

} // namespace zel
