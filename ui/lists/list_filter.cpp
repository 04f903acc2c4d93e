#include "ui/lists/list_filter.h"

#include "core/code_points.h"

#include <algorithm>
#include <cstring>

namespace zel {

namespace {

// Half-width katakana U+FF61-FF9F, in order, as their full-width forms.
constexpr char16_t kHalfwidthKatakana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x3099, 0x309A,
};
static_assert(sizeof kHalfwidthKatakana / sizeof kHalfwidthKatakana[0] == 0xFF9F - 0xFF61 + 1);

// U+FFE0-FFE6 and U+FFE8-FFEE.
constexpr char16_t kFullwidthSigns[] = {0x00A2, 0x00A3, 0x00AC, 0x00AF, 0x00A6, 0x00A5, 0x20A9};
constexpr char16_t kHalfwidthSymbols[] = {0x2502, 0x2190, 0x2191, 0x2192, 0x2193, 0x25A0, 0x25CB};

char32_t lowerLatin(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c < 0xC0) return c;
    if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20; // À-Þ, not ×
    if (c < 0x100 || c > 0x17F) return c;
    // Latin Extended-A: capitals and small letters in pairs.
    if (c <= 0x137) return c | 1;                             // Ā ā … Ķ ķ
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c; // Ĺ ĺ … Ň ň
    if (c >= 0x14A && c <= 0x177) return c | 1;               // Ŋ ŋ … Ŷ ŷ
    if (c == 0x178) return 0xFF;                              // Ÿ ÿ
    if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c; // Ź ź … Ž ž
    return c;
}

} // namespace

char32_t foldForFilter(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E)
        c = c - 0xFF01 + 0x21;
    else if (c == 0x3000)
        c = U' ';
    else if (c >= 0xFF61 && c <= 0xFF9F)
        c = kHalfwidthKatakana[c - 0xFF61];
    else if (c >= 0xFFE0 && c <= 0xFFE6)
        c = kFullwidthSigns[c - 0xFFE0];
    else if (c >= 0xFFE8 && c <= 0xFFEE)
        c = kHalfwidthSymbols[c - 0xFFE8];
    return lowerLatin(c);
}

void appendFolded(std::wstring_view text, std::string& out) {
    forEachCodePoint(text, [&out](char32_t c) {
        // Plain text, the usual case, goes through unchanged but for its letters.
        if (c < 0x80) {
            out += static_cast<char>(c >= U'A' && c <= U'Z' ? c + 0x20 : c);
            return;
        }
        appendUtf8(foldForFilter(c), out);
    });
}

std::string filterQuery(std::wstring_view typed) {
    std::string folded;
    forEachCodePoint(typed, [&folded](char32_t c) {
        c = foldForFilter(c);
        if (c < 0x20 || c == 0x7F) return; // nothing a line of a row could match
        appendUtf8(c, folded);
    });
    const std::size_t first = folded.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return folded.substr(first, folded.find_last_not_of(' ') - first + 1);
}

ListFilterIndex buildFilterIndex(const std::vector<ListRow>& rows) {
    ListFilterIndex index;
    index.start.reserve(rows.size() + 1);
    std::size_t chars = 0;
    for (const ListRow& row : rows)
        chars += row.line1.size() + row.line2.size() + 2;
    index.text.reserve(chars * 2);
    for (const ListRow& row : rows) {
        index.start.push_back(index.text.size());
        appendFolded(row.line1, index.text);
        index.text += '\n';
        appendFolded(row.line2, index.text);
        index.text += '\n';
    }
    index.start.push_back(index.text.size());
    for (unsigned char b : index.text)
        ++index.bytes[b];
    return index;
}

std::vector<std::size_t> filterRows(const ListFilterIndex& index, std::string_view query) {
    const std::size_t rows = index.start.empty() ? 0 : index.start.size() - 1;
    std::vector<std::size_t> shown;
    if (query.empty()) {
        shown.resize(rows);
        for (std::size_t i = 0; i < rows; ++i)
            shown[i] = i;
        return shown;
    }
    // Look for the query's rarest byte and compare the rest around it: a
    // query that begins with a common byte (every Chinese character shares a
    // few lead bytes) then costs little more than one pass.
    std::size_t pivot = 0;
    for (std::size_t k = 1; k < query.size(); ++k)
        if (index.bytes[static_cast<unsigned char>(query[k])] <
            index.bytes[static_cast<unsigned char>(query[pivot])])
            pivot = k;
    if (index.bytes[static_cast<unsigned char>(query[pivot])] == 0) return shown;

    const char* text = index.text.data();
    const std::size_t size = index.text.size();
    const char wanted = query[pivot];
    std::size_t from = 0; // the first place a match may start
    std::size_t row = 0;  // the row holding `from`, or one before it
    while (from + query.size() <= size) {
        const void* hit = std::memchr(text + from + pivot, wanted, size - from - pivot);
        if (!hit) break;
        const std::size_t at =
            static_cast<std::size_t>(static_cast<const char*>(hit) - text) - pivot;
        if (at + query.size() > size) break;
        if (std::memcmp(text + at, query.data(), query.size()) != 0) {
            from = at + 1;
            continue;
        }
        // The row of the match, galloping on from the last one (matches come
        // in order, often in rows close together); the rest of it needs no look.
        std::size_t step = 1, below = row;
        while (below + step < rows && index.start[below + step] <= at) {
            below += step;
            step *= 2;
        }
        row = static_cast<std::size_t>(
                  std::upper_bound(index.start.begin() + static_cast<std::ptrdiff_t>(below),
                                   index.start.begin() +
                                       static_cast<std::ptrdiff_t>(std::min(below + step, rows)),
                                   at) -
                  index.start.begin()) -
              1;
        shown.push_back(row);
        ++row;
        from = index.start[row];
    }
    return shown;
}

std::wstring groupedCount(std::size_t n) {
    std::wstring digits = std::to_wstring(n);
    std::wstring out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += L' ';
        out += digits[i];
    }
    return out;
}

std::wstring filteredListName(std::wstring_view title, bool filtered, std::size_t shown,
                              std::size_t total) {
    std::wstring name(title);
    if (!filtered) return name;
    name += L"，显示 " + groupedCount(shown) + L" / " + groupedCount(total) + L" 行";
    if (shown == 0) name += std::wstring(L"，") + kNoMatchingRows;
    return name;
}

} // namespace zel
