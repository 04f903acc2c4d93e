// The tag of a list row: the fields its commands need, kept with the row.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace zel {

// A row's tag: line-feed separated fields. Inside a field a backslash is
// written "\\" and a line feed "\n", so a text holding either (a name pasted
// with a line break, say) reads back as the same field and never shifts the
// fields after it.
std::string joinTag(std::initializer_list<std::string_view> fields);

// Field n of a row's tag (0 is the kind), unescaped. The text after the last
// line feed is a field too, even when empty; a missing field reads as "".
std::string tagField(std::string_view tag, std::size_t n);

} // namespace zel
