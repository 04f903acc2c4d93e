// Rules of keyboard and screen-reader access that do not depend on windows:
// how a list's selection moves, the order Tab walks, the access keys of the
// console's buttons and menu commands, and the names a screen reader reads
// for the items the console draws itself.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "ui/metrics.h"
#include "ui/row_command.h"

namespace zel {

// ---- selection in a list ------------------------------------------------------

enum class ListKey { Up, Down, PageUp, PageDown, Home, End };

// The row selected after `key` in a list of `count` rows of which `perPage`
// are in view. A list without a selection (-1) starts at its first row (End:
// at its last); moves stop at the ends; a page moves by the rows in view (at
// least one). An empty list has no selection (-1).
int listSelectionAfter(int selected, std::size_t count, ListKey key, int perPage);

// The command Delete runs on a list row whose right press gives
// `rightPress` (with the items of `menu` when that is a menu): the menu's
// delete command, a right press that deletes by itself (a replay), or None.
RowCommand deleteKeyCommand(RowCommand rightPress, const std::vector<RowMenuItem>& menu);

// ---- the order of Tab ---------------------------------------------------------

// Indices of `places` in reading order: lines from top to bottom, each line
// from left to right. A line starts with the topmost place not yet in a line
// (the leftmost of equals); a later place belongs to it when its top lies
// above that first place's middle.
std::vector<std::size_t> readingOrder(const std::vector<Rect>& places);

// The stop after `current` (before it when `backward`) among `count` stops in
// a cycle; from none (-1, or out of range) the first (the last when
// backward); -1 when there is no stop.
int nextStop(int current, std::size_t count, bool backward);

// ---- access keys --------------------------------------------------------------

// The access letter of a button or menu label (an upper-case Latin letter),
// or 0 when the label has none. The labels are Chinese, so the letter is
// given in brackets after them in the Windows manner ("刷新(&R)"); the label
// itself never changes, the letter shows only while the keyboard is in use.
wchar_t accessKeyOf(std::wstring_view label);

// A label as drawn or listed while the keyboard is in use, in the '&' prefix
// notation of menus and DrawText: the label with its access key
// ("删除(&D)"), or the label alone; any '&' of the label itself is doubled so
// that it shows as it is.
std::wstring labelWithAccessKey(std::wstring_view label);

// The letter drawn after a label while the keyboard is in use, "(&R)" (the
// '&' marks the underlined letter), or "" for 0.
std::wstring accessKeySuffix(wchar_t key);

// The upper-case letter typed with Alt for a character code (0 when it is
// not a Latin letter).
wchar_t accessLetterOf(wchar_t typed);

// The access letter of a key pressed with Alt, by its virtual-key code: only
// the letter keys ('A' to 'Z', which are their own codes) name one. Every
// other key is 0, however its code reads as a character: F4 (0x73) is not
// "s", Numpad2 (0x62) not "b", so Alt+F4 closes the window and an Alt code
// typed on the numpad presses nothing.
wchar_t accessLetterOfKey(unsigned virtualKey);

// ---- names for screen readers -------------------------------------------------

// The name of an item the console draws itself: its visible texts in the
// order they are drawn, empty ones left out, joined by "，".
std::wstring accessibleName(std::initializer_list<std::wstring_view> parts);

} // namespace zel
