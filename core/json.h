// Scanning JSON readers and the escaping writer.
//
// Bodies are never parsed into a tree: each value is fetched by searching the
// text for the first occurrence of its quoted key. Everything here is a pure
// function of its arguments; malformed input yields the empty result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

inline constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// First occurrence of `needle` in `hay` at or after `from`, or kNotFound.
// memchr for the first byte, memcmp for the rest.
std::size_t findBytes(std::string_view hay, std::string_view needle, std::size_t from = 0);

// Position just after the colon that follows the first quoted occurrence of
// `key`, or kNotFound.
std::size_t jsonFindKey(std::string_view text, std::string_view key);

std::string jsonString(std::string_view text, std::string_view key);
int32_t jsonInt(std::string_view text, std::string_view key);
bool jsonBool(std::string_view text, std::string_view key);
std::string jsonArrayText(std::string_view text, std::string_view key);
std::string jsonObjectText(std::string_view text, std::string_view key);
std::vector<std::string> jsonArrayItems(std::string_view arrayText);

// Views into the argument instead of copies, for hot loops.
std::vector<std::string_view> jsonArrayItemViews(std::string_view arrayText);

std::string jsonUnescape(std::string_view raw);
std::string jsonEscape(std::string_view text);

// Decimal integer prefix with an optional sign, saturating at the type's limits.
int32_t parseInt32Prefix(std::string_view s);
int64_t parseInt64Prefix(std::string_view s);

} // namespace zel
