// Whether a text is one well-formed JSON value, checked without building
// anything (the settings file is read by key search; this only tells a file
// that was written whole from one that was cut short or is not JSON at all).
#pragma once

#include <cstddef>
#include <string_view>

namespace zel {

// Nesting deeper than this counts as malformed (no file of ours comes close).
inline constexpr std::size_t kJsonCheckMaxDepth = 512;

// True when `text` is exactly one JSON object, blanks around it allowed.
bool jsonIsObject(std::string_view text);

} // namespace zel
