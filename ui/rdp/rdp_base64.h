// Base64 of remote screen frames, read leniently: frames arrive wrapped,
// padded or with stray blanks, and whatever whole bytes can be recovered are
// handed to the image decoder (which refuses a damaged picture).
#pragma once

#include <string>
#include <string_view>

namespace zel::rdp {

// Standard alphabet. Characters outside it (line breaks, blanks, anything
// else) are skipped; decoding ends at the first "="; a byte is emitted as
// soon as 8 bits are collected and leftover bits are dropped.
std::string base64Decode(std::string_view text);

} // namespace zel::rdp
