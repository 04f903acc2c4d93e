// Text one character at a time: the code points of wide text (UTF-16 where
// wchar_t has 16 bits, UTF-32 elsewhere) and the UTF-8 bytes of a code
// point, for code that converts or folds text character by character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zel {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Calls `take` with every code point of `text`, in order; an unpaired
// surrogate (or a value past U+10FFFF) comes as U+FFFD.
template <typename F> void forEachCodePoint(std::wstring_view text, F&& take) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
                ++i;
            }
        }
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementCharacter;
        take(c);
    }
}

// Appends the UTF-8 bytes of code point `c` (one forEachCodePoint gives).
inline void appendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace zel
