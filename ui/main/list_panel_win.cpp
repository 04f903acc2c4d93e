/*
 * Shows a scrolling column of two-line cards with an optional button above them, and reports
 * presses to the parent window instead of acting on them. Each panel window owns a heap state that
 * WM_CREATE attaches to its user data and WM_NCDESTROY deletes; the exported functions find it
 * there and do nothing, or return an empty answer, when it is absent. The window size and row
 * count are fed into the layout, which painting, hit testing and scrolling then read, so a change
 * goes to the layout first and to the scroll bar and repaint afterwards.
 */
#include "ui/main/list_panel_win.h"

#include "ui/main/list_layout.h"
#include "ui/post_win.h"
#include "ui/scroll_bar_win.h"
#include "ui/window_win.h"

#include <windowsx.h>

namespace zel {

namespace {

constexpr wchar_t kClassName[] = L"ZelListPanel";

// The layout keeps its own row count, so `rows` and `layout` must change together, as setListRows
// does.
struct ListPanelState {
    std::vector<ListRow> rows;
    HWND headerButton = nullptr;
    bool buttonShown = false;
    std::wstring buttonText;
    ListLayout layout;
};

// Null until WM_CREATE has stored the state and again after WM_NCDESTROY, so callers must test the
// result.
ListPanelState* stateOf(HWND panel) {
    return reinterpret_cast<ListPanelState*>(GetWindowLongPtrW(panel, GWLP_USERDATA));
}

// The panel's own bar, shown only while the cards run past the bottom.
ScrollBarHost scrollBarOf(HWND panel) {
    return {panel, SB_VERT, false};
}

void updateScrollBar(HWND panel, const ListPanelState& st) {
    showScrollModel(scrollBarOf(panel), st.layout.scroll);
}

// Pushes position, text and visibility from the state in one go, so a relayout cannot lose what
// setListButton last asked for.
void applyButton(ListPanelState& st) {
    Rect r = listHeaderButton(st.layout.dpi);
    placeWindow(st.headerButton, r);
    SetWindowTextW(st.headerButton, st.buttonText.c_str());
    ShowWindow(st.headerButton, st.buttonShown ? SW_SHOW : SW_HIDE);
}

void relayout(HWND panel, ListPanelState& st) {
    RECT rc;
    GetClientRect(panel, &rc);
    listSetView(st.layout, rc.right, rc.bottom, systemDpi());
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
    IntersectClipRect(dc, 0, kListFirstCardTop, rc.right, rc.bottom);
    SetBkMode(dc, TRANSPARENT);
    ListVisibleRange range = listVisibleRange(st.layout);
    // The second bound keeps the index inside `rows` even if the layout's count were ahead of it.
    for (std::size_t i = range.first; i < range.last && i < st.rows.size(); ++i) {
        ListCardGeometry g = listCardGeometry(st.layout, i);
        fillRect(dc, g.card, kColorField);
        // DrawTextW wants edges, not sizes: a line at x 16 with width 200 gets right edge 216.
        RECT l1{g.line1.x, g.line1.y, g.line1.x + g.line1.width, g.line1.y + g.line1.height};
        RECT l2{g.line2.x, g.line2.y, g.line2.x + g.line2.width, g.line2.y + g.line2.height};
        SelectObject(dc, bodyFont());
        SetTextColor(dc, colorOf(kColorText));
        DrawTextW(dc, st.rows[i].line1.c_str(), static_cast<int>(st.rows[i].line1.size()), &l1,
                  DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, smallFont());
        SetTextColor(dc, colorOf(kColorTextMuted));
        DrawTextW(dc, st.rows[i].line2.c_str(), static_cast<int>(st.rows[i].line2.size()), &l2,
                  DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    RestoreDC(dc, saved);
    EndPaint(panel, &ps);
}

void press(HWND panel, ListPanelState& st, int x, int y, bool right) {
    ListHit hit = listHitTest(st.layout, x, y, st.buttonShown, right);
    HWND frame = GetParent(panel);
    // Row -1 stands for the header button; the frame casts it back through INT_PTR, so it arrives
    // as -1 again. A right press on row 3 posts 3 and 1, a left press 3 and 0.
    if (hit.kind == ListHitKind::Header)
        postPlain<MsgRowAction>(frame, static_cast<WPARAM>(-1), 0);
    else if (hit.kind == ListHitKind::Row)
        postPlain<MsgRowAction>(frame, static_cast<WPARAM>(hit.row), right ? 1 : 0);
}

void scrolled(HWND panel, ListPanelState& st, bool changed) {
    if (!changed) return;
    updateScrollBar(panel, st);
    InvalidateRect(panel, nullptr, FALSE);
}

LRESULT CALLBACK panelProc(HWND panel, UINT msg, WPARAM wp, LPARAM lp) {
    ListPanelState* st = stateOf(panel);
    switch (msg) {
    case WM_CREATE: {
        auto* s = new ListPanelState();
        // Attached before the button is created, so messages the panel receives during that call
        // already find the state. The relayout comes last because it positions the button.
        SetWindowLongPtrW(panel, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
        s->headerButton =
            CreateWindowW(L"BUTTON", L"", WS_CHILD | BS_OWNERDRAW, 0, 0, 0, 0, panel,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListHeaderButtonId)),
                          reinterpret_cast<CREATESTRUCTW*>(lp)->hInstance, nullptr);
        SendMessageW(s->headerButton, WM_SETFONT, reinterpret_cast<WPARAM>(bodyFont()), FALSE);
        relayout(panel, *s);
        return 0;
    }
    case WM_SIZE:
        if (st) {
            relayout(panel, *st);
            InvalidateRect(panel, nullptr, FALSE);
        }
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased; paint fills the whole client area itself, which avoids
        // flicker.
        return 1;
    case WM_PAINT:
        if (st) {
            paint(panel, *st);
            return 0;
        }
        break;
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        if (item->CtlID == kListHeaderButtonId) {
            paintOwnerButton(*item, kColorAccent, bodyFont());
            return TRUE;
        }
        break;
    }
    case WM_COMMAND:
        if (LOWORD(wp) == kListHeaderButtonId && HIWORD(wp) == BN_CLICKED) {
            // The button is a child window that takes its own clicks, so they come here and not
            // through press; the posted message is the same.
            postPlain<MsgRowAction>(GetParent(panel), static_cast<WPARAM>(-1), 0);
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (st) press(panel, *st, GET_X_LPARAM(lp), GET_Y_LPARAM(lp), msg == WM_RBUTTONDOWN);
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_MOUSEWHEEL:
        if (st) scrolled(panel, *st, applyWheelMessage(st->layout.scroll, wp));
        return 0;
    case WM_VSCROLL:
        if (st)
            scrolled(panel, *st, applyScrollBarMessage(scrollBarOf(panel), st->layout.scroll, wp));
        return 0;
    case WM_NCDESTROY:
        // WM_NCDESTROY is the last message a window gets, so nothing can need the state after
        // this.
        delete st;
        SetWindowLongPtrW(panel, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(panel, msg, wp, lp);
}

} // namespace

HWND createListPanel(HWND frame) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    registerWindowClass(kClassName, panelProc);
    RECT rc;
    GetClientRect(frame, &rc);
    // WS_CLIPCHILDREN keeps the panel's background fill from painting over the header button.
    return CreateWindowW(kClassName, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_CLIPCHILDREN, 0,
                         0, rc.right, rc.bottom, frame, nullptr, instance, nullptr);
}

void setListButton(HWND panel, const std::wstring& text, bool shown) {
    ListPanelState* st = stateOf(panel);
    if (!st) return;
    st->buttonText = text;
    st->buttonShown = shown;
    applyButton(*st);
    InvalidateRect(panel, nullptr, FALSE);
}

void setListRows(HWND panel, std::vector<ListRow> rows) {
    ListPanelState* st = stateOf(panel);
    if (!st) return;
    st->rows = std::move(rows);
    // The scroll bar is drawn from the layout, so the new count has to be set before it is
    // updated.
    listSetRowCount(st->layout, st->rows.size());
    updateScrollBar(panel, *st);
    InvalidateRect(panel, nullptr, FALSE);
}

// The pointer leads into the panel's own state: it dies with the panel, and the next setListRows
// changes what it shows.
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

} // namespace zel
