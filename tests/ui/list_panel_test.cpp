// The list panel window: presses, the header button and scrolling, driven
// through its messages inside a stand-in frame.
#include "ui/lists/list_panel_win.h"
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
    auto barShown = [&] { return (GetWindowLongW(panel, GWL_STYLE) & WS_VSCROLL) != 0; };
    setListRows(panel, rows(2));
    EXPECT_FALSE(barShown());

    setListRows(panel, rows(20));
    ASSERT_TRUE(barShown());
    RECT rc;
    GetClientRect(panel, &rc);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(panel, SB_VERT, &si));
    EXPECT_EQ(si.nMax, 20 * 64 - 1);
    EXPECT_EQ(static_cast<int>(si.nPage), rc.bottom - 48);
    SendMessageW(panel, WM_VSCROLL, SB_BOTTOM, 0);
    const int last = listPanelScrollOffset(panel);
    EXPECT_EQ(last, 20 * 64 - (rc.bottom - 48));
    GetScrollInfo(panel, SB_VERT, &si);
    EXPECT_EQ(si.nPos, last);
    EXPECT_EQ(si.nMax - static_cast<int>(si.nPage) + 1, last);

    setListRows(panel, rows(1));
    EXPECT_FALSE(barShown());
    EXPECT_EQ(listPanelScrollOffset(panel), 0);
}

TEST_F(ListPanelTest, NewRowsReplaceTheOldOnes) {
    setListRows(panel, rows(5));
    setListRows(panel, rows(2));
    ASSERT_EQ(listPanelRows(panel)->size(), 2u);
    EXPECT_TRUE(pressAt(WM_LBUTTONDOWN, 50, 48 + 64 * 3).empty());
}

} // namespace
