// The list panel (class ZelListPanel): a column of two-line cards under an
// optional header button. Presses go to the parent as MSG_ROW_ACTION.
//
// From the keyboard: Up, Down, Page Up, Page Down, Home and End move a
// selection that is kept in view; Enter acts as a left press on it, the menu
// key or Shift+F10 as a right press whose menu opens at the row, Delete as
// the delete command of that menu. Screen readers see the rows as the items
// of a list (ui/accessible_win.h).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/list_row.h"

namespace zel {

inline constexpr int kListHeaderButtonId = 111;
inline constexpr int kListScrollBarId = 112; // the console's scroll bar beside the cards

// The second parameter of MSG_ROW_ACTION.
enum ListPress : int {
    kListLeftPress = 0,
    kListRightPress = 1,
    kListMenuKey = 2,   // a right press from the keyboard: a menu opens at the row
    kListDeleteKey = 3, // the delete command of the row's menu, if it has one
};

// A visible child of `frame`, at first as large as the frame's client area.
HWND createListPanel(HWND frame);
// A count drawn at the right of each row (ui/frame/unread_badge_win.h) and
// read with the row's name; 0 draws nothing, no function no count.
using ListRowBadge = std::function<int(const ListRow& row)>;
void setListRowBadge(HWND panel, ListRowBadge badge);
// The counts changed: the rows are drawn again and screen readers told.
void refreshListBadges(HWND panel);
void setListButton(HWND panel, const std::wstring& text, bool shown);
void setListRows(HWND panel, std::vector<ListRow> rows);

// For tests and the frame: what the panel holds.
const std::vector<ListRow>* listPanelRows(HWND panel);
bool listPanelButtonShown(HWND panel);
int listPanelScrollOffset(HWND panel);
// The keyboard's selection (-1: none).
int listPanelSelection(HWND panel);
// Where a menu opened from the keyboard for row `row` goes, in screen
// coordinates: under the row's first line, or under the header button for
// row -1. False without such a row (or a shown button).
bool listPanelMenuPoint(HWND panel, int row, POINT& screen);

} // namespace zel
