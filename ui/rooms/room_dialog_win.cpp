#include "ui/rooms/room_dialog_win.h"

#include "core/text.h"
#include "ui/access_rules.h"
#include "ui/dialog_win.h"
#include "ui/keyboard_win.h"
#include "ui/rooms/room_rules.h"
#include "ui/scroll_bar_win.h"

#include <commctrl.h>

#include <algorithm>

namespace zel {

namespace {

constexpr wchar_t kClassName[] = L"ZelRoomDlg";
constexpr wchar_t kAreaClassName[] = L"ZelRoomBoxes";
constexpr UINT_PTR kBoxSubclassId = 1;

struct RoomDialogState final : DialogWindow {
    HWND nameLabel = nullptr;
    HWND nameEdit = nullptr;
    HWND area = nullptr;
    std::vector<HWND> boxes; // the candidates' boxes, then the robot box
    std::vector<Candidate> candidates;
    bool invitation = false;
    RoomCandidateArea areaLayout{};
    HWND bar = nullptr; // the area's scroll bar
    ScrollModel scroll; // the boxes' scroll position in the area, device pixels
    RoomDialogResult result;
    const RoomDialogResult* filled = nullptr; // what the dialog opens with

    void onCreate() override;
    void onShown() override {
        if (!invitation) SetFocus(nameEdit);
    }
    void onCommand(int id, int code) override;
    Rgb buttonFill(int id) const override {
        return id == kRoomOkButtonId ? kColorAccent : kColorField;
    }
    bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void onScaleChanged() override;
};

// The candidates' area keeps a pointer to the dialog's state.
RoomDialogState* stateOf(HWND area) {
    // Null until WM_NCCREATE has stored the pointer and again after WM_NCDESTROY, which is why
    // areaProc tests it before use.
    return reinterpret_cast<RoomDialogState*>(GetWindowLongPtrW(area, GWLP_USERDATA));
}

// ---- the scrolling area ---------------------------------------------------

Rect boxRect(const RoomDialogState& s, int index) {
    const Scale sc = s.scale();
    return {0, sc(roomBoxTop(index, 0)) - s.scroll.offset, sc(kRoomBoxWidth), sc(kRoomBoxHeight)};
}

// Every box at its place for the offset, at its size for the scale.
void placeBoxes(const RoomDialogState& s, bool resize) {
    HDWP moves = BeginDeferWindowPos(static_cast<int>(s.boxes.size()));
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (resize ? 0 : SWP_NOSIZE);
    for (std::size_t i = 0; i < s.boxes.size(); ++i) {
        const Rect r = boxRect(s, static_cast<int>(i));
        if (moves)
            moves = DeferWindowPos(moves, s.boxes[i], nullptr, r.x, r.y, r.width, r.height, flags);
        else
            SetWindowPos(s.boxes[i], nullptr, r.x, r.y, r.width, r.height, flags);
    }
    if (moves) EndDeferWindowPos(moves);
}

// The area's bar stays, without a thumb while every box fits.
ScrollBarHost scrollBarOf(const RoomDialogState& s) {
    return {s.bar, SB_CTL, true};
}

// The extents for the area's size at the scale: a line is one box's pitch;
// the bar at the area's right edge.
void setExtent(RoomDialogState& s) {
    const Scale sc = s.scale();
    RECT rc;
    GetClientRect(s.area, &rc);
    const int n = static_cast<int>(s.candidates.size());
    scrollSetExtent(s.scroll, sc(roomBoxTop(n, 0)) + sc(kRoomBoxHeight), rc.bottom,
                    sc(kRoomBoxPitch));
    const int width = scrollBarWidth(sc);
    placeWindow(s.bar, Rect{rc.right - width, 0, width, rc.bottom});
    showScrollModel(scrollBarOf(s), s.scroll);
}

void scrolled(RoomDialogState& s, bool changed) {
    if (!changed) return;
    placeBoxes(s, false);
    showScrollModel(scrollBarOf(s), s.scroll);
    InvalidateRect(s.area, nullptr, TRUE);
}

// ---- the candidates from the keyboard ----------------------------------------

// The arrows, Page Up, Page Down, Home and End move the focus along the
// boxes (each comes into view as it gets the focus); Enter ticks or clears
// the box as a press does. Tab and Space keep their usual meaning.
bool onBoxKey(RoomDialogState& s, HWND box, WPARAM key) {
    if (key == VK_RETURN) {
        SendMessageW(box, BM_CLICK, 0, 0);
        return true;
    }
    // The boxes stand in one column: the side arrows move as Up and Down.
    if (key == VK_LEFT) key = VK_UP;
    if (key == VK_RIGHT) key = VK_DOWN;
    ListKey move;
    if (!listKeyOf(key, move)) return false;
    int index = -1;
    for (std::size_t i = 0; i < s.boxes.size(); ++i)
        if (s.boxes[i] == box) index = static_cast<int>(i);
    const int perPage = std::max(1, s.scroll.page / std::max(1, s.scroll.line));
    const int next = listSelectionAfter(index, s.boxes.size(), move, perPage);
    if (next >= 0) SetFocus(s.boxes[static_cast<std::size_t>(next)]);
    return true;
}

LRESULT CALLBACK boxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                         DWORD_PTR data) {
    auto* s = reinterpret_cast<RoomDialogState*>(data);
    switch (message) {
    case WM_GETDLGCODE: {
        // The arrows and Enter belong to the list, not to the dialog.
        LRESULT code = DefSubclassProc(box, message, wParam, lParam) | DLGC_WANTARROWS;
        const auto* m = reinterpret_cast<const MSG*>(lParam);
        // lParam is null when the dialog asks in general and points to a message when it asks
        // about one key. Claiming just the Enter key press keeps it from acting as the dialog's
        // default button.
        if (m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_KEYDOWN:
        if (onBoxKey(*s, box, wParam)) return 0;
        break;
    case WM_CHAR:
        if (wParam == L'\r') return 0; // acted on its way down
        break;
    case WM_NCDESTROY:
        // The subclass comes off with the last message the box receives; DefSubclassProc below
        // still passes that message on.
        RemoveWindowSubclass(box, boxProc, kBoxSubclassId);
        break;
    default:
        break;
    }
    return DefSubclassProc(box, message, wParam, lParam);
}

LRESULT CALLBACK areaProc(HWND area, UINT message, WPARAM wParam, LPARAM lParam) {
    RoomDialogState* s = stateOf(area);
    switch (message) {
    case WM_NCCREATE: {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
        s = static_cast<RoomDialogState*>(created->lpCreateParams);
        SetWindowLongPtrW(area, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
        break;
    }
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(area, &rc);
        fillRect(reinterpret_cast<HDC>(wParam), rc, kColorBackground);
        return 1;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        if (!s) break;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, colorOf(kColorTextMuted));
        SetBkColor(dc, colorOf(kColorBackground));
        return reinterpret_cast<LRESULT>(s->backgroundBrush.get());
    }
    case WM_VSCROLL:
        if (s) scrolled(*s, applyScrollBarMessage(scrollBarOf(*s), s->scroll, wParam));
        return 0;
    case WM_MOUSEWHEEL:
        if (s) scrolled(*s, applyWheelMessage(s->scroll, wParam));
        return 0;
    case WM_COMMAND:
        // A box that gets the keyboard focus is scrolled into view.
        if (s && HIWORD(wParam) == BN_SETFOCUS) {
            const HWND box = reinterpret_cast<HWND>(lParam);
            const Scale sc = s->scale();
            for (std::size_t i = 0; i < s->boxes.size(); ++i)
                if (s->boxes[i] == box)
                    scrolled(*s, scrollToShow(s->scroll, sc(roomBoxTop(static_cast<int>(i), 0)),
                                              sc(kRoomBoxHeight)));
        }
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(area, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(area, message, wParam, lParam);
}

void createArea(RoomDialogState& s) {
    const int n = static_cast<int>(s.candidates.size());
    s.areaLayout = roomCandidateArea(s.invitation, n);
    const RoomCandidateArea& a = s.areaLayout;
    s.area =
        s.addControl(WS_EX_CONTROLPARENT, kAreaClassName, L"", WS_VISIBLE | WS_CLIPCHILDREN,
                     kRoomCandidateAreaId, Rect{a.x, a.y, a.width, a.height}, FontRole::Body, &s);
    s.bar = createScrollBar(s.area, kRoomScrollBarId);
    ShowWindow(s.bar, SW_SHOWNA);
    const DWORD boxStyle = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_NOTIFY;
    for (int i = 0; i <= n; ++i) {
        const bool robot = i == n;
        const std::wstring text =
            robot ? std::wstring(L"AI")
                  : toWide(roomCandidateLabel(s.candidates[static_cast<std::size_t>(i)]));
        HWND box = makeDialogControl(s.area, 0, L"BUTTON", text, boxStyle,
                                     robot ? kRoomRobotBoxId : roomCandidateBoxId(i), boxRect(s, i),
                                     bodyFont(s.window));
        useClassicLook(box);
        SetWindowSubclass(box, boxProc, kBoxSubclassId, reinterpret_cast<DWORD_PTR>(&s));
        s.boxes.push_back(box);
    }
    setExtent(s);
}

// ---- the dialog -----------------------------------------------------------

// The name and the boxes as a result holds them: a box is checked when its
// member is named there (the robot box for "AI", which the robot goes as).
void fill(RoomDialogState& s, const RoomDialogResult& r) {
    if (!s.invitation) SetWindowTextW(s.nameEdit, toWide(r.name).c_str());
    auto named = [&r](const std::string& member) {
        for (const std::string& m : r.members)
            if (m == member) return true;
        return false;
    };
    for (std::size_t i = 0; i < s.boxes.size(); ++i) {
        const bool robot = i + 1 == s.boxes.size();
        const bool on = named(robot ? std::string("AI") : s.candidates[i].name);
        SendMessageW(s.boxes[i], BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void RoomDialogState::onCreate() {
    RoomDialogState& s = *this;
    for (const RoomDlgControl& c : roomDialogFixedControls(s.invitation)) {
        const Rect r{c.x, c.y, c.width, c.height};
        const std::wstring text = toWide(c.text);
        const FontRole font = c.smallFont ? FontRole::Small : FontRole::Body;
        const DWORD shown = c.visible ? WS_VISIBLE : 0;
        switch (c.kind) {
        case RoomDlgControlKind::Label: {
            HWND label =
                s.addControl(0, L"STATIC", text, shown | SS_LEFT | SS_NOPREFIX, c.id, r, font);
            if (c.id == kRoomNameLabelId) s.nameLabel = label;
            break;
        }
        case RoomDlgControlKind::NameEdit:
            s.nameEdit =
                s.addControl(0, L"EDIT", text, shown | WS_TABSTOP | ES_AUTOHSCROLL, c.id, r, font);
            break;
        case RoomDlgControlKind::OkButton:
        case RoomDlgControlKind::CancelButton:
            s.addControl(0, L"BUTTON", text, shown | WS_TABSTOP | BS_OWNERDRAW, c.id, r, font);
            break;
        }
    }
    createArea(s);
    if (s.filled) fill(s, *s.filled);
}

// A problem with the name shows a warning and returns before finish, so the dialog stays open with
// the input kept.
void confirm(RoomDialogState& s) {
    const std::string name = s.invitation ? std::string() : toUtf8(windowText(s.nameEdit));
    const std::string problem = roomDialogError(s.invitation, name);
    if (!problem.empty()) {
        MessageBoxW(s.window, toWide(problem).c_str(), toWide(kRoomDialogErrorCaption).c_str(),
                    MB_OK | MB_ICONWARNING);
        return;
    }
    std::vector<bool> checked;
    // Bounded by the candidates and not by the boxes, which leaves out the robot box; that one is
    // read separately through back().
    for (std::size_t i = 0; i < s.candidates.size(); ++i)
        checked.push_back(SendMessageW(s.boxes[i], BM_GETCHECK, 0, 0) == BST_CHECKED);
    const bool robot = SendMessageW(s.boxes.back(), BM_GETCHECK, 0, 0) == BST_CHECKED;
    s.result.confirmed = true;
    s.result.name = name;
    s.result.members = roomDialogMembers(s.candidates, checked, robot);
    s.finish();
}

void RoomDialogState::onCommand(int id, int code) {
    // Drops other notifications, such as those of the name edit. BN_CLICKED is 0, the same code
    // that comes with IDCANCEL when Esc is pressed.
    if (code != BN_CLICKED) return;
    switch (id) {
    case kRoomOkButtonId:
        confirm(*this);
        break;
    case kRoomCancelButtonId:
    case IDCANCEL: // Esc
        // The result is left untouched, so the caller sees confirmed as false.
        finish();
        break;
    default:
        break;
    }
}

bool RoomDialogState::onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& out) {
    // The wheel scrolls the candidates wherever the focus is.
    if (message != WM_MOUSEWHEEL || !area) return false;
    // Goes through the area's own procedure, so the wheel acts the same whether the area or
    // another control received it.
    out = SendMessageW(area, message, wParam, lParam);
    return true;
}

void RoomDialogState::onScaleChanged() {
    setExtent(*this); // the offset is kept within the new extents
    placeBoxes(*this, true);
}

void registerAreaClassOnce() {
    // The static makes the registration run once per process, however often the dialog is opened.
    static const bool registered = registerWindowClass(kAreaClassName, areaProc);
    (void)registered;
}

} // namespace

RoomDialogResult runRoomDialog(HWND owner, const std::vector<Candidate>& candidates,
                               bool invitation, const RoomDialogResult* filled) {
    registerAreaClassOnce();
    RoomDialogState dialog;
    dialog.candidates = candidates;
    dialog.invitation = invitation;
    dialog.filled = filled;
    DialogFrame frame;
    frame.className = kClassName;
    frame.title = toWide(roomDialogTitle(invitation));
    // The layout fills a client area of 360 × 480; the frame comes on top.
    frame.width = kRoomDlgWidth;
    frame.height = kRoomDlgHeight;
    frame.clientSize = true;
    // A quit request ends the dialog unconfirmed.
    if (!runDialog(owner, dialog, frame)) return {};
    return dialog.result;
}

} // namespace zel
