// Text conversion at the window-system boundary, percent-encoding and Base64.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

// UTF-8 <-> wide text. Invalid sequences and unpaired surrogates become U+FFFD.
// Windows: the system converter (UTF-16). Elsewhere: our own (UTF-32 wchar_t).
std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

// Percent-encodes every byte except A-Z a-z 0-9 - . _ ~ (upper-case hex).
std::string urlEncode(std::string_view bytes);

std::string base64Encode(std::string_view bytes);
// Strict decoder: standard alphabet, padding optional; false on any other byte.
bool base64Decode(std::string_view text, std::string& out);

} // namespace zel
