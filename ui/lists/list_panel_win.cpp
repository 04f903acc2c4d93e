#include "ui/lists/list_panel_win.h"

#include "ui/access_rules.h"
#include "ui/accessible_win.h"
#include "ui/frame/frame_state_win.h"
#include "ui/frame/unread_badge_win.h"
#include "ui/frame/unread_counts.h"
#include "ui/keyboard_win.h"
#include "ui/lists/list_layout.h"
#include "ui/lists/list_selection.h"
#include "ui/post_win.h"
#include "ui/scroll_bar_win.h"
#include "ui/view_window_win.h"
#include "ui/window_win.h"

#include <windowsx.h>

#include <algorithm>

namespace zel {

namespace {

constexpr wchar_t kClassName[] = L"ZelListPanel";

struct ListPanelState;

// The rows as a screen reader sees them: the items of a list named by the
// title above it.
class ListAccess final : public AccessibleView {
  public:
    explicit ListAccess(ListPanelState& st) : st_(st) {}
    std::wstring viewName() const override;
    long viewRole() const override { return ROLE_SYSTEM_LIST; }
    long itemRole() const override { return ROLE_SYSTEM_LISTITEM; }
    int itemCount() const override;
    std::wstring itemName(int index) const override;
    bool itemRect(int index, RECT& client) const override;
    int selectedItem() const override;
    int focusedItem() const override { return selectedItem(); }
    void selectItem(int index) override;
    std::wstring itemActionName() const override { return L"单击"; }
    bool doItemAction(int index) override;

  private:
    ListPanelState& st_;
};

struct ListPanelState final : ViewWindow {
    std::vector<ListRow> rows;
    HWND headerButton = nullptr;
    HWND bar = nullptr; // the console's scroll bar beside the cards
    bool buttonShown = false;
    std::wstring buttonText;
    ListLayout layout;
    int selected = -1;  // the keyboard's selection
    ListRowBadge badge; // the count at the right of a row, when set
    ListAccess access{*this};

    void onCreate() override;
    void onScaleChanged() override;
    AccessibleView* accessible() override { return &access; }
    void onFocus(bool gained) override;
    bool onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
};

ListPanelState* stateOf(HWND panel) {
    return viewOf<ListPanelState>(panel);
}

// The bar beside the cards, shown only while they run past the bottom.
ScrollBarHost scrollBarOf(const ListPanelState& st) {
    return {st.bar, SB_CTL, false};
}

void updateScrollBar(HWND, const ListPanelState& st) {
    showScrollModel(scrollBarOf(st), st.layout.scroll);
}

void applyButton(ListPanelState& st) {
    Rect r = listHeaderButton(st.layout.dpi);
    placeWindow(st.headerButton, r);
    SetWindowTextW(st.headerButton, st.buttonText.c_str());
    ShowWindow(st.headerButton, st.buttonShown ? SW_SHOW : SW_HIDE);
}

// The cards take the width the bar leaves them while it shows; the bar runs
// beside the cards, below the header strip.
void relayout(HWND panel, ListPanelState& st) {
    RECT rc;
    GetClientRect(panel, &rc);
    const int dpi = windowDpi(panel);
    listSetView(st.layout, rc.right, rc.bottom, dpi);
    const int barWidth = scrollBarWidth(Scale{dpi});
    if (scrollNeeded(st.layout.scroll)) listSetView(st.layout, rc.right - barWidth, rc.bottom, dpi);
    const int top = listFirstCardTop(dpi);
    placeWindow(st.bar, Rect{rc.right - barWidth, top, barWidth,
                             std::max(0, static_cast<int>(rc.bottom) - top)});
    applyButton(st);
    updateScrollBar(panel, st);
}

void paint(HWND panel, ListPanelState& st) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(panel, &ps);
    RECT rc;
    GetClientRect(panel, &rc);
    fillRect(dc, rc, kColorBackground);

    // Cards scroll under the header strip: clip them to below it.
    int saved = SaveDC(dc);
    IntersectClipRect(dc, 0, listFirstCardTop(st.layout.dpi), rc.right, rc.bottom);
    SetBkMode(dc, TRANSPARENT);
    ListVisibleRange range = listVisibleRange(st.layout);
    for (std::size_t i = range.first; i < range.last && i < st.rows.size(); ++i) {
        ListCardGeometry g = listCardGeometry(st.layout, i);
        fillRect(dc, g.card, kColorField);
        RECT l1{g.line1.x, g.line1.y, g.line1.x + g.line1.width, g.line1.y + g.line1.height};
        RECT l2{g.line2.x, g.line2.y, g.line2.x + g.line2.width, g.line2.y + g.line2.height};
        const int count = st.badge ? st.badge(st.rows[i]) : 0;
        if (count > 0) {
            // The count sits at the right of the card; the lines end before it.
            const Rect b =
                drawUnreadBadge(dc, panel, count, l1.right, g.card.y + g.card.height / 2);
            l1.right = l2.right = std::max<LONG>(l1.left, b.x - windowScale(panel)(8));
        }
        SelectObject(dc, bodyFont(panel));
        SetTextColor(dc, colorOf(kColorText));
        DrawTextW(dc, st.rows[i].line1.c_str(), static_cast<int>(st.rows[i].line1.size()), &l1,
                  DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, smallFont(panel));
        SetTextColor(dc, colorOf(kColorTextMuted));
        DrawTextW(dc, st.rows[i].line2.c_str(), static_cast<int>(st.rows[i].line2.size()), &l2,
                  DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        // The selection shows while the list has the focus and the keyboard is in use.
        if (static_cast<int>(i) == st.selected && GetFocus() == panel && keyboardCuesShown(panel))
            drawFocusMark(dc, g.card, kColorField, windowScale(panel));
    }
    RestoreDC(dc, saved);
    EndPaint(panel, &ps);
}

void scrolled(HWND panel, ListPanelState& st, bool changed) {
    if (!changed) return;
    updateScrollBar(panel, st);
    InvalidateRect(panel, nullptr, FALSE);
}

void invalidateRow(HWND panel, const ListPanelState& st, int row) {
    if (row < 0) return;
    const Rect card = listCardGeometry(st.layout, static_cast<std::size_t>(row)).card;
    RECT r{card.x, card.y, card.x + card.width, card.y + card.height};
    InvalidateRect(panel, &r, FALSE);
}

// Moves the selection to `row`, from the keyboard also into view (a press
// never scrolls the list under the pointer); a screen reader hears about it
// while the list has the focus.
void select(HWND panel, ListPanelState& st, int row, bool intoView = true) {
    if (row == st.selected) return;
    invalidateRow(panel, st, st.selected);
    st.selected = row;
    if (row >= 0 && intoView)
        scrolled(panel, st, listScrollToRow(st.layout, static_cast<std::size_t>(row)));
    invalidateRow(panel, st, row);
    if (GetFocus() == panel) {
        announceFocus(panel, row);
        announceSelection(panel, row);
    }
}

// With the focus and no selection yet, the first row in view is selected
// (where it is: the list does not move).
void selectOnFocus(HWND panel, ListPanelState& st) {
    if (st.selected >= 0 || st.rows.empty()) return;
    select(panel, st, static_cast<int>(listVisibleRange(st.layout).first), false);
}

void act(HWND panel, const ListPanelState& st, ListPress press) {
    if (st.selected < 0 || st.selected >= static_cast<int>(st.rows.size())) return;
    postPlain<MsgRowAction>(GetParent(panel), static_cast<WPARAM>(st.selected), press);
}

bool onKey(HWND panel, ListPanelState& st, WPARAM key) {
    switch (key) {
    case VK_RETURN:
        act(panel, st, kListLeftPress);
        return true;
    case VK_APPS:
        act(panel, st, kListMenuKey);
        return true;
    case VK_DELETE:
        act(panel, st, kListDeleteKey);
        return true;
    default:
        break;
    }
    ListKey move;
    if (!listKeyOf(key, move)) return false;
    select(panel, st,
           listSelectionAfter(st.selected, st.rows.size(), move, listRowsPerPage(st.layout)));
    return true;
}

void press(HWND panel, ListPanelState& st, int x, int y, bool right) {
    ListHit hit = listHitTest(st.layout, x, y, st.buttonShown, right);
    // A press gives the list the keyboard, which goes on from the row pressed.
    if (hit.kind == ListHitKind::Row) select(panel, st, hit.row, false);
    SetFocus(panel);
    HWND frame = GetParent(panel);
    if (hit.kind == ListHitKind::Header)
        postPlain<MsgRowAction>(frame, static_cast<WPARAM>(-1), kListLeftPress);
    else if (hit.kind == ListHitKind::Row)
        postPlain<MsgRowAction>(frame, static_cast<WPARAM>(hit.row),
                                right ? kListRightPress : kListLeftPress);
}

void ListPanelState::onCreate() {
    HWND panel = window;
    headerButton =
        CreateWindowW(L"BUTTON", L"", WS_CHILD | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 0, 0, panel,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListHeaderButtonId)),
                      GetModuleHandleW(nullptr), nullptr);
    SendMessageW(headerButton, WM_SETFONT, reinterpret_cast<WPARAM>(bodyFont(panel)), FALSE);
    bar = createScrollBar(panel, kListScrollBarId);
    relayout(panel, *this);
}

void ListPanelState::onScaleChanged() {
    relayout(window, *this);
    InvalidateRect(window, nullptr, FALSE);
}

void ListPanelState::onFocus(bool gained) {
    if (gained) selectOnFocus(window, *this);
    invalidateRow(window, *this, selected);
    if (gained) announceFocus(window, selected);
}

bool ListPanelState::onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    HWND panel = window;
    ListPanelState* st = this;
    if (msg == focusPlaceMessage() && lp) {
        // Tab reaches the rows after the header button above them.
        RECT rc;
        GetClientRect(panel, &rc);
        *reinterpret_cast<RECT*>(lp) =
            RECT{0, listFirstCardTop(windowDpi(panel)), rc.right, rc.bottom};
        result = TRUE;
        return true;
    }
    switch (msg) {
    case WM_SIZE:
        relayout(panel, *st);
        InvalidateRect(panel, nullptr, FALSE);
        return true;
    case WM_ERASEBKGND:
        result = 1;
        return true;
    case WM_PAINT:
        paint(panel, *st);
        return true;
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        if (item->CtlID != kListHeaderButtonId) return false;
        paintOwnerButton(*item, kColorAccent);
        result = TRUE;
        return true;
    }
    case WM_COMMAND:
        if (LOWORD(wp) == kListHeaderButtonId && HIWORD(wp) == BN_CLICKED) {
            // Pressed from the keyboard, a menu it opens goes under the button.
            const bool keyboard = GetFocus() == st->headerButton && keyboardCuesShown(panel);
            postPlain<MsgRowAction>(GetParent(panel), static_cast<WPARAM>(-1),
                                    keyboard ? kListMenuKey : kListLeftPress);
            return true;
        }
        return false;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        press(panel, *st, GET_X_LPARAM(lp), GET_Y_LPARAM(lp), msg == WM_RBUTTONDOWN);
        return true;
    case WM_SETCURSOR:
        if (LOWORD(lp) != HTCLIENT) return false;
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        result = TRUE;
        return true;
    case WM_MOUSEWHEEL:
        scrolled(panel, *st, applyWheelMessage(st->layout.scroll, wp));
        return true;
    case WM_VSCROLL:
        scrolled(panel, *st, applyScrollBarMessage(scrollBarOf(*st), st->layout.scroll, wp));
        return true;
    case WM_GETDLGCODE:
        result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        return true;
    case WM_KEYDOWN:
        return onKey(panel, *st, wp);
    case WM_SYSKEYDOWN:
        // Shift+F10 is the menu key's other half.
        if (wp == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000)) {
            act(panel, *st, kListMenuKey);
            return true;
        }
        return false;
    case WM_KEYUP:
        return wp == VK_APPS; // its menu opened on the way down
    case WM_CONTEXTMENU:
        return true; // the menu key and the right button are handled above
    default:
        return false;
    }
}

} // namespace

HWND createListPanel(HWND frame) {
    RECT rc;
    GetClientRect(frame, &rc);
    return createViewWindow(std::make_unique<ListPanelState>(), ViewClass{kClassName}, frame,
                            WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP,
                            Rect{0, 0, rc.right, rc.bottom});
}

void setListButton(HWND panel, const std::wstring& text, bool shown) {
    ListPanelState* st = stateOf(panel);
    if (!st) return;
    st->buttonText = text;
    st->buttonShown = shown;
    applyButton(*st);
    InvalidateRect(panel, nullptr, FALSE);
}

void setListRowBadge(HWND panel, ListRowBadge badge) {
    ListPanelState* st = stateOf(panel);
    if (!st) return;
    st->badge = std::move(badge);
    InvalidateRect(panel, nullptr, FALSE);
}

void refreshListBadges(HWND panel) {
    ListPanelState* st = stateOf(panel);
    if (!st) return;
    InvalidateRect(panel, nullptr, FALSE);
    // The row a screen reader is on is read again with its new count.
    if (st->selected >= 0 && st->selected < static_cast<int>(st->rows.size()))
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, panel, OBJID_CLIENT,
                       accessibleChildId(st->selected));
}

void setListRows(HWND panel, std::vector<ListRow> rows) {
    ListPanelState* st = stateOf(panel);
    if (!st) return;
    // The selection follows its record (a reload may list it elsewhere, or
    // no longer): Enter and the menu key must never act on another one.
    const bool hadSelection = st->selected >= 0;
    st->selected = rowFollowing(st->rows, st->selected, rows);
    st->rows = std::move(rows);
    listSetRowCount(st->layout, st->rows.size());
    relayout(panel, *st); // the bar may come or go
    InvalidateRect(panel, nullptr, FALSE);
    if (GetFocus() == panel) {
        if (hadSelection && st->selected < 0) {
            // Its record is gone: the focus is on the list itself, nothing selected.
            announceFocus(panel, -1);
            return;
        }
        selectOnFocus(panel, *st);
        // The rows under the focus changed: a screen reader reads the selection again.
        announceFocus(panel, st->selected);
    }
}

const std::vector<ListRow>* listPanelRows(HWND panel) {
    ListPanelState* st = stateOf(panel);
    return st ? &st->rows : nullptr;
}

bool listPanelButtonShown(HWND panel) {
    ListPanelState* st = stateOf(panel);
    return st && st->buttonShown;
}

int listPanelScrollOffset(HWND panel) {
    ListPanelState* st = stateOf(panel);
    return st ? st->layout.scroll.offset : 0;
}

int listPanelSelection(HWND panel) {
    ListPanelState* st = stateOf(panel);
    return st ? st->selected : -1;
}

bool listPanelMenuPoint(HWND panel, int row, POINT& screen) {
    ListPanelState* st = stateOf(panel);
    if (st && row == -1 && st->buttonShown) {
        const Rect b = listHeaderButton(st->layout.dpi);
        screen = POINT{b.x, b.y + b.height};
        ClientToScreen(panel, &screen);
        return true;
    }
    if (!st || row < 0 || row >= static_cast<int>(st->rows.size())) return false;
    const ListCardGeometry g = listCardGeometry(st->layout, static_cast<std::size_t>(row));
    screen = POINT{g.line1.x, g.line1.y + g.line1.height};
    ClientToScreen(panel, &screen);
    return true;
}

// ---- the list for screen readers ------------------------------------------------

namespace {

std::wstring ListAccess::viewName() const {
    // The title of the section above the list, when the list sits in the main window.
    HWND title = GetDlgItem(GetParent(st_.window), kMainTitleLabel);
    std::wstring name = title ? windowText(title) : std::wstring();
    return name.empty() ? std::wstring(L"列表") : name;
}

int ListAccess::itemCount() const {
    return static_cast<int>(st_.rows.size());
}

std::wstring ListAccess::itemName(int index) const {
    const ListRow& row = st_.rows[static_cast<std::size_t>(index)];
    const int count = st_.badge ? st_.badge(row) : 0;
    return accessibleName({row.line1, row.line2, unreadSpokenText(count)});
}

bool ListAccess::itemRect(int index, RECT& client) const {
    const Rect card = listCardGeometry(st_.layout, static_cast<std::size_t>(index)).card;
    client = RECT{card.x, card.y, card.x + card.width, card.y + card.height};
    return true;
}

int ListAccess::selectedItem() const {
    return st_.selected < static_cast<int>(st_.rows.size()) ? st_.selected : -1;
}

void ListAccess::selectItem(int index) {
    select(st_.window, st_, index);
}

bool ListAccess::doItemAction(int index) {
    select(st_.window, st_, index);
    act(st_.window, st_, kListLeftPress);
    return true;
}

} // namespace

} // namespace zel
