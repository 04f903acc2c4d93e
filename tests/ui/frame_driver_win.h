// Driving the main window run in the test process: showing a section,
// reading and pressing the list panel's rows (scrolled into view first),
// picking items of a popup menu, answering message boxes, waiting for dialogs
// and reading the request bodies the substitute server received.
#pragma once

#include "nav_press_win.h"

#include "core/text.h"
#include "support/devserver_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"
#include "ui/list_row.h"
#include "ui/lists/list_panel_win.h"
#include "ui/main/shell_win.h"
#include "ui/row_tags.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zeltest {

inline constexpr int kFrameWait = kMustHappenMs;

// A message box seen and answered.
struct AnsweredBox {
    std::wstring caption;
    std::wstring text;
    bool yesNo = false;   // it offered Yes and No (and no OK)
    HICON icon = nullptr; // the icon it showed
};

namespace detail {
inline std::atomic<bool> g_markerSeen{false};
inline constexpr WPARAM kMarker = 0x5A18;

inline LRESULT CALLBACK watchMarker(int code, WPARAM removal, LPARAM lParam) {
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        if (m->message == WM_NULL && m->wParam == kMarker) g_markerSeen = true;
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

inline BOOL CALLBACK findIcon(HWND child, LPARAM param) {
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) return TRUE;
    *reinterpret_cast<HICON*>(param) =
        reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
    return FALSE;
}
} // namespace detail

class FrameDriver {
  public:
    // Takes over a main window running on `ui`'s thread; the list panel is
    // found once a list section shows it (listPanel).
    bool attach(HWND frame) {
        frame_ = frame;
        nav_ = FindWindowExW(frame_, nullptr, L"ZelWallNav", nullptr);
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, detail::watchMarker, nullptr, ui_->threadId());
        return nav_ && hook_;
    }
    void detachFrame() {
        if (hook_) UnhookWindowsHookEx(hook_);
        hook_ = nullptr;
    }
    // Closes the window if it is still up and forgets its thread.
    void closeFrame() {
        detachFrame();
        if (ui_ && !ui_->finished() && IsWindow(frame_)) PostMessageW(frame_, WM_CLOSE, 0, 0);
        ui_.reset();
    }

    HWND listPanel() {
        waitFor([&] { return (list_ = FindWindowExW(frame_, nullptr, L"ZelListPanel", nullptr)); },
                kFrameWait);
        return list_;
    }

    // Waits until the window's thread has taken every message posted so far.
    bool settle() {
        detail::g_markerSeen = false;
        PostMessageW(frame_, WM_NULL, detail::kMarker, 0);
        return waitFor([] { return detail::g_markerSeen.load(); }, kFrameWait);
    }

    // A press on navigation entry `entry`, at its middle for the window's scale.
    void pressEntry(int entry) { pressNavigationEntry(nav_, entry); }

    // Shows navigation entry `entry` and waits for its first rows.
    void showEntry(int entry, const wchar_t* title) {
        pressEntry(entry);
        ASSERT_TRUE(settle());
        ASSERT_EQ(controlText(frame_, zel::kMainTitleLabel), title);
        ASSERT_NE(listPanel(), nullptr);
        ASSERT_TRUE(waitRows([](const std::vector<zel::ListRow>& r) { return !r.empty(); }));
    }

    // A copy of the rows the list panel shows.
    std::vector<zel::ListRow> rows() {
        SendMessageW(list_, WM_NULL, 0, 0); // its thread is between messages now
        const auto* shown = zel::listPanelRows(list_);
        return shown ? *shown : std::vector<zel::ListRow>{};
    }

    bool waitRows(const std::function<bool(const std::vector<zel::ListRow>&)>& ready) {
        return waitFor([&] { return ready(rows()); }, kFrameWait);
    }

    // Index of the row of this kind (piece 0 of its tag) and key; -1 when absent.
    static int indexOf(const std::vector<zel::ListRow>& rs, const std::string& kind,
                       const std::string& key) {
        for (std::size_t i = 0; i < rs.size(); ++i)
            if (rs[i].key == key && (kind.empty() || zel::tagField(rs[i].tag, 0) == kind))
                return static_cast<int>(i);
        return -1;
    }
    zel::ListRow rowOf(const std::string& kind, const std::string& key) {
        const std::vector<zel::ListRow> rs = rows();
        const int i = indexOf(rs, kind, key);
        return i < 0 ? zel::ListRow{} : rs[static_cast<std::size_t>(i)];
    }
    // Waits until the row's first line reads `line1`.
    bool waitLine1(const std::string& kind, const std::string& key, const std::wstring& line1) {
        return waitFor([&] { return rowOf(kind, key).line1 == line1; }, kFrameWait);
    }

    // A press on row i, scrolled into view first, as the mouse makes it.
    void pressRow(int i, bool right) {
        RECT rc;
        GetClientRect(list_, &rc);
        const std::size_t count = rows().size();
        const int visible = (rc.bottom - 48) / 64;
        if (i >= static_cast<int>(count) - visible)
            SendMessageW(list_, WM_VSCROLL, SB_BOTTOM, 0);
        else
            SendMessageW(list_, WM_VSCROLL, SB_TOP, 0);
        for (int guard = 0; guard < 2000; ++guard) {
            const int top = 48 + 64 * i - zel::listPanelScrollOffset(list_);
            if (top + 56 <= rc.bottom) break;
            SendMessageW(list_, WM_VSCROLL, SB_LINEDOWN, 0);
        }
        const int y = 48 + 64 * i - zel::listPanelScrollOffset(list_) + 20;
        ASSERT_GE(y, 48);
        ASSERT_LT(y, rc.bottom);
        SendMessageW(list_, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN,
                     right ? MK_RBUTTON : MK_LBUTTON, MAKELPARAM(40, y));
    }
    void pressRow(const std::string& kind, const std::string& key, bool right) {
        const int i = indexOf(rows(), kind, key);
        ASSERT_GE(i, 0) << kind << " " << key;
        pressRow(i, right);
    }

    // Makes `press`, which asks the window for a popup menu, and picks item n
    // (1-based) of that menu. Under Wine, a focus change of the X server that
    // the window's thread has not read yet (from a message box answered the
    // moment it showed) cancels a menu as it opens; once the press has been
    // taken and no menu stayed open, it is made again, as a user would.
    void chooseMenuItem(const std::function<void()>& press, int n) {
        HWND menu = nullptr;
        for (int attempt = 0; attempt < 3 && !menu; ++attempt) {
            press();
            // The menu opens while its press is taken, before the marker.
            ASSERT_TRUE(settle());
            menu = findTopWindow(L"#32768", GetCurrentProcessId());
        }
        ASSERT_NE(menu, nullptr) << "no menu";
        pickMenuItem(menu, n);
        ASSERT_TRUE(waitFor([&] { return !IsWindow(menu) || !IsWindowVisible(menu); }, kFrameWait));
    }
    // A right press on a row, then menu item n.
    void rowMenu(const std::string& kind, const std::string& key, int n) {
        chooseMenuItem([&] { pressRow(kind, key, true); }, n);
    }

    // The next message box of the window's thread, read and answered with `command`.
    AnsweredBox answerBox(int command, int timeoutMs = kFrameWait) {
        AnsweredBox seen;
        HWND box = waitThreadWindow(L"#32770", ui_->threadId(), timeoutMs);
        EXPECT_NE(box, nullptr) << "no message box";
        if (!box) return seen;
        seen.caption = textOf(box);
        seen.text = textOf(GetDlgItem(box, 0xFFFF)); // the box's message text
        seen.yesNo = GetDlgItem(box, IDYES) && GetDlgItem(box, IDNO) && !GetDlgItem(box, IDOK);
        EnumChildWindows(box, detail::findIcon, reinterpret_cast<LPARAM>(&seen.icon));
        PostMessageW(box, WM_COMMAND, command, 0);
        waitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kFrameWait);
        return seen;
    }

    // The next dialog of class `cls`.
    HWND waitDialog(const wchar_t* cls) {
        return waitThreadWindow(cls, ui_->threadId(), kFrameWait);
    }
    void pressOk(HWND dialog, int okId) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(okId, BN_CLICKED), 0);
    }
    bool dialogGone(HWND dialog) {
        return waitFor([&] { return !IsWindow(dialog); }, kFrameWait);
    }

    // Bodies POSTed to `path` after journal entry `since`, once `count` of them arrived.
    std::vector<std::string> bodiesOf(const std::string& path, int since, std::size_t count = 1) {
        waitFor([&] { return journalFor(path, since).size() >= count; }, kFrameWait);
        std::vector<std::string> out;
        for (const JournalEntry& e : journalFor(path, since))
            out.push_back(e.body);
        return out;
    }

    std::unique_ptr<UiThread> ui_;
    HWND frame_ = nullptr;
    HWND nav_ = nullptr;
    HWND list_ = nullptr;
    HHOOK hook_ = nullptr;
};

} // namespace zeltest
