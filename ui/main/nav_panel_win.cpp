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
#include "ui/view_window_win.h"

namespace zel {

namespace {

constexpr wchar_t kClassName[] = L"ZelWallNav";

// Looked up through the parent on each call instead of being kept, so callers must handle null
// when the parent has no state.
const FrameState* frameOf(HWND panel) {
    return frameStateOf(GetParent(panel));
}

// Without a frame state the count is 0, which makes the list empty for screen readers and keeps
// Enter and Space from posting.
std::size_t sectionCount(HWND panel) {
    const FrameState* f = frameOf(panel);
    return f ? f->sections.size() : 0;
}

// The sections as a screen reader sees them: the items of a list, the one
// on show selected, the keyboard's entry focused.
class NavigationAccess final : public AccessibleView {
  public:
    explicit NavigationAccess(const HWND& panel) : panel_(panel) {}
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
        const Rect band =
            navigationEntry(static_cast<std::size_t>(index), rc.right, windowScale(panel_));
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
    const HWND& panel_; // the window of the view that holds this
};

// The navigation's record: the entry the keyboard is on, and what a screen
// reader sees.
struct NavigationView final : ViewWindow {
    int focused = -1;
    NavigationAccess access{window};
    AccessibleView* accessible() override { return &access; }
    void onScaleChanged() override { InvalidateRect(window, nullptr, FALSE); }
    void onFocus(bool gained) override;
    bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

NavigationView* stateOf(HWND panel) {
    return viewOf<NavigationView>(panel);
}

int NavigationAccess::focusedItem() const {
    const NavigationView* st = stateOf(panel_);
    return st ? st->focused : -1;
}

void invalidateEntry(HWND panel, int index) {
    if (index < 0) return;
    RECT rc;
    GetClientRect(panel, &rc);
    const Rect band =
        navigationEntry(static_cast<std::size_t>(index), rc.right, windowScale(panel));
    RECT r{band.x, band.y, band.x + band.width, band.y + band.height};
    InvalidateRect(panel, &r, FALSE);
}

void focusEntry(HWND panel, NavigationView& st, int index) {
    if (index == st.focused) return;
    invalidateEntry(panel, st.focused);
    st.focused = index;
    invalidateEntry(panel, index);
    if (GetFocus() == panel) announceFocus(panel, index);
}

void NavigationAccess::selectItem(int index) {
    if (NavigationView* st = stateOf(panel_)) focusEntry(panel_, *st, index);
}

void paintNavigation(HWND panel, HDC dc, const FrameState& f, const NavigationView& st) {
    const Scale s = windowScale(panel);
    RECT client;
    GetClientRect(panel, &client);
    const int width = client.right;
    fillRect(dc, client, kColorBar);
    fillRect(dc, Rect{0, 0, width, navigationProfileHeight(s)}, kColorField);

    const Session me = sessionSnapshot();
    drawTextAt(dc, s(16), s(16), toWide(me.name), titleFont(panel), kColorText);
    if (!me.sid.empty())
        drawTextAt(dc, s(16), s(46), L"账号：" + toWide(me.sid), smallFont(panel), kColorTextMuted);

    // The keyboard's entry is marked while the panel has the focus and the keyboard is in use.
    const int marked = GetFocus() == panel && keyboardCuesShown(panel) ? st.focused : -1;
    for (std::size_t i = 0; i < f.sections.size(); ++i) {
        const Rect band = navigationEntry(i, width, s);
        const bool selected = static_cast<int>(i) == f.currentIndex;
        fillRect(dc, band, selected ? kColorField : kColorBar);
        if (selected) fillRect(dc, Rect{0, band.y, s(3), band.height}, kColorAccent);
        drawTextAt(dc, s(20), band.y + s(9), toWide(f.sections[i].title), bodyFont(panel),
                   kColorText);
        if (!f.sections[i].subtitle.empty())
            drawTextAt(dc, s(20), band.y + s(31), toWide(f.sections[i].subtitle), smallFont(panel),
                       kColorTextMuted);
        // The unread messages of the section's conversations, at the entry's right.
        drawUnreadBadge(dc, panel, f.unread.sectionTotal(f.sections[i].id),
                        band.x + band.width - s(16), band.y + band.height / 2);
        if (static_cast<int>(i) == marked)
            drawFocusMark(dc, band, selected ? kColorField : kColorBar, s);
    }
}

bool onKey(HWND panel, NavigationView& st, WPARAM key) {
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

void NavigationView::onFocus(bool gained) {
    if (gained) {
        // The keyboard starts on the section on show.
        const FrameState* f = frameOf(window);
        focused = f ? f->currentIndex : -1;
    }
    InvalidateRect(window, nullptr, FALSE);
    if (gained) announceFocus(window, focused);
}

bool NavigationView::onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    HWND panel = window;
    switch (message) {
    case WM_ERASEBKGND:
        result = 1; // painted whole in WM_PAINT
        return true;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(panel, &ps);
        if (const FrameState* f = frameOf(panel)) paintNavigation(panel, dc, *f, *this);
        EndPaint(panel, &ps);
        return true;
    }
    case WM_SETCURSOR:
        if (LOWORD(lParam) != HTCLIENT) return false;
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        result = TRUE;
        return true;
    case WM_LBUTTONDOWN: {
        if (const FrameState* f = frameOf(panel)) {
            const int y = static_cast<short>(HIWORD(lParam));
            const int index = navigationEntryAt(y, f->sections.size(), windowScale(panel));
            if (index >= 0) postPlain<MsgShowSection>(GetParent(panel), WPARAM(index), 0);
        }
        return true;
    }
    case WM_GETDLGCODE:
        result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        return true;
    case WM_KEYDOWN:
        return onKey(panel, *this, wParam);
    case WM_CHAR:
        return wParam == L' '; // Space acted on its way down
    default:
        return false;
    }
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
    return createViewWindow(std::make_unique<NavigationView>(), ViewClass{kClassName}, frame,
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP, Rect{});
}

} // namespace zel
