// Finding rows by typing: the search box above every list shows only the
// rows whose first or second line contains the text typed.
//
// Both sides are folded before they are compared: Latin letters to lower
// case (ASCII, Latin-1 and Latin Extended-A), full-width forms to their
// usual width (U+FF01-FF5E to ASCII, the ideographic space to a space, the
// full-width signs U+FFE0-FFE6 to ¢ £ ¬ ¯ ¦ ¥ ₩) and half-width forms to
// full width (katakana U+FF61-FF9F, the symbols U+FFE8-FFEE). So "ＡＩ"
// finds "AI" and "ai", and "（已封禁）" finds "(已封禁)".
//
// The rows' folded text is prepared once per load (buildFilterIndex): one
// keystroke is then one pass over that text, not a fold of every row.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/list_row.h"

namespace zel {

// The folded form of one character (a code point), as a code point.
char32_t foldForFilter(char32_t c);

// `text` folded, appended to `out` as UTF-8 (an unpaired surrogate as U+FFFD).
void appendFolded(std::wstring_view text, std::string& out);

// The text typed into the search box as it is looked for: folded, control
// characters dropped, blanks at both ends trimmed. Empty: no filter.
std::string filterQuery(std::wstring_view typed);

// The folded lines of every row, one after the other: row i is
// text[start[i], start[i + 1]), its first line, a line feed, its second line,
// a line feed. A query never holds a line feed, so a match never runs from
// one line into the next.
struct ListFilterIndex {
    std::string text;
    std::vector<std::size_t> start;       // rows + 1 offsets
    std::array<std::size_t, 256> bytes{}; // how often each byte occurs in `text`
};
ListFilterIndex buildFilterIndex(const std::vector<ListRow>& rows);

// The indices of the rows that contain `query` (as filterQuery gives it), in
// order; every row for an empty query.
std::vector<std::size_t> filterRows(const ListFilterIndex& index, std::string_view query);

// A count in groups of three digits separated by spaces: "2 107", "20 000".
std::wstring groupedCount(std::size_t n);

// The name a screen reader hears for a list (its section's title) while a
// filter is set: "名单管理，显示 3 / 2 107 行", and when nothing matches
// also "，没有匹配的行". Without a filter, the title alone.
std::wstring filteredListName(std::wstring_view title, bool filtered, std::size_t shown,
                              std::size_t total);

// What the list shows in place of its rows when none matches the filter.
inline constexpr wchar_t kNoMatchingRows[] = L"没有匹配的行";

} // namespace zel
