// Portable UTF-8 <-> wide conversion for builds without the Windows converter.
// wchar_t is UTF-32 here; the Windows build uses text_utf8_win.cpp instead.
#include "core/text.h"

#include "core/code_points.h"

namespace zel {

namespace {

// Decodes one sequence starting at s[i]; advances i past it (maximal subpart rule).
char32_t decodeOne(std::string_view s, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        ++i;
        return kReplacementCharacter;
    }
    ++i;
    for (int k = 1; k < len; ++k) {
        if (i >= s.size()) return kReplacementCharacter;
        unsigned char d = static_cast<unsigned char>(s[i]);
        if (d < lo || d > hi) return kReplacementCharacter;
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (d & 0x3F);
        ++i;
    }
    return cp;
}

} // namespace

std::wstring toWide(std::string_view utf8) {
    std::wstring out;
    // Enough for any input, as no sequence yields more wide units than it has bytes.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = decodeOne(utf8, i);
        if constexpr (sizeof(wchar_t) == 2) {
            if (cp >= 0x10000) {
                // For U+1F600 this leaves 0xF600, which splits into D83D and DE00.
                cp -= 0x10000;
                out += static_cast<wchar_t>(0xD800 + (cp >> 10));
                out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
                continue;
            }
        }
        out += static_cast<wchar_t>(cp);
    }
    return out;
}

std::string toUtf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    forEachCodePoint(wide, [&out](char32_t cp) { appendUtf8(cp, out); });
    return out;
}

} // namespace zel
