// Small text rules shared by the readers of request and answer heads: ASCII
// letter case, blanks around values and comma-separated header lists.
#pragma once

#include <cstddef>
#include <string_view>

namespace zel {

bool startsWithNoCase(std::string_view s, std::string_view prefix);
bool equalsNoCase(std::string_view a, std::string_view b);
// Without spaces and tabs at either end.
std::string_view trimBlanks(std::string_view s);
inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Calls f(item) for each element of a comma-separated header value, trimmed,
// empty elements left out.
template <typename F> void forEachListItem(std::string_view value, F&& f) {
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = value.find(',', start);
        std::string_view item = trimBlanks(
            value.substr(start, comma == std::string_view::npos ? value.npos : comma - start));
        if (!item.empty()) f(item);
        if (comma == std::string_view::npos) return;
        start = comma + 1;
    }
}

} // namespace zel
