/*
 * Compares text without regard to ASCII letter case and trims blanks by narrowing views, copying
 * nothing. Bytes outside A-Z compare as they are, whatever the locale.
 */
#include "gateway/header_text.h"

namespace zel {

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(s[i]) != lower(prefix[i])) return false;
    return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    // With equal sizes the prefix test covers the whole of both texts.
    return a.size() == b.size() && startsWithNoCase(a, b);
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace zel
