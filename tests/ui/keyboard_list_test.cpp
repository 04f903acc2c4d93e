// The list panel from the keyboard and for screen readers, driven inside a
// stand-in frame of this thread: the selection keys, Enter, the menu key and
// Delete, the focus mark that shows only once the keyboard is in use, and
// the accessible object with the rows as its items.
#include "keyboard_driver_win.h"
#include "support/ui_driver_win.h"

#include "ui/keyboard_win.h"
#include "ui/lists/list_panel_win.h"
#include "ui/row_action_host_win.h"
#include "ui/messages.h"
#include "ui/palette.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

using namespace zel;
using namespace zeltest;

namespace {

// The host as a popup, with its keyboard cues kept as the main window keeps them.
struct KeyHostFrame : RowActionHost {
    KeyHostFrame() : RowActionHost(WS_POPUP | WS_VISIBLE, 40, 40) { initKeyboardCues(hwnd, false); }
    ~KeyHostFrame() { forgetKeyboardState(hwnd); }
};

std::vector<ListRow> rows(int n) {
    std::vector<ListRow> out;
    for (int i = 0; i < n; ++i)
        out.push_back(
            {"k" + std::to_string(i), L"行 " + std::to_wstring(i), i % 2 ? L"第二行" : L"", ""});
    return out;
}

constexpr int kWait = kMustHappenMs;

class KeyboardListTest : public ::testing::Test {
  protected:
    TestApartment com;
    KeyHostFrame host;
    HWND panel = nullptr;
    void SetUp() override {
        panel = createListPanel(host.hwnd);
        ASSERT_NE(panel, nullptr);
        MoveWindow(panel, 0, 0, 400, 300, TRUE); // 252 pixels of cards: 4 whole ones
        host.pump();
    }
    std::vector<HostedPress> key(WPARAM vk) {
        host.presses.clear();
        SendMessageW(panel, WM_KEYDOWN, vk, 0);
        host.pump();
        return host.presses;
    }
    // Row `row`'s card in the panel at its scroll position.
    RECT card(int row) {
        const int top = 48 + 64 * row - listPanelScrollOffset(panel);
        RECT rc;
        GetClientRect(panel, &rc);
        return RECT{10, top, rc.right - 10, top + 56};
    }
    std::vector<COLORREF> picture() {
        RedrawWindow(panel, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        host.pump();
        RECT rc;
        GetClientRect(panel, &rc);
        return clientPixels(panel, rc);
    }
};

TEST_F(KeyboardListTest, KeysMoveAKeptVisibleSelectionAndActOnIt) {
    setListRows(panel, rows(20));
    SetFocus(panel);
    host.pump();
    // With the focus, the first row in view is selected.
    EXPECT_EQ(listPanelSelection(panel), 0);
    EXPECT_TRUE(key(VK_DOWN).empty());
    EXPECT_EQ(listPanelSelection(panel), 1);
    key(VK_NEXT); // a page: the four whole cards in view
    EXPECT_EQ(listPanelSelection(panel), 5);
    // The selection scrolled into view, its card whole below the header strip.
    RECT r = card(5);
    EXPECT_GE(r.top, 48);
    EXPECT_LE(r.bottom, 300);
    EXPECT_GT(listPanelScrollOffset(panel), 0);
    key(VK_END);
    EXPECT_EQ(listPanelSelection(panel), 19);
    EXPECT_LE(card(19).bottom, 300);
    key(VK_HOME);
    EXPECT_EQ(listPanelSelection(panel), 0);
    EXPECT_EQ(listPanelScrollOffset(panel), 0);
    key(VK_UP);
    EXPECT_EQ(listPanelSelection(panel), 0);

    // Enter is a left press, the menu key a right press from the keyboard,
    // Delete the delete command, all on the selected row.
    key(VK_DOWN);
    key(VK_DOWN);
    std::vector<HostedPress> p = key(VK_RETURN);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].row, 2);
    EXPECT_EQ(p[0].press, kListLeftPress);
    p = key(VK_APPS);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].row, 2);
    EXPECT_EQ(p[0].press, kListMenuKey);
    p = key(VK_DELETE);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].press, kListDeleteKey);

    // The menu opens at the row: under its first line.
    POINT at{};
    ASSERT_TRUE(listPanelMenuPoint(panel, 2, at));
    POINT cardTop{card(2).left, card(2).top};
    ClientToScreen(panel, &cardTop);
    EXPECT_GT(at.y, cardTop.y);
    EXPECT_LT(at.y, cardTop.y + 56);
    EXPECT_FALSE(listPanelMenuPoint(panel, 20, at));

    // A reload: the selection follows its record to where it is listed now,
    // and Enter acts on that record.
    std::vector<ListRow> shifted = rows(20);
    shifted.insert(shifted.begin(), ListRow{"new", L"新", L"", ""});
    setListRows(panel, shifted);
    EXPECT_EQ(listPanelSelection(panel), 3);
    p = key(VK_RETURN);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].row, 3);
    // A record no longer listed leaves nothing selected, not the row now in its place.
    key(VK_END);
    setListRows(panel, rows(5));
    EXPECT_EQ(listPanelSelection(panel), -1);
    EXPECT_TRUE(key(VK_RETURN).empty()); // nothing selected: nothing pressed
    EXPECT_TRUE(key(VK_APPS).empty());
    key(VK_DOWN); // the keyboard starts again at the first row
    EXPECT_EQ(listPanelSelection(panel), 0);
    setListRows(panel, {});
    EXPECT_EQ(listPanelSelection(panel), -1);
}

// A press selects the row it lands on, without scrolling the list under the pointer.
TEST_F(KeyboardListTest, APressSelectsItsRowWhereItIs) {
    setListRows(panel, rows(20));
    SendMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 48 + 64 * 3 + 20));
    host.pump();
    EXPECT_EQ(GetFocus(), panel);
    EXPECT_EQ(listPanelSelection(panel), 3); // partly below the edge, and left there
    EXPECT_EQ(listPanelScrollOffset(panel), 0);
    ASSERT_EQ(host.presses.size(), 1u);
    EXPECT_EQ(host.presses[0].press, kListLeftPress);
    key(VK_DOWN); // the keyboard goes on from there, into view
    EXPECT_EQ(listPanelSelection(panel), 4);
    EXPECT_LE(card(4).bottom, 300);
}

// The selection's mark shows only while the keyboard is in use: a list used
// with the mouse looks exactly as it did.
TEST_F(KeyboardListTest, TheFocusMarkShowsOnlyOnceTheKeyboardIsInUse) {
    setListRows(panel, rows(4));
    const std::vector<COLORREF> before = picture();
    SetFocus(panel);
    SendMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 48 + 64 + 20));
    host.pump();
    ASSERT_EQ(listPanelSelection(panel), 1);
    EXPECT_EQ(picture(), before);

    const COLORREF accent = RGB(kColorAccent.r, kColorAccent.g, kColorAccent.b);
    const COLORREF field = RGB(kColorField.r, kColorField.g, kColorField.b);
    RECT r = card(1);
    EXPECT_EQ(clientPixel(panel, r.left + 20, r.top), field);
    showKeyboardCues(host.hwnd);
    host.pump();
    picture();
    EXPECT_EQ(clientPixel(panel, r.left + 20, r.top), accent);
    EXPECT_EQ(clientPixel(panel, r.left, r.top + 20), accent);
    EXPECT_EQ(clientPixel(panel, r.right - 20, r.top + 28), field); // inside stays as it was
    // The other cards carry no mark; neither does the list without the focus.
    EXPECT_EQ(clientPixel(panel, card(0).left + 20, card(0).top), field);
    SetFocus(host.hwnd);
    picture();
    EXPECT_EQ(clientPixel(panel, r.left + 20, r.top), field);
}

// The header button's access letter, "新建房间(N)", and its focus mark show
// only once the keyboard is in use; until then it is drawn exactly as before.
TEST_F(KeyboardListTest, AccessLettersShowOnlyOnceTheKeyboardIsInUse) {
    setListButton(panel, L"新建房间", true);
    HWND button = GetDlgItem(panel, kListHeaderButtonId);
    ASSERT_NE(button, nullptr);
    RECT rc;
    GetClientRect(button, &rc);
    auto shot = [&] {
        RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        host.pump();
        return clientPixels(button, rc);
    };
    const std::vector<COLORREF> plain = shot();
    SetFocus(button);
    host.pump();
    EXPECT_EQ(shot(), plain); // focused, but the keyboard is not in use
    EXPECT_EQ(GetFocus(), button);

    // Alt pressed in the window (as the main window's loop sees it) shows the cues.
    MSG alt{host.hwnd, WM_SYSKEYDOWN, VK_MENU, 1 << 29, 0, {}};
    EXPECT_TRUE(isKeyboardNavigation(alt));
    showKeyboardCues(host.hwnd);
    const std::vector<COLORREF> cued = shot();
    EXPECT_NE(cued, plain);
    // More ink inside the mark: the letter in brackets after the label.
    const COLORREF text = RGB(kColorText.r, kColorText.g, kColorText.b);
    const COLORREF accent = RGB(kColorAccent.r, kColorAccent.g, kColorAccent.b);
    auto ink = [&](const std::vector<COLORREF>& px) {
        int n = 0;
        for (LONG y = 4; y < rc.bottom - 4; ++y)
            for (LONG x = 4; x < rc.right - 4; ++x)
                if (px[static_cast<std::size_t>(y * rc.right + x)] != accent) ++n;
        return n;
    };
    EXPECT_GT(ink(cued), ink(plain) + 20);
    // The mark: the frame's top row is the text colour over the accent fill.
    EXPECT_EQ(cued[static_cast<std::size_t>(rc.right / 2)], text);
    EXPECT_NE(plain[static_cast<std::size_t>(rc.right / 2)], text);

    // Alt with the letter presses the button (a left press of the header).
    host.presses.clear();
    MSG altN{host.hwnd, WM_SYSKEYDOWN, 'N', 1 << 29, 0, {}};
    EXPECT_EQ(accessKeyButton(host.hwnd, L'N'), button);
    EXPECT_TRUE(pressAccessKey(host.hwnd, altN));
    host.pump();
    ASSERT_EQ(host.presses.size(), 1u);
    EXPECT_EQ(host.presses[0].row, -1);
    MSG altQ{host.hwnd, WM_SYSKEYDOWN, 'Q', 1 << 29, 0, {}};
    EXPECT_FALSE(pressAccessKey(host.hwnd, altQ)); // no button has that letter
    // A hidden button has no access key.
    setListButton(panel, L"新建房间", false);
    EXPECT_EQ(accessKeyButton(host.hwnd, L'N'), nullptr);
}

TEST_F(KeyboardListTest, ScreenReadersReadTheRowsAndFollowTheSelection) {
    setListRows(panel, rows(6));
    AccessibleClient acc(panel);
    ASSERT_HRESULT_SUCCEEDED(acc.result());
    ASSERT_NE(acc.get(), nullptr);
    EXPECT_EQ(acc.childCount(), 6);
    EXPECT_EQ(acc.role(CHILDID_SELF), ROLE_SYSTEM_LIST);
    EXPECT_EQ(acc.name(CHILDID_SELF), L"列表"); // no title above it in this stand-in
    EXPECT_EQ(acc.role(1), ROLE_SYSTEM_LISTITEM);
    // A row's name is its visible text: both lines, or the first alone.
    EXPECT_EQ(acc.name(1), L"行 0");
    EXPECT_EQ(acc.name(2), L"行 1，第二行");
    EXPECT_EQ(acc.name(6), L"行 5，第二行");
    EXPECT_EQ(acc.name(7), L""); // no such row
    EXPECT_EQ(acc.selection(), -1);

    WinEventRecorder events;
    ASSERT_TRUE(events.hooked());
    SetFocus(panel);
    host.pump();
    EXPECT_TRUE(WinEventRecorder::waitFocus(panel, 1, kWait));
    key(VK_DOWN);
    key(VK_DOWN);
    EXPECT_TRUE(WinEventRecorder::waitFocus(panel, 3, kWait));
    EXPECT_EQ(acc.selection(), 3);
    EXPECT_EQ(acc.focus(), 3);
    EXPECT_TRUE(acc.state(3) & STATE_SYSTEM_SELECTED);
    EXPECT_TRUE(acc.state(3) & STATE_SYSTEM_FOCUSED);
    EXPECT_FALSE(acc.state(2) & STATE_SYSTEM_SELECTED);
    EXPECT_TRUE(acc.state(CHILDID_SELF) & STATE_SYSTEM_FOCUSED);

    // The row's place on screen, and its default action: a left press.
    long x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(acc.get()->accLocation(&x, &y, &w, &h, AccessibleClient::child(3)), S_OK);
    POINT top{card(2).left, card(2).top};
    ClientToScreen(panel, &top);
    EXPECT_EQ(x, top.x);
    EXPECT_EQ(y, top.y);
    EXPECT_EQ(h, 56);
    VARIANT hit;
    VariantInit(&hit);
    ASSERT_EQ(acc.get()->accHitTest(x + 5, y + 5, &hit), S_OK);
    EXPECT_EQ(hit.vt, VT_I4);
    EXPECT_EQ(hit.lVal, 3);
    host.presses.clear();
    ASSERT_EQ(acc.get()->accDoDefaultAction(AccessibleClient::child(5)), S_OK);
    host.pump();
    ASSERT_EQ(host.presses.size(), 1u);
    EXPECT_EQ(host.presses[0].row, 4);
    EXPECT_EQ(host.presses[0].press, kListLeftPress);
    EXPECT_EQ(listPanelSelection(panel), 4);

    // Once the window is gone, the object still held says so instead of failing hard.
    DestroyWindow(panel);
    panel = nullptr;
    long n = 0;
    EXPECT_EQ(acc.get()->get_accChildCount(&n), CO_E_OBJNOTCONNECTED);
}

} // namespace
