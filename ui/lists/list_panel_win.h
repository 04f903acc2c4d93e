// The list panel (class ZelListPanel): a column of two-line cards under an
// optional header button, an export button for the lists that have one and
// a search box. Presses go to the parent as MSG_ROW_ACTION; their row
// index is the row's place in the rows given (setListRows), whatever the
// filter shows.
//
// The search box (cue text "搜索") shows only the rows whose first or second
// line contains the text typed (ui/lists/list_filter.h); Escape empties it,
// Down or Enter goes on to the rows. The filter stays while the rows are
// replaced; clearListFilter empties it (another section). A screen reader
// hears the list by its section's title and, while filtered, the count
// shown ("名单管理，显示 3 / 2 107 行"); with nothing matching the list says
// "没有匹配的行".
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
inline constexpr int kListExportButtonId = 112;
inline constexpr int kListSearchEditId = 113;
inline constexpr int kListScrollBarId = 114; // the console's scroll bar beside the cards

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
// The export button "导出" and the columns it writes (the rows' cells); no
// columns: no button.
void setListExport(HWND panel, std::vector<std::string> columns);
// Empties the search box: every row shows again.
void clearListFilter(HWND panel);
// Puts the keyboard into the search box (Ctrl+F); false while the panel is hidden.
bool focusListSearch(HWND panel);

// For tests and the frame: what the panel holds.
const std::vector<ListRow>* listPanelRows(HWND panel);
bool listPanelButtonShown(HWND panel);
int listPanelScrollOffset(HWND panel);
// The indices of the rows shown (all of them without a filter), in order.
const std::vector<std::size_t>* listPanelShown(HWND panel);
// The keyboard's selection as an index of the rows given (-1: none).
int listPanelSelection(HWND panel);
// Where a menu opened from the keyboard for row `row` goes, in screen
// coordinates: under the row's first line, or under the header button for
// row -1. False without such a row (or a shown button).
bool listPanelMenuPoint(HWND panel, int row, POINT& screen);

} // namespace zel
