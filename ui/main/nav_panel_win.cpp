#include "ui/main/nav_panel_win.h"

#include "core/settings.h"
#include "core/text.h"
#include "ui/access_rules.h"
#include "ui/accessible_win.h"
#include "ui/frame/frame_layout.h"
#include "ui/frame/frame_state_win.h"
#include "ui/frame/unread_badge_win.h"
#include "ui/frame/unread_counts.h"
#include "ui/keyboard_win.h"
#include "ui/post_win.h"

namespace zel {

namespace {

constexpr wchar_t kClassName[] = L"ZelWallNav";

const FrameState* frameOf(HWND panel) {
    return frameStateOf(GetParent(panel));
}

std::size_t sectionCount(HWND panel) {
    const FrameState* f = frameOf(panel);
    return f ? f->sections.size() : 0;
}

// The sections as a screen reader sees them: the items of a list, the one
// on show selected, the keyboard's entry focused.
class NavigationAccess final : public AccessibleView {
  public:
    explicit NavigationAccess(HWND panel) : panel_(panel) {}
    std::wstring viewName() const override { return L"导航"; }
    long viewRole() const override { return ROLE_SYSTEM_LIST; }
    long itemRole() const override { return ROLE_SYSTEM_LISTITEM; }
    int itemCount() const override { return static_cast<int>(sectionCount(panel_)); }
    std::wstring itemName(int index) const override {
        const FrameState* f = frameOf(panel_);
        if (!f) return {};
        const SectionEntry& e = f->sections[static_cast<std::size_t>(index)];
        return accessibleName(
            {toWide(e.title), toWide(e.subtitle), unreadSpokenText(f->unread.sectionTotal(e.id))});
    }
    bool itemRect(int index, RECT& client) const override {
        RECT rc;
        GetClientRect(panel_, &rc);
        const Rect band = navigationEntry(static_cast<std::size_t>(index), rc.right, uiScale());
        client = RECT{band.x, band.y, band.x + band.width, band.y + band.height};
        return true;
    }
    int selectedItem() const override {
        const FrameState* f = frameOf(panel_);
        return f ? f->currentIndex : -1;
    }
    int focusedItem() const override;
    void selectItem(int index) override;
    std::wstring itemActionName() const override { return L"打开"; }
    bool doItemAction(int index) override {
        postPlain<MsgShowSection>(GetParent(panel_), WPARAM(index), 0);
        return true;
    }

  private:
    HWND panel_;
};

struct NavigationState {
    int focused = -1; // the entry the keyboard is on
    NavigationAccess access;
    explicit NavigationState(HWND panel) : access(panel) {}
};

NavigationState* stateOf(HWND panel) {
    return reinterpret_cast<NavigationState*>(GetWindowLongPtrW(panel, GWLP_USERDATA));
}

int NavigationAccess::focusedItem() const {
    const NavigationState* st = stateOf(panel_);
    return st ? st->focused : -1;
}

void invalidateEntry(HWND panel, int index) {
    if (index < 0) return;
    RECT rc;
    GetClientRect(panel, &rc);
    const Rect band = navigationEntry(static_cast<std::size_t>(index), rc.right, uiScale());
    RECT r{band.x, band.y, band.x + band.width, band.y + band.height};
    InvalidateRect(panel, &r, FALSE);
}

void focusEntry(HWND panel, NavigationState& st, int index) {
    if (index == st.focused) return;
    invalidateEntry(panel, st.focused);
    st.focused = index;
    invalidateEntry(panel, index);
    if (GetFocus() == panel) announceFocus(panel, index);
}

void NavigationAccess::selectItem(int index) {
    if (NavigationState* st = stateOf(panel_)) focusEntry(panel_, *st, index);
}

void paintNavigation(HWND panel, HDC dc, const FrameState& f, const NavigationState* st) {
    const Scale s = uiScale();
    RECT client;
    GetClientRect(panel, &client);
    const int width = client.right;
    fillRect(dc, client, kColorBar);
    fillRect(dc, Rect{0, 0, width, navigationProfileHeight(s)}, kColorField);

    const Session me = sessionSnapshot();
    drawTextAt(dc, s(16), s(16), toWide(me.name), titleFont(), kColorText);
    if (!me.sid.empty())
        drawTextAt(dc, s(16), s(46), L"账号：" + toWide(me.sid), smallFont(), kColorTextMuted);

    // The keyboard's entry is marked while the panel has the focus and the keyboard is in use.
    const int marked = st && GetFocus() == panel && keyboardCuesShown(panel) ? st->focused : -1;
    for (std::size_t i = 0; i < f.sections.size(); ++i) {
        const Rect band = navigationEntry(i, width, s);
        const bool selected = static_cast<int>(i) == f.currentIndex;
        fillRect(dc, band, selected ? kColorField : kColorBar);
        if (selected) fillRect(dc, Rect{0, band.y, s(3), band.height}, kColorAccent);
        drawTextAt(dc, s(20), band.y + s(9), toWide(f.sections[i].title), bodyFont(), kColorText);
        if (!f.sections[i].subtitle.empty())
            drawTextAt(dc, s(20), band.y + s(31), toWide(f.sections[i].subtitle), smallFont(),
                       kColorTextMuted);
        // The unread messages of the section's conversations, at the entry's right.
        drawUnreadBadge(dc, f.unread.sectionTotal(f.sections[i].id), band.x + band.width - s(16),
                        band.y + band.height / 2);
        if (static_cast<int>(i) == marked)
            drawFocusMark(dc, band, selected ? kColorField : kColorBar);
    }
}

bool onKey(HWND panel, NavigationState& st, WPARAM key) {
    const std::size_t n = sectionCount(panel);
    switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END: {
        const ListKey move = key == VK_UP     ? ListKey::Up
                             : key == VK_DOWN ? ListKey::Down
                             : key == VK_HOME ? ListKey::Home
                                              : ListKey::End;
        focusEntry(panel, st, listSelectionAfter(st.focused, n, move, 1));
        return true;
    }
    case VK_RETURN:
    case VK_SPACE:
        // As a press on the entry does.
        if (st.focused >= 0 && st.focused < static_cast<int>(n))
            postPlain<MsgShowSection>(GetParent(panel), WPARAM(st.focused), 0);
        return true;
    default:
        return false;
    }
}

LRESULT CALLBACK navigationProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    NavigationState* st = stateOf(panel);
    switch (message) {
    case WM_CREATE:
        SetWindowLongPtrW(panel, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(new NavigationState(panel)));
        return 0;
    case WM_ERASEBKGND:
        return 1; // painted whole in WM_PAINT
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(panel, &ps);
        if (const FrameState* f = frameOf(panel)) paintNavigation(panel, dc, *f, st);
        EndPaint(panel, &ps);
        return 0;
    }
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN: {
        const FrameState* f = frameOf(panel);
        if (!f) return 0;
        const int y = static_cast<short>(HIWORD(lParam));
        const int index = navigationEntryAt(y, f->sections.size(), uiScale());
        if (index >= 0) postPlain<MsgShowSection>(GetParent(panel), WPARAM(index), 0);
        return 0;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        if (st && onKey(panel, *st, wParam)) return 0;
        break;
    case WM_CHAR:
        if (wParam == L' ') return 0; // Space acted on its way down
        break;
    case WM_SETFOCUS:
        if (st) {
            // The keyboard starts on the section on show.
            const FrameState* f = frameOf(panel);
            st->focused = f ? f->currentIndex : -1;
            InvalidateRect(panel, nullptr, FALSE);
            announceFocus(panel, st->focused);
        }
        return 0;
    case WM_KILLFOCUS:
        InvalidateRect(panel, nullptr, FALSE);
        return 0;
    case WM_GETOBJECT:
        if (st) {
            LRESULT result = 0;
            if (answerGetObject(panel, st->access, wParam, lParam, result)) return result;
        }
        break;
    case WM_NCDESTROY:
        forgetAccessibleView(panel);
        delete st;
        SetWindowLongPtrW(panel, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(panel, message, wParam, lParam);
}

void registerClassOnce() {
    static const bool registered = registerWindowClass(kClassName, navigationProc);
    (void)registered;
}

} // namespace

void refreshNavigationCounts(HWND panel) {
    const FrameState* f = frameOf(panel);
    if (!f) return;
    InvalidateRect(panel, nullptr, FALSE);
    for (std::size_t i = 0; i < f->sections.size(); ++i)
        if (f->sections[i].id == "group" || f->sections[i].id == "contacts" ||
            f->sections[i].id == "rooms")
            NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, panel, OBJID_CLIENT,
                           accessibleChildId(static_cast<int>(i)));
}

HWND createNavigationPanel(HWND frame) {
    registerClassOnce();
    return CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0,
                           frame, nullptr, GetModuleHandleW(nullptr), nullptr);
}

} // namespace zel
