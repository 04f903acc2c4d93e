#include "ui/lists/list_panel_win.h"

#include "ui/access_rules.h"
#include "ui/accessible_win.h"
#include "ui/frame/frame_state_win.h"
#include "ui/frame/unread_badge_win.h"
#include "ui/frame/unread_counts.h"
#include "ui/keyboard_win.h"
#include "ui/lists/csv_export.h"
#include "ui/lists/list_export_win.h"
#include "ui/lists/list_filter.h"
#include "ui/lists/list_layout.h"
#include "ui/lists/list_selection.h"
#include "ui/post_win.h"
#include "ui/scroll_bar_win.h"
#include "ui/view_window_win.h"
#include "ui/window_win.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

namespace zel {

namespace {

constexpr wchar_t kClassName[] = L"ZelListPanel";
constexpr UINT_PTR kSearchSubclassId = 1;

// Declared ahead because ListAccess refers to the state and the state holds a ListAccess; the
// methods that need its fields are therefore defined at the end, after both types are complete.
struct ListPanelState;

// The rows as a screen reader sees them: the items of a list named by the
// title above it (with the count shown while a filter is set).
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
    std::vector<ListRow> rows;      // as given, in order
    ListFilterIndex filterIndex;    // their folded lines, made once per setListRows
    std::string query;              // the search box's text as it is looked for
    std::vector<std::size_t> shown; // the rows shown: indices of `rows`, in order
    HWND headerButton = nullptr;
    HWND exportButton = nullptr;
    HWND searchBox = nullptr;
    HWND bar = nullptr;    // the console's scroll bar beside the cards
    bool drawsCue = false; // the box's edit control has no cue text of its own
    bool buttonShown = false;
    std::vector<std::string> exportColumns; // none: no export button
    ListLayout layout;
    int selected = -1;  // the keyboard's selection: a place in `shown`
    ListRowBadge badge; // the count at the right of a row, when set
    UniqueBrush fieldBrush = solidBrush(kColorField);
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

// The row shown at place `at`, and the place of a row (-1: not shown).
const ListRow& rowAt(const ListPanelState& st, std::size_t at) {
    return st.rows[st.shown[at]];
}
int placeOf(const ListPanelState& st, int row) {
    if (row < 0) return -1;
    auto it = std::lower_bound(st.shown.begin(), st.shown.end(), static_cast<std::size_t>(row));
    if (it == st.shown.end() || *it != static_cast<std::size_t>(row)) return -1;
    return static_cast<int>(it - st.shown.begin());
}
int rowOf(const ListPanelState& st, int at) {
    return at >= 0 && static_cast<std::size_t>(at) < st.shown.size()
               ? static_cast<int>(st.shown[static_cast<std::size_t>(at)])
               : -1;
}
bool filtered(const ListPanelState& st) {
    return !st.query.empty();
}

// The bar beside the cards, shown only while they run past the bottom.
ScrollBarHost scrollBarOf(const ListPanelState& st) {
    return {st.bar, SB_CTL, false};
}

void updateScrollBar(const ListPanelState& st) {
    showScrollModel(scrollBarOf(st), st.layout.scroll);
}

void applyStrip(ListPanelState& st) {
    const bool exportShown = !st.exportColumns.empty();
    const ListStrip strip = listStrip(st.layout, st.buttonShown, exportShown);
    placeWindow(st.headerButton, strip.headerButton);
    ShowWindow(st.headerButton, st.buttonShown ? SW_SHOW : SW_HIDE);
    placeWindow(st.exportButton, strip.exportButton);
    ShowWindow(st.exportButton, exportShown ? SW_SHOW : SW_HIDE);
    placeWindow(st.searchBox, strip.searchBox);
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
    applyStrip(st);
    updateScrollBar(st);
}

// The search box's inner margins, set again with each new font (a new font
// puts an edit control's margins back to the font's own).
void setSearchMargins(const ListPanelState& st) {
    const int margin = scaleMetric(6, st.layout.dpi);
    SendMessageW(st.searchBox, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                 MAKELPARAM(margin, margin));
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
    // Only the cards in view are drawn and measured, however long the list.
    ListVisibleRange range = listVisibleRange(st.layout);
    for (std::size_t i = range.first; i < range.last && i < st.shown.size(); ++i) {
        const ListRow& row = rowAt(st, i);
        ListCardGeometry g = listCardGeometry(st.layout, i);
        fillRect(dc, g.card, kColorField);
        RECT l1{g.line1.x, g.line1.y, g.line1.x + g.line1.width, g.line1.y + g.line1.height};
        RECT l2{g.line2.x, g.line2.y, g.line2.x + g.line2.width, g.line2.y + g.line2.height};
        const int count = st.badge ? st.badge(row) : 0;
        if (count > 0) {
            // The count sits at the right of the card; the lines end before it.
            const Rect b =
                drawUnreadBadge(dc, panel, count, l1.right, g.card.y + g.card.height / 2);
            l1.right = l2.right = std::max<LONG>(l1.left, b.x - windowScale(panel)(8));
        }
        SelectObject(dc, bodyFont(panel));
        SetTextColor(dc, colorOf(kColorText));
        DrawTextW(dc, row.line1.c_str(), static_cast<int>(row.line1.size()), &l1,
                  DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, smallFont(panel));
        SetTextColor(dc, colorOf(kColorTextMuted));
        DrawTextW(dc, row.line2.c_str(), static_cast<int>(row.line2.size()), &l2,
                  DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        // The selection shows while the list has the focus and the keyboard is in use.
        if (static_cast<int>(i) == st.selected && GetFocus() == panel && keyboardCuesShown(panel))
            drawFocusMark(dc, g.card, kColorField, windowScale(panel));
    }
    if (filtered(st) && st.shown.empty()) {
        // Where the first card would be: the filter found nothing.
        const ListCardGeometry g = listCardGeometry(st.layout, 0);
        RECT r{g.line1.x, g.line1.y, g.line1.x + g.line1.width, g.line1.y + g.line1.height};
        SelectObject(dc, bodyFont(panel));
        SetTextColor(dc, colorOf(kColorTextMuted));
        DrawTextW(dc, kNoMatchingRows, -1, &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    }
    RestoreDC(dc, saved);
    EndPaint(panel, &ps);
}

void scrolled(HWND panel, ListPanelState& st, bool changed) {
    if (!changed) return;
    updateScrollBar(st);
    InvalidateRect(panel, nullptr, FALSE);
}

void invalidateRow(HWND panel, const ListPanelState& st, int at) {
    if (at < 0) return;
    const Rect card = listCardGeometry(st.layout, static_cast<std::size_t>(at)).card;
    RECT r{card.x, card.y, card.x + card.width, card.y + card.height};
    InvalidateRect(panel, &r, FALSE);
}

// Moves the selection to place `at`, from the keyboard also into view (a
// press never scrolls the list under the pointer); a screen reader hears
// about it while the list has the focus.
void select(HWND panel, ListPanelState& st, int at, bool intoView = true) {
    if (at == st.selected) return;
    invalidateRow(panel, st, st.selected);
    st.selected = at;
    if (at >= 0 && intoView)
        scrolled(panel, st, listScrollToRow(st.layout, static_cast<std::size_t>(at)));
    invalidateRow(panel, st, at);
    if (GetFocus() == panel) {
        announceFocus(panel, at);
        announceSelection(panel, at);
    }
}

// With the focus and no selection yet, the first row in view is selected
// (where it is: the list does not move).
void selectOnFocus(HWND panel, ListPanelState& st) {
    if (st.selected >= 0 || st.shown.empty()) return;
    select(panel, st, static_cast<int>(listVisibleRange(st.layout).first), false);
}

void act(HWND panel, const ListPanelState& st, ListPress press) {
    const int row = rowOf(st, st.selected);
    if (row < 0) return;
    postPlain<MsgRowAction>(GetParent(panel), static_cast<WPARAM>(row), press);
}

// The rows to show changed (new rows, another filter): the selection
// follows its row, `before` (an index of the rows), or is cleared when that
// row is no longer shown; a screen reader with the focus in the list is told.
void showRows(HWND panel, ListPanelState& st, int before, bool hadSelection) {
    st.selected = placeOf(st, before);
    listSetRowCount(st.layout, st.shown.size());
    relayout(panel, st); // the bar may come or go
    InvalidateRect(panel, nullptr, FALSE);
    // The count a screen reader hears with the list's name.
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, panel, OBJID_CLIENT, CHILDID_SELF);
    if (GetFocus() != panel) return;
    if (hadSelection && st.selected < 0) {
        // Its record is gone: the focus is on the list itself, nothing selected.
        announceFocus(panel, -1);
        return;
    }
    selectOnFocus(panel, st);
    // The rows under the focus changed: a screen reader reads the selection again.
    announceFocus(panel, st.selected);
}

void applyFilter(HWND panel, ListPanelState& st) {
    std::string query = filterQuery(windowText(st.searchBox));
    if (query == st.query) return;
    const int before = rowOf(st, st.selected);
    st.query = std::move(query);
    st.shown = filterRows(st.filterIndex, st.query);
    // Another filter shows its rows from the top; the row chosen stays in view.
    scrollTo(st.layout.scroll, 0);
    showRows(panel, st, before, before >= 0);
    if (st.selected >= 0) listScrollToRow(st.layout, static_cast<std::size_t>(st.selected));
    updateScrollBar(st);
}

// From the search box on to the rows, the first one chosen when none is.
void enterRows(HWND panel, ListPanelState& st) {
    SetFocus(panel);
    if (st.selected < 0 && !st.shown.empty()) select(panel, st, 0);
}

void exportShown(HWND panel, const ListPanelState& st) {
    if (st.exportColumns.empty()) return;
    std::vector<const std::vector<std::string>*> records;
    records.reserve(st.shown.size());
    for (std::size_t row : st.shown)
        records.push_back(&st.rows[row].cells);
    // The file is made now: the rows may change (or go) while the dialog is open.
    const std::string document = csvDocument(st.exportColumns, records);
    HWND title = GetDlgItem(GetParent(panel), kMainTitleLabel);
    saveListExport(GetAncestor(panel, GA_ROOT), title ? windowText(title) : std::wstring(),
                   document);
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
           listSelectionAfter(st.selected, st.shown.size(), move, listRowsPerPage(st.layout)));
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
        postPlain<MsgRowAction>(frame, static_cast<WPARAM>(rowOf(st, hit.row)),
                                right ? kListRightPress : kListLeftPress);
}

constexpr wchar_t kSearchCue[] = L"搜索";

// The cue text drawn into the empty box, as EM_SETCUEBANNER draws it where
// the edit control has it (the version 6 common controls the program's
// manifest asks for; an older edit control has none).
void drawCue(HWND box) {
    RECT r{};
    SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    HDC dc = GetDC(box);
    if (!dc) return;
    HGDIOBJ font = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colorOf(kColorTextMuted));
    DrawTextW(dc, kSearchCue, -1, &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, font);
    ReleaseDC(box, dc);
}

// The search box: Escape empties it, Down and Enter go on to the rows.
LRESULT CALLBACK searchProc(HWND box, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    HWND panel = GetParent(box);
    ListPanelState* st = stateOf(panel);
    switch (msg) {
    case WM_PAINT: {
        const LRESULT painted = DefSubclassProc(box, msg, wp, lp);
        if (st && st->drawsCue && GetWindowTextLengthW(box) == 0) drawCue(box);
        return painted;
    }
    case WM_KEYDOWN:
        if (!st) break;
        if (wp == VK_ESCAPE) {
            if (GetWindowTextLengthW(box) > 0) SetWindowTextW(box, L"");
            return 0;
        }
        if (wp == VK_DOWN || wp == VK_RETURN) {
            enterRows(panel, *st);
            return 0;
        }
        break;
    case WM_CHAR:
        // Their keys were taken on the way down; the box would only beep.
        if (wp == 0x1B || wp == L'\r' || wp == L'\n') return 0;
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(box, searchProc, kSearchSubclassId);
        break;
    default:
        break;
    }
    return DefSubclassProc(box, msg, wp, lp);
}

HWND makeButton(HWND panel, const wchar_t* text, int id, HINSTANCE instance) {
    HWND button =
        CreateWindowW(L"BUTTON", text, WS_CHILD | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 0, 0, panel,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(bodyFont(panel)), FALSE);
    return button;
}

void createChildren(HWND panel, ListPanelState& st, HINSTANCE instance) {
    st.headerButton = makeButton(panel, L"", kListHeaderButtonId, instance);
    st.exportButton = makeButton(panel, L"导出", kListExportButtonId, instance);
    st.searchBox = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0,
        0, 0, panel, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListSearchEditId)), instance,
        nullptr);
    SendMessageW(st.searchBox, WM_SETFONT, reinterpret_cast<WPARAM>(bodyFont(panel)), FALSE);
    st.drawsCue =
        !SendMessageW(st.searchBox, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(kSearchCue));
    SetWindowSubclass(st.searchBox, searchProc, kSearchSubclassId, 0);
}

void ListPanelState::onCreate() {
    createChildren(window, *this, GetModuleHandleW(nullptr));
    bar = createScrollBar(window, kListScrollBarId);
    relayout(window, *this);
    setSearchMargins(*this);
}

void ListPanelState::onScaleChanged() {
    // The fonts of the buttons and the search box are the new ones already.
    relayout(window, *this);
    setSearchMargins(*this);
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
        // Tab reaches the rows after the header strip's controls above them.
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
    case WM_CTLCOLOREDIT: {
        if (reinterpret_cast<HWND>(lp) != st->searchBox) return false;
        HDC dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, colorOf(kColorText));
        SetBkColor(dc, colorOf(kColorField));
        result = reinterpret_cast<LRESULT>(st->fieldBrush.get());
        return true;
    }
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        if (item->CtlID == kListHeaderButtonId) {
            paintOwnerButton(*item, kColorAccent);
            result = TRUE;
            return true;
        }
        if (item->CtlID == kListExportButtonId) {
            paintOwnerButton(*item, kColorField);
            result = TRUE;
            return true;
        }
        return false;
    }
    case WM_COMMAND:
        if (LOWORD(wp) == kListHeaderButtonId && HIWORD(wp) == BN_CLICKED) {
            // Pressed from the keyboard, a menu it opens goes under the button.
            const bool keyboard = GetFocus() == st->headerButton && keyboardCuesShown(panel);
            postPlain<MsgRowAction>(GetParent(panel), static_cast<WPARAM>(-1),
                                    keyboard ? kListMenuKey : kListLeftPress);
            return true;
        }
        if (LOWORD(wp) == kListExportButtonId && HIWORD(wp) == BN_CLICKED) {
            exportShown(panel, *st);
            return true;
        }
        if (LOWORD(wp) == kListSearchEditId && HIWORD(wp) == EN_CHANGE) {
            if (st->drawsCue) InvalidateRect(st->searchBox, nullptr, TRUE); // the cue comes or goes
            applyFilter(panel, *st);
            return true;
        }
        return false;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        press(panel, *st, GET_X_LPARAM(lp), GET_Y_LPARAM(lp), msg == WM_RBUTTONDOWN);
        return true;
    case WM_SETCURSOR:
        // A hand over the cards and buttons; the search box keeps its own.
        if (LOWORD(lp) != HTCLIENT || reinterpret_cast<HWND>(wp) == st->searchBox) return false;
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
    st->buttonShown = shown;
    SetWindowTextW(st->headerButton, text.c_str());
    applyStrip(*st);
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
    if (st->selected >= 0 && st->selected < static_cast<int>(st->shown.size()))
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, panel, OBJID_CLIENT,
                       accessibleChildId(st->selected));
}

void setListRows(HWND panel, std::vector<ListRow> rows) {
    ListPanelState* st = stateOf(panel);
    if (!st) return;
    // The selection follows its record (a reload may list it elsewhere, or
    // no longer): Enter and the menu key must never act on another one.
    const int selectedRow = rowOf(*st, st->selected);
    const int before = rowFollowing(st->rows, selectedRow, rows);
    st->rows = std::move(rows);
    // The rows' folded text is made once here; each keystroke in the search
    // box then only looks through it.
    st->filterIndex = buildFilterIndex(st->rows);
    st->shown = filterRows(st->filterIndex, st->query);
    showRows(panel, *st, before, selectedRow >= 0);
}

void setListExport(HWND panel, std::vector<std::string> columns) {
    ListPanelState* st = stateOf(panel);
    if (!st) return;
    st->exportColumns = std::move(columns);
    applyStrip(*st);
    InvalidateRect(panel, nullptr, FALSE);
}

void clearListFilter(HWND panel) {
    ListPanelState* st = stateOf(panel);
    if (!st) return;
    // Emptying the box filters again through its change notice.
    if (GetWindowTextLengthW(st->searchBox) > 0) SetWindowTextW(st->searchBox, L"");
    applyFilter(panel, *st);
}

bool focusListSearch(HWND panel) {
    ListPanelState* st = stateOf(panel);
    if (!st || !IsWindowVisible(panel)) return false;
    SetFocus(st->searchBox);
    SendMessageW(st->searchBox, EM_SETSEL, 0, -1);
    return true;
}

// The pointer is only lent: it ends with the panel, and the next setListRows replaces what it
// shows. Null when the panel has no state.
const std::vector<ListRow>* listPanelRows(HWND panel) {
    ListPanelState* st = stateOf(panel);
    return st ? &st->rows : nullptr;
}

const std::vector<std::size_t>* listPanelShown(HWND panel) {
    ListPanelState* st = stateOf(panel);
    return st ? &st->shown : nullptr;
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
    return st ? rowOf(*st, st->selected) : -1;
}

bool listPanelMenuPoint(HWND panel, int row, POINT& screen) {
    ListPanelState* st = stateOf(panel);
    if (st && row == -1 && st->buttonShown) {
        const Rect b = listHeaderButton(st->layout.dpi);
        screen = POINT{b.x, b.y + b.height};
        ClientToScreen(panel, &screen);
        return true;
    }
    const int at = st ? placeOf(*st, row) : -1;
    if (at < 0) return false;
    const ListCardGeometry g = listCardGeometry(st->layout, static_cast<std::size_t>(at));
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
    if (name.empty()) name = L"列表";
    return filteredListName(name, filtered(st_), st_.shown.size(), st_.rows.size());
}

int ListAccess::itemCount() const {
    return static_cast<int>(st_.shown.size());
}

std::wstring ListAccess::itemName(int index) const {
    const ListRow& row = rowAt(st_, static_cast<std::size_t>(index));
    const int count = st_.badge ? st_.badge(row) : 0;
    return accessibleName({row.line1, row.line2, unreadSpokenText(count)});
}

// A card scrolled out of view gets a rectangle above or below the client area, and the result is
// still true.
bool ListAccess::itemRect(int index, RECT& client) const {
    const Rect card = listCardGeometry(st_.layout, static_cast<std::size_t>(index)).card;
    client = RECT{card.x, card.y, card.x + card.width, card.y + card.height};
    return true;
}

int ListAccess::selectedItem() const {
    return st_.selected < static_cast<int>(st_.shown.size()) ? st_.selected : -1;
}

void ListAccess::selectItem(int index) {
    // Scrolls the row into view as the keyboard does, since no pointer is resting on the list.
    select(st_.window, st_, index);
}

bool ListAccess::doItemAction(int index) {
    // Must come before act, which posts the action for the selected row and takes no index.
    select(st_.window, st_, index);
    act(st_.window, st_, kListLeftPress);
    return true;
}

} // namespace

} // namespace zel
