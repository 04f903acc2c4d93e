// The environment block handed to a supervised program: the console's own
// environment with the record's variables added or replaced.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zel::svc {

// Variables of a record, (name, value) in UTF-8, applied in list order.
using EnvList = std::vector<std::pair<std::string, std::string>>;

// The entries of a block as the platform hands it out: NUL-terminated entries
// followed by one more NUL. A null pointer gives no entries.
std::vector<std::wstring> splitEnvironmentStrings(const wchar_t* block);

// Every inherited entry is split at its first "=" (an entry starting with "="
// has an empty name, and a later one of those replaces an earlier one), the
// pairs of `env` are set over them, and the result is written ordered by name
// (plain code-unit comparison, case-sensitive) as name "=" value NUL, with one
// more NUL at the end.
std::wstring buildEnvironmentBlock(const std::vector<std::wstring>& inherited, const EnvList& env);

} // namespace zel::svc
