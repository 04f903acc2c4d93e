// The environment block handed to a supervised program: the console's own
// environment with the record's variables added or replaced.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zel::svc {

// Variables of a record, (name, value) in UTF-8, applied in list order.
using EnvList = std::vector<std::pair<std::string, std::string>>;

// How two variable names compare: below, at or above zero. Names are the
// same when they compare equal, and the block is ordered by this rule.
using NameCompare = int (*)(std::wstring_view a, std::wstring_view b);

// The rule of the platform without its case table: code units compared with
// the letters a-z read as A-Z (so "Path" and "PATH" are one name, and "_"
// sorts after the letters). The Windows side passes the system's own
// case-insensitive ordinal comparison, which folds every letter.
int compareNamesIgnoringCase(std::wstring_view a, std::wstring_view b);

// The entries of a block as the platform hands it out: NUL-terminated entries
// followed by one more NUL. A null pointer gives no entries.
std::vector<std::wstring> splitEnvironmentStrings(const wchar_t* block);

// Every inherited entry is split into its name and value at the first "="
// after its first character, so that the per-drive folders ("=C:=C:\work")
// keep their names; of inherited names that are the same, the first stays
// (it is the one the console itself reads). The pairs of `env` are set over
// them in list order, each replacing the name and value of a variable of the
// same name. The result is written ordered by name as name "=" value NUL,
// with one more NUL at the end: the order Windows expects of a block.
std::wstring buildEnvironmentBlock(const std::vector<std::wstring>& inherited, const EnvList& env,
                                   NameCompare compare = compareNamesIgnoringCase);

} // namespace zel::svc
