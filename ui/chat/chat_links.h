// Web addresses in the text of a chat message. Only "http://" and
// "https://" addresses are links: any other scheme (file:, javascript:, a
// UNC path, a program's name) stays plain text, so a press can only ever
// hand a web address to the browser.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// A link in a text: where it starts and how many UTF-16 code units it takes.
struct LinkSpan {
    std::size_t start = 0;
    std::size_t length = 0;
    bool operator==(const LinkSpan&) const = default;
};

// The links of a text, in order, never overlapping. A link starts with
// "http://" or "https://" (in any letter case) where no letter, digit or
// one of "+-." comes right before it, has a host, and runs over the
// characters an address may hold (ASCII letters, digits and
// -._~:/?#[]@!$&'()*+,;=%); it ends at anything else (a blank, a quote,
// any character outside ASCII such as "，" or "。"). Punctuation that
// closes a sentence (.,;:!?') and closing brackets without an opening one
// inside the address are left out at its end.
std::vector<LinkSpan> findLinks(std::wstring_view text);

// True when `text` is exactly one whole link as findLinks finds it: what
// may be handed to the system to open.
bool isOpenableLink(std::wstring_view text);

// The text of a link.
inline std::wstring linkText(std::wstring_view text, const LinkSpan& link) {
    return std::wstring(text.substr(link.start, link.length));
}

} // namespace zel
