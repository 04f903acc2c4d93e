// The list panel from the keyboard and for screen readers, driven inside a
// stand-in frame of this thread: the selection keys, Enter, the menu key and
// Delete, the focus mark that shows only once the keyboard is in use, which
// keys with Alt press buttons, and the accessible object with the rows as
// its items.
#include "keyboard_driver_win.h"
#include "support/ui_driver_win.h"

#include "ui/keyboard_win.h"
#include "ui/lists/list_panel_win.h"
#include "ui/row_action_host_win.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/window_win.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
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

// A stand-in window with a button for each access letter that the code of
// a function or numpad key reads as (F4 is 0x73, "s"; Numpad2 0x62, "b"),
// and an input box with the keyboard. It records the labels pressed.
class AccessKeyHost {
  public:
    AccessKeyHost() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZelTestAccessKeyHost";
        RegisterClassW(&wc);
        hwnd = CreateWindowW(wc.lpszClassName, L"keys", WS_POPUP | WS_VISIBLE, 40, 40, 640, 200,
                             nullptr, nullptr, wc.hInstance, nullptr);
        edit = CreateWindowW(L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 300, 24,
                             hwnd, nullptr, wc.hInstance, nullptr);
        const wchar_t* labels[] = {
            L"清空全部", L"拉黑",     L"截屏识课",       L"删除", L"编辑", L"邀请成员", L"踢下线",
            L"随机匹配", L"新建房间", L"设为算力机账号", L"刷新", L"发送", L"检查更新"};
        int i = 0;
        for (const wchar_t* label : labels) {
            CreateWindowW(L"BUTTON", label, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                          10 + (i % 5) * 120, 50 + (i / 5) * 40, 110, 30, hwnd, nullptr,
                          wc.hInstance, nullptr);
            ++i;
        }
        initKeyboardCues(hwnd, true);
    }
    ~AccessKeyHost() {
        forgetKeyboardState(hwnd);
        DestroyWindow(hwnd);
    }
    AccessKeyHost(const AccessKeyHost&) = delete;
    AccessKeyHost& operator=(const AccessKeyHost&) = delete;

    // A key as the message loop takes it from the input box: its labels pressed.
    std::vector<std::wstring> press(UINT message, WPARAM key, LPARAM flags, bool& used) {
        pressed().clear();
        MSG msg{edit, message, key, flags, 0, {}};
        used = pressAccessKey(hwnd, msg);
        MSG queued;
        while (PeekMessageW(&queued, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&queued);
        return pressed();
    }

    HWND hwnd = nullptr;
    HWND edit = nullptr;

  private:
    static std::vector<std::wstring>& pressed() {
        static std::vector<std::wstring> labels;
        return labels;
    }
    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED && l) {
            pressed().push_back(windowText(reinterpret_cast<HWND>(l)));
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    }
};

// Alt with a letter key presses the button with that letter and leaves the
// keyboard in the input box; Alt with a function or numpad key presses
// nothing, whatever letter its code reads as: Alt+F4 is left to close the
// window, an Alt code typed on the numpad to make its character.
TEST(AccessKeyPresses, OnlyLetterKeysPressButtonsAndTheKeyboardStaysPut) {
    AccessKeyHost host;
    SetFocus(host.edit);
    ASSERT_EQ(GetFocus(), host.edit);
    constexpr LPARAM kAlt = 1 << 29; // the context code: Alt is down
    bool used = false;

    std::vector<WPARAM> noLetters;
    for (WPARAM f = VK_F1; f <= VK_F12; ++f)
        noLetters.push_back(f);
    for (WPARAM n = VK_NUMPAD0; n <= VK_DIVIDE; ++n) // the digits, * + , - . /
        noLetters.push_back(n);
    noLetters.insert(noLetters.end(), {'2', 'Q', 'Z', VK_RETURN, VK_SPACE});
    for (WPARAM key : noLetters) {
        EXPECT_TRUE(host.press(WM_SYSKEYDOWN, key, kAlt, used).empty()) << std::hex << key;
        EXPECT_FALSE(used) << std::hex << key;
    }

    const struct {
        UINT message;
        WPARAM key;
        const wchar_t* label;
    } letters[] = {
        {WM_SYSKEYDOWN, 'A', L"清空全部"},
        {WM_SYSKEYDOWN, 'B', L"拉黑"},
        {WM_SYSKEYDOWN, 'C', L"截屏识课"},
        {WM_SYSKEYDOWN, 'D', L"删除"},
        {WM_SYSKEYDOWN, 'I', L"邀请成员"},
        {WM_SYSKEYDOWN, 'K', L"踢下线"},
        {WM_SYSKEYDOWN, 'P', L"设为算力机账号"},
        {WM_SYSKEYDOWN, 'R', L"刷新"},
        {WM_SYSKEYDOWN, 'S', L"发送"},
        {WM_SYSKEYDOWN, 'U', L"检查更新"},
        {WM_SYSCHAR, L's', L"发送"},
        {WM_SYSCHAR, L'M', L"随机匹配"},
    };
    for (const auto& c : letters) {
        EXPECT_EQ(host.press(c.message, c.key, kAlt, used), (std::vector<std::wstring>{c.label}))
            << std::hex << c.key;
        EXPECT_TRUE(used);
        EXPECT_EQ(GetFocus(), host.edit) << std::hex << c.key; // the keyboard stays in the box
    }

    // Not with Alt (F10 and Shift+F10 come as system keys without it), not a
    // plain key, not a character that is no Latin letter.
    EXPECT_TRUE(host.press(WM_SYSKEYDOWN, 'S', 0, used).empty());
    EXPECT_TRUE(host.press(WM_KEYDOWN, 'S', kAlt, used).empty());
    EXPECT_TRUE(host.press(WM_SYSCHAR, L'发', kAlt, used).empty());
    EXPECT_TRUE(host.press(WM_SYSCHAR, L'4', kAlt, used).empty());
    EXPECT_FALSE(used);
    EXPECT_TRUE(IsWindow(host.hwnd));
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

// The search box above the rows: typing shows the matching rows only, presses
// and keys act on the row shown by its index among all the rows, the
// selection follows its row through filters and reloads, and a screen reader
// hears how many rows are shown.
TEST_F(KeyboardListTest, TheSearchBoxShowsTheMatchingRowsAndPressesActOnThem) {
    const std::vector<ListRow> people = {
        {"k0", L"张伟", L"计科2401", ""}, {"k1", L"李娜", L"软工2401", ""},
        {"k2", L"AI 助手", L"", ""},      {"k3", L"王芳", L"数据2401", ""},
        {"k4", L"刘洋", L"电信2402", ""},
    };
    setListRows(panel, people);
    HWND box = GetDlgItem(panel, kListSearchEditId);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(IsWindowVisible(box));
    // The cue text "搜索" in the empty box (EM_SETCUEBANNER where the edit
    // control draws it, otherwise drawn by the list): muted ink, gone once typed into.
    RECT inside;
    GetClientRect(box, &inside);
    auto boxInk = [&] {
        RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        host.pump();
        const std::vector<COLORREF> px = clientPixels(box, inside);
        const COLORREF field = RGB(kColorField.r, kColorField.g, kColorField.b);
        return std::count_if(px.begin(), px.end(), [&](COLORREF c) { return c != field; });
    };
    wchar_t cue[16] = {};
    if (SendMessageW(box, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 16)) {
        EXPECT_STREQ(cue, L"搜索");
    }
    const auto cueInk = boxInk();
    EXPECT_GT(cueInk, 20);
    SetWindowTextW(box, L" ");
    host.pump();
    EXPECT_LT(boxInk(), cueInk / 4); // a blank typed: no cue, hardly any ink
    SetWindowTextW(box, L"");
    host.pump();
    EXPECT_EQ(boxInk(), cueInk);
    auto type = [&](const wchar_t* text) {
        SetWindowTextW(box, text);
        host.pump();
        return *listPanelShown(panel);
    };
    using Shown = std::vector<std::size_t>;
    EXPECT_EQ(*listPanelShown(panel), (Shown{0, 1, 2, 3, 4}));
    EXPECT_EQ(type(L"2401"), (Shown{0, 1, 3}));
    EXPECT_EQ(type(L"ＡＩ"), (Shown{2}));
    EXPECT_EQ(type(L"计科２４０１"), (Shown{0}));

    // Presses and keys name the row among all the rows, not its place on show.
    EXPECT_EQ(type(L"2401"), (Shown{0, 1, 3}));
    host.presses.clear();
    SendMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 48 + 64 * 2 + 20));
    host.pump();
    ASSERT_EQ(host.presses.size(), 1u);
    EXPECT_EQ(host.presses[0].row, 3); // 王芳, shown third
    EXPECT_EQ(listPanelSelection(panel), 3);
    std::vector<HostedPress> p = key(VK_UP);
    EXPECT_EQ(listPanelSelection(panel), 1); // 李娜, the row shown above
    p = key(VK_APPS);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].row, 1);
    p = key(VK_DELETE);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].row, 1);
    EXPECT_EQ(p[0].press, kListDeleteKey);
    POINT at{};
    EXPECT_TRUE(listPanelMenuPoint(panel, 1, at));
    EXPECT_FALSE(listPanelMenuPoint(panel, 2, at)); // not shown: no place for a menu
    {
        AccessibleClient acc(panel);
        ASSERT_HRESULT_SUCCEEDED(acc.result());
        EXPECT_EQ(acc.name(CHILDID_SELF), L"列表，显示 3 / 5 行");
        EXPECT_EQ(acc.childCount(), 3);
        EXPECT_EQ(acc.name(3), L"王芳，数据2401");
        EXPECT_EQ(acc.selection(), 2);
    }

    // The selection follows its row through another filter, or goes with it.
    EXPECT_EQ(type(L"李"), (Shown{1}));
    EXPECT_EQ(listPanelSelection(panel), 1);
    EXPECT_EQ(type(L"张"), (Shown{0}));
    EXPECT_EQ(listPanelSelection(panel), -1);
    // The filter stays while the rows are replaced.
    std::vector<ListRow> more = people;
    more.insert(more.begin(), ListRow{"k9", L"张三", L"英语2101", ""});
    setListRows(panel, more);
    EXPECT_EQ(*listPanelShown(panel), (Shown{0, 1}));
    EXPECT_EQ(windowText(box), L"张");

    // Nothing matching: no rows, the list says so (drawn where the first card would be).
    RECT first = card(0);
    const std::vector<COLORREF> unfiltered = clientPixels(panel, first);
    EXPECT_EQ(type(L"没有这个人"), Shown{});
    picture();
    const std::vector<COLORREF> none = clientPixels(panel, first);
    const COLORREF background = RGB(kColorBackground.r, kColorBackground.g, kColorBackground.b);
    const auto inked =
        std::count_if(none.begin(), none.end(), [&](COLORREF c) { return c != background; });
    EXPECT_GT(inked, 20);                                 // the text
    EXPECT_LT(inked, static_cast<long>(none.size()) / 2); // not a card
    EXPECT_NE(none, unfiltered);
    {
        AccessibleClient acc(panel);
        EXPECT_EQ(acc.name(CHILDID_SELF), L"列表，显示 0 / 6 行，没有匹配的行");
        EXPECT_EQ(acc.childCount(), 0);
    }
    EXPECT_TRUE(key(VK_RETURN).empty());

    // Escape empties the box; Down goes on to the rows, the first one chosen.
    SetFocus(box);
    SendMessageW(box, WM_KEYDOWN, VK_ESCAPE, 0);
    host.pump();
    EXPECT_EQ(windowText(box), L"");
    EXPECT_EQ(listPanelShown(panel)->size(), 6u);
    type(L"2401");
    SetFocus(box);
    SendMessageW(box, WM_KEYDOWN, VK_DOWN, 0);
    host.pump();
    EXPECT_EQ(GetFocus(), panel);
    EXPECT_EQ(listPanelSelection(panel), 1); // 张伟, the first row shown
    clearListFilter(panel);
    EXPECT_EQ(windowText(box), L"");
    EXPECT_EQ(listPanelShown(panel)->size(), 6u);
    EXPECT_EQ(listPanelSelection(panel), 1);
}

// The header strip: the header button at the left, the export button beside
// it (only for a list that exports), the search box at the right.
TEST_F(KeyboardListTest, TheHeaderStripHoldsTheButtonsAndTheSearchBox) {
    HWND header = GetDlgItem(panel, kListHeaderButtonId);
    HWND exporter = GetDlgItem(panel, kListExportButtonId);
    HWND box = GetDlgItem(panel, kListSearchEditId);
    ASSERT_TRUE(header && exporter && box);
    auto place = [&](HWND w) {
        RECT r;
        GetWindowRect(w, &r);
        MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    EXPECT_FALSE(IsWindowVisible(exporter));
    setListButton(panel, L"新建账号", true);
    setListExport(panel, {"类型", "编号"});
    EXPECT_TRUE(IsWindowVisible(exporter));
    EXPECT_EQ(windowText(exporter), L"导出");
    const RECT h = place(header), e = place(exporter), b = place(box);
    EXPECT_LT(h.right, e.left);
    EXPECT_LT(e.right, b.left);
    EXPECT_EQ(b.right, 400 - 12);
    EXPECT_LE(b.bottom, 48);
    EXPECT_EQ(accessKeyButton(host.hwnd, L'E'), exporter);
    setListExport(panel, {});
    EXPECT_FALSE(IsWindowVisible(exporter));
    setListButton(panel, L"", false);
    setListExport(panel, {"类型"});
    EXPECT_EQ(place(exporter).left, h.left); // in the header button's place
}

} // namespace
