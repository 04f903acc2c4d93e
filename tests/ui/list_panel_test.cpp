// The list panel window: presses, the header button and scrolling, driven
// through its messages inside a stand-in frame.
#include "ui/lists/list_panel_win.h"
#include "ui/scroll_model.h"
#include "ui/row_action_host_win.h"
#include "ui/messages.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

using namespace zel;
using namespace zeltest;

namespace {

std::vector<ListRow> rows(int n) {
    std::vector<ListRow> out;
    for (int i = 0; i < n; ++i)
        out.push_back({"k" + std::to_string(i), L"行 " + std::to_wstring(i), L"second", ""});
    return out;
}

LPARAM at(int x, int y) {
    return MAKELPARAM(x, y);
}

class ListPanelTest : public ::testing::Test {
  protected:
    RowActionHost host;
    HWND panel = nullptr;
    void SetUp() override {
        panel = createListPanel(host.hwnd);
        ASSERT_NE(panel, nullptr);
        MoveWindow(panel, 0, 0, 400, 300, TRUE);
        host.pump();
    }
    std::vector<HostedPress> pressAt(UINT msg, int x, int y) {
        host.presses.clear();
        SendMessageW(panel, msg, 0, at(x, y));
        host.pump();
        return host.presses;
    }
};

TEST_F(ListPanelTest, PressesMapToRowsAndTheHeader) {
    setListRows(panel, rows(3));
    // Above the first card, no header button: nothing.
    EXPECT_TRUE(pressAt(WM_LBUTTONDOWN, 50, 20).empty());
    // Left and right presses on cards; the gap below a card belongs to it.
    auto p = pressAt(WM_LBUTTONDOWN, 50, 48 + 64 + 5);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].row, 1);
    EXPECT_EQ(p[0].press, 0);
    p = pressAt(WM_RBUTTONDOWN, 50, 48 + 64 * 2 + 60);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].row, 2);
    EXPECT_EQ(p[0].press, 1);
    // Past the last row: nothing.
    EXPECT_TRUE(pressAt(WM_LBUTTONDOWN, 50, 48 + 64 * 3 + 5).empty());

    setListButton(panel, L"新建房间", true);
    EXPECT_TRUE(listPanelButtonShown(panel));
    p = pressAt(WM_LBUTTONDOWN, 300, 20); // the strip beside the button
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].row, -1);
    EXPECT_TRUE(pressAt(WM_RBUTTONDOWN, 300, 20).empty()); // right press there: nothing

    HWND button = GetDlgItem(panel, kListHeaderButtonId);
    ASSERT_NE(button, nullptr);
    wchar_t text[32];
    GetWindowTextW(button, text, 32);
    EXPECT_STREQ(text, L"新建房间");
    EXPECT_TRUE(IsWindowVisible(button));
    host.presses.clear();
    SendMessageW(button, BM_CLICK, 0, 0);
    host.pump();
    ASSERT_EQ(host.presses.size(), 1u);
    EXPECT_EQ(host.presses[0].row, -1);

    setListButton(panel, L"", false);
    EXPECT_FALSE(IsWindowVisible(button));
}

TEST_F(ListPanelTest, LongListsScrollSoEveryRowIsReachable) {
    setListRows(panel, rows(20));
    RECT rc;
    GetClientRect(panel, &rc);
    // Unscrolled, the bottom of the panel shows an early row, not the last.
    auto p = pressAt(WM_LBUTTONDOWN, 50, rc.bottom - 20);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_LT(p[0].row, 5);
    for (int i = 0; i < 40; ++i)
        SendMessageW(panel, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    int offset = listPanelScrollOffset(panel);
    EXPECT_GT(offset, 0);
    // The last row now sits inside the panel and answers a press.
    p = pressAt(WM_LBUTTONDOWN, 50, rc.bottom - 20);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].row, 19);
    // Back to the top with the scroll bar.
    SendMessageW(panel, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(listPanelScrollOffset(panel), 0);
    p = pressAt(WM_LBUTTONDOWN, 50, 50);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].row, 0);
}

// The bar shows only while the cards run past the bottom, and its thumb
// reaches exactly the last offset.
TEST_F(ListPanelTest, TheScrollBarShowsOnlyWhenTheCardsRunPastTheBottom) {
    HWND bar = GetDlgItem(panel, zel::kListScrollBarId);
    ASSERT_NE(bar, nullptr);
    auto barShown = [&] { return IsWindowVisible(bar) != FALSE; };
    setListRows(panel, rows(2));
    EXPECT_FALSE(barShown());

    setListRows(panel, rows(20));
    ASSERT_TRUE(barShown());
    RECT rc;
    GetClientRect(panel, &rc);
    // The bar stands beside the cards, below the header strip.
    RECT barRect;
    GetWindowRect(bar, &barRect);
    MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&barRect), 2);
    EXPECT_EQ(barRect.right, rc.right);
    EXPECT_EQ(barRect.top, 48);
    EXPECT_EQ(barRect.bottom, rc.bottom);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &si));
    EXPECT_EQ(si.nMax, 20 * 64 - 1);
    EXPECT_EQ(static_cast<int>(si.nPage), rc.bottom - 48);
    SendMessageW(panel, WM_VSCROLL, SB_BOTTOM, 0);
    const int last = listPanelScrollOffset(panel);
    EXPECT_EQ(last, 20 * 64 - (rc.bottom - 48));
    GetScrollInfo(bar, SB_CTL, &si);
    EXPECT_EQ(si.nPos, last);
    EXPECT_EQ(si.nMax - static_cast<int>(si.nPage) + 1, last);

    setListRows(panel, rows(1));
    EXPECT_FALSE(barShown());
    EXPECT_EQ(listPanelScrollOffset(panel), 0);
}

// The colour the bar draws at (x, y) of its client area.
COLORREF barPixel(HWND bar, int x, int y) {
    RECT rc;
    GetClientRect(bar, &rc);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, rc.right, rc.bottom);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(bar, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    const COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return c;
}

// The console's own bar: a thin thumb, wider under the pointer; a press
// beside the thumb pages, the thumb drags; small wheel turns add up.
TEST_F(ListPanelTest, TheConsolesBarPagesDragsAndWidensUnderThePointer) {
    setListRows(panel, rows(40));
    HWND bar = GetDlgItem(panel, kListScrollBarId);
    ASSERT_TRUE(IsWindowVisible(bar));
    RECT rc;
    GetClientRect(bar, &rc);
    const int track = rc.bottom, middle = rc.right / 2;
    auto model = [&] {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_ALL;
        GetScrollInfo(bar, SB_CTL, &si);
        ScrollModel m;
        scrollSetExtent(m, si.nMax + 1, static_cast<int>(si.nPage), 64);
        scrollTo(m, si.nPos);
        return m;
    };
    const COLORREF thumb = RGB(70, 70, 70), trackColour = RGB(30, 30, 30);
    const ScrollThumb t = scrollThumb(model(), track, 24);
    ASSERT_GT(t.length, 0);
    EXPECT_EQ(barPixel(bar, middle, t.top + t.length / 2), thumb);
    EXPECT_EQ(barPixel(bar, middle, t.top + t.length + 5), trackColour);
    EXPECT_EQ(barPixel(bar, middle + 4, t.top + t.length / 2), trackColour); // thin: 6 wide
    SendMessageW(bar, WM_MOUSEMOVE, 0, at(middle, track - 2));
    EXPECT_EQ(barPixel(bar, middle + 4, t.top + t.length / 2), thumb); // under the pointer: 10
    SendMessageW(bar, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(barPixel(bar, middle + 4, t.top + t.length / 2), trackColour);

    // A press below the thumb: a page down (the page less one card).
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, at(middle, track - 2));
    SendMessageW(bar, WM_LBUTTONUP, 0, at(middle, track - 2));
    const int page = model().page;
    EXPECT_EQ(listPanelScrollOffset(panel), page - 64);
    // The thumb taken at its middle and dragged 100 down.
    const ScrollThumb before = scrollThumb(model(), track, 24);
    const int grab = before.top + before.length / 2;
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, at(middle, grab));
    SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, at(middle, grab + 100));
    const int dragged = scrollOffsetForThumb(model(), track, 24, before.top + 100);
    EXPECT_EQ(listPanelScrollOffset(panel), dragged);
    EXPECT_EQ(barPixel(bar, middle + 4, before.top + 100 + before.length / 2), thumb);
    SendMessageW(bar, WM_LBUTTONUP, 0, at(middle, grab + 100));
    EXPECT_EQ(listPanelScrollOffset(panel), dragged);
    EXPECT_EQ(scrollThumb(model(), track, 24).top, before.top + 100);

    // Ten wheel turns of a tenth of a notch each move as far as one notch:
    // three cards.
    SendMessageW(panel, WM_VSCROLL, SB_TOP, 0);
    for (int i = 0; i < 10; ++i)
        SendMessageW(panel, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA / 10)), 0);
    EXPECT_EQ(listPanelScrollOffset(panel), 3 * 64);
}

TEST_F(ListPanelTest, NewRowsReplaceTheOldOnes) {
    setListRows(panel, rows(5));
    setListRows(panel, rows(2));
    ASSERT_EQ(listPanelRows(panel)->size(), 2u);
    EXPECT_TRUE(pressAt(WM_LBUTTONDOWN, 50, 48 + 64 * 3).empty());
}

} // namespace
