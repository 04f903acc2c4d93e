#include "ui/chat/chat_links.h"

#include <algorithm>

namespace zel {

namespace {

bool asciiAlnum(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

bool addressChar(wchar_t c) {
    if (asciiAlnum(c)) return true;
    return c != 0 &&
           std::wstring_view(L"-._~:/?#[]@!$&'()*+,;=%").find(c) != std::wstring_view::npos;
}

wchar_t lower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// Length of the scheme and its "://" at `at` ("http://" or "https://"), 0 when neither.
std::size_t schemeAt(std::wstring_view text, std::size_t at) {
    for (std::wstring_view scheme :
         {std::wstring_view(L"https://"), std::wstring_view(L"http://")}) {
        if (text.size() - at < scheme.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < scheme.size() && same; ++k)
            same = lower(text[at + k]) == scheme[k];
        if (same) return scheme.size();
    }
    return 0;
}

bool startsAWord(std::wstring_view text, std::size_t at) {
    if (at == 0) return true;
    const wchar_t before = text[at - 1];
    return !asciiAlnum(before) && before != L'+' && before != L'-' && before != L'.';
}

// Drops what ends a sentence rather than the address.
std::size_t trimmedEnd(std::wstring_view text, std::size_t start, std::size_t end) {
    while (end > start) {
        const wchar_t last = text[end - 1];
        if (std::wstring_view(L".,;:!?'").find(last) != std::wstring_view::npos) {
            --end;
            continue;
        }
        if (last == L')' || last == L']') {
            const wchar_t open = last == L')' ? L'(' : L'[';
            const auto span = text.substr(start, end - start);
            if (std::count(span.begin(), span.end(), last) >
                std::count(span.begin(), span.end(), open)) {
                --end;
                continue;
            }
        }
        break;
    }
    return end;
}

} // namespace

std::vector<LinkSpan> findLinks(std::wstring_view text) {
    std::vector<LinkSpan> links;
    std::size_t i = 0;
    while (i < text.size()) {
        const wchar_t c = lower(text[i]);
        const std::size_t scheme = c == L'h' && startsAWord(text, i) ? schemeAt(text, i) : 0;
        if (scheme == 0) {
            ++i;
            continue;
        }
        const std::size_t hostStart = i + scheme;
        if (hostStart >= text.size() || !(asciiAlnum(text[hostStart]) || text[hostStart] == L'[')) {
            i = hostStart;
            continue;
        }
        std::size_t end = hostStart;
        while (end < text.size() && addressChar(text[end]))
            ++end;
        end = trimmedEnd(text, i, end);
        if (end <= hostStart) {
            i = hostStart;
            continue;
        }
        links.push_back({i, end - i});
        i = end;
    }
    return links;
}

bool isOpenableLink(std::wstring_view text) {
    const std::vector<LinkSpan> links = findLinks(text);
    return links.size() == 1 && links[0].start == 0 && links[0].length == text.size();
}

} // namespace zel
