/*
 * Reads values out of JSON text without parsing it whole, and escapes and unescapes strings. The
 * readers locate a value through jsonFindKey, which searches for the quoted key with findBytes,
 * then interpret the bytes after the colon by the type asked for. The search knows nothing of
 * nesting, so the first match counts at whatever depth. jsonArrayText and jsonObjectText cut out a
 * nested value, which can be searched again or, for an array, split with jsonArrayItemViews. No
 * state is kept between calls.
 */
#include "core/json.h"

#include <bit>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZEL_HAVE_SSE2 1
#else
#define ZEL_HAVE_SSE2 0
#endif

namespace zel {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isSpaceTab(char c) {
    return c == ' ' || c == '\t';
}

std::size_t skipSpaceTab(std::string_view t, std::size_t p) {
    while (p < t.size() && isSpaceTab(t[p]))
        ++p;
    return p;
}

// Raw text from the opening bracket at the value position to its matching
// closing bracket, counting brackets without regard to strings.
std::string bracketedValue(std::string_view text, std::string_view key, char open, char close) {
    std::size_t p = jsonFindKey(text, key);
    if (p == kNotFound) return {};
    p = skipSpaceTab(text, p);
    if (p >= text.size() || text[p] != open) return {};
    // Depth goes to 1 at the opening bracket itself, so the first return to 0 is its match:
    // [1,[2]] ends at the second closing bracket. If the text ends first, the result is empty.
    int depth = 0;
    for (std::size_t i = p; i < text.size(); ++i) {
        if (text[i] == open) {
            ++depth;
        } else if (text[i] == close) {
            if (--depth == 0) return std::string(text.substr(p, i - p + 1));
        }
    }
    return {};
}

// Reads digits up to the first other character, so 12abc gives 12, and text without a leading
// number gives 0.
template <typename T> T parseIntPrefix(std::string_view s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Accumulate as a negative number so the minimum value fits.
    T value = 0;
    bool saturated = false;
    constexpr T lo = std::numeric_limits<T>::min();
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (saturated) continue;
        T digit = static_cast<T>(s[i] - '0');
        // Tests for overflow before it happens, as signed overflow is undefined. For int32_t with
        // value -214748364, digit 8 gives the bound -214748364 and passes, reaching the minimum
        // exactly; digit 9 gives -214748363 and saturates.
        if (value < (lo + digit) / 10) {
            saturated = true;
            continue;
        }
        value = static_cast<T>(value * 10 - digit);
    }
    if (saturated) return negative ? lo : std::numeric_limits<T>::max();
    if (negative) return value;
    // The minimum has no positive counterpart, so 2147483648 read as int32_t becomes 2147483647
    // instead of being negated.
    if (value == lo) return std::numeric_limits<T>::max();
    return static_cast<T>(-value);
}

} // namespace

std::size_t findBytes(std::string_view hay, std::string_view needle, std::size_t from) {
    if (needle.empty()) return from <= hay.size() ? from : kNotFound;
    if (from >= hay.size() || hay.size() - from < needle.size()) return kNotFound;
    const char* base = hay.data();
    const std::size_t n = needle.size();
    const std::size_t lastStart = hay.size() - n;
    std::size_t i = from;
#if ZEL_HAVE_SSE2
    if (n >= 3) {
        // Filter 16 candidate starts at once on two inner bytes of the needle
        // (for a quoted key: its first and last letter, never the quotes),
        // then confirm candidates with memcmp.
        const std::size_t a = 1, b = n - 2;
        const __m128i va = _mm_set1_epi8(needle[a]);
        const __m128i vb = _mm_set1_epi8(needle[b]);
        // Runs only while all 16 starts are possible ones; the furthest byte loaded, i + b + 15,
        // is then still inside hay. With a 3-byte needle both filters test the same byte.
        while (i + 16 <= lastStart + 1) {
            __m128i ha = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + a));
            __m128i hb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + b));
            unsigned mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(ha, va), _mm_cmpeq_epi8(hb, vb))));
            while (mask) {
                // Lowest bit first, so the earliest match in the block is the one returned.
                unsigned bit = static_cast<unsigned>(std::countr_zero(mask));
                if (std::memcmp(base + i + bit, needle.data(), n) == 0) return i + bit;
                mask &= mask - 1;
            }
            i += 16;
        }
    }
#endif
    // Covers needles of one or two bytes, the fewer than 16 starts left over by the blocks, and
    // builds without SSE2.
    const char first = needle[0];
    while (i <= lastStart) {
        const void* hit = std::memchr(base + i, first, lastStart - i + 1);
        if (!hit) return kNotFound;
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        if (std::memcmp(base + at + 1, needle.data() + 1, n - 1) == 0) return at;
        i = at + 1;
    }
    return kNotFound;
}

std::size_t jsonFindKey(std::string_view text, std::string_view key) {
    // Needle is "key" with its quotes; built on the stack for short keys.
    char small[64];
    std::string big;
    std::string_view needle;
    // Keys up to 62 bytes fit with their two quotes and need no allocation.
    if (key.size() + 2 <= sizeof(small)) {
        small[0] = '"';
        std::memcpy(small + 1, key.data(), key.size());
        small[key.size() + 1] = '"';
        needle = std::string_view(small, key.size() + 2);
    } else {
        big.reserve(key.size() + 2);
        big += '"';
        big += key;
        big += '"';
        needle = big;
    }
    std::size_t at = findBytes(text, needle);
    if (at == kNotFound) return kNotFound;
    std::size_t p = at + needle.size();
    while (p < text.size() && isBlank(text[p]))
        ++p;
    // A colon tells a key from a string value with the same text; without one the result is
    // kNotFound and no later occurrence is tried.
    if (p >= text.size() || text[p] != ':') return kNotFound;
    return p + 1;
}

std::string jsonString(std::string_view text, std::string_view key) {
    std::size_t p = jsonFindKey(text, key);
    if (p == kNotFound) return {};
    p = skipSpaceTab(text, p);
    if (p >= text.size() || text[p] != '"') return {};
    std::size_t start = p + 1;
    std::size_t i = start;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\\') {
            // Steps over the escaped character, so an escaped quote doesn't end the string; the 1
            // keeps i within the text when a backslash comes last.
            i += (i + 1 < text.size()) ? 2 : 1;
            continue;
        }
        if (c == '"') break;
        ++i;
    }
    if (i > text.size()) i = text.size();
    // Without a closing quote the value runs to the end of the text.
    return jsonUnescape(text.substr(start, i - start));
}

int32_t jsonInt(std::string_view text, std::string_view key) {
    std::string s = jsonString(text, key);
    if (s.empty()) {
        // An empty string means absent, not quoted, or quoted and empty, so the position is looked
        // up again to try a bare number. Both 42 and "42" give 42.
        std::size_t p = jsonFindKey(text, key);
        if (p == kNotFound) return 0;
        p = skipSpaceTab(text, p);
        std::size_t e = p;
        while (e < text.size() && ((text[e] >= '0' && text[e] <= '9') || text[e] == '-'))
            ++e;
        if (e == p) return 0;
        return parseInt32Prefix(text.substr(p, e - p));
    }
    return parseInt32Prefix(s);
}

bool jsonBool(std::string_view text, std::string_view key) {
    std::size_t p = jsonFindKey(text, key);
    if (p == kNotFound) return false;
    p = skipSpaceTab(text, p);
    if (p >= text.size()) return false;
    // Only the first character is looked at: true and 1 count as true, but a quoted "true" starts
    // with a quote and doesn't.
    return text[p] == 't' || text[p] == '1';
}

std::string jsonArrayText(std::string_view text, std::string_view key) {
    return bracketedValue(text, key, '[', ']');
}

std::string jsonObjectText(std::string_view text, std::string_view key) {
    return bracketedValue(text, key, '{', '}');
}

// The views point into the argument's text, which must outlive them.
std::vector<std::string_view> jsonArrayItemViews(std::string_view a) {
    std::vector<std::string_view> items;
    std::size_t b = 0, e = a.size();
    while (b < e && isBlank(a[b]))
        ++b;
    while (e > b && isBlank(a[e - 1]))
        --e;
    if (b == e) return items;
    std::string_view t = a.substr(b, e - b);

    // The enclosing brackets are optional; text without them is split as it stands.
    if (t[0] == '[') {
        bool inStr = false;
        int depth = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            char c = t[i];
            if (inStr) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inStr = false;
                continue;
            }
            if (c == '"')
                inStr = true;
            else if (c == '[')
                ++depth;
            else if (c == ']' && --depth == 0) {
                // i is the index of the closing bracket: for [1,2] it is 4, leaving the three
                // characters 1,2. Anything after the bracket is ignored.
                t = t.substr(1, i - 1);
                break;
            }
        }
    }

    bool inStr = false;
    int square = 0, curly = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (inStr) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inStr = false;
            continue;
        }
        switch (c) {
        case '"':
            inStr = true;
            break;
        case '[':
            ++square;
            break;
        case ']':
            --square;
            break;
        case '{':
            ++curly;
            break;
        case '}':
            --curly;
            break;
        case ',':
            // Commas inside nested arrays or objects belong to an inner item, so [1,{"a":2,"b":3}]
            // has two items.
            if (square == 0 && curly == 0) {
                items.push_back(t.substr(start, i - start));
                start = i + 1;
            }
            break;
        default:
            break;
        }
    }
    // The last item has no comma after it. It is dropped when blank, so [] gives no items and a
    // trailing comma adds none.
    if (start < t.size()) {
        std::size_t lb = start, le = t.size();
        while (lb < le && isBlank(t[lb]))
            ++lb;
        while (le > lb && isBlank(t[le - 1]))
            --le;
        if (le > lb) items.push_back(t.substr(lb, le - lb));
    }
    return items;
}

std::vector<std::string> jsonArrayItems(std::string_view arrayText) {
    std::vector<std::string> out;
    for (std::string_view v : jsonArrayItemViews(arrayText))
        out.emplace_back(v);
    return out;
}

std::string jsonUnescape(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != '\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        char n = raw[++i];
        switch (n) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u':
            // i is at the u here, so the four digits end at i + 4, which must lie inside raw.
            if (i + 4 < raw.size()) {
                out += '?';
                i += 4; // the four characters are skipped unexamined
            } else {
                out += 'u'; // too short for a code unit: kept as a plain escape
            }
            break;
        default:
            out += n;
            break; // quote, backslash, slash and anything else
        }
    }
    return out;
}

std::string jsonEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        // Carriage returns are left out, so a Windows line break becomes a single \n.
        case '\r':
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

int32_t parseInt32Prefix(std::string_view s) {
    return parseIntPrefix<int32_t>(s);
}
int64_t parseInt64Prefix(std::string_view s) {
    return parseIntPrefix<int64_t>(s);
}

} // namespace zel
