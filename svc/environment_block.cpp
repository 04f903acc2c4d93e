/*
 * Builds an environment block by merging inherited entries with a list of overrides. Both go into
 * one map ordered by the given name comparison, which decides which names are the same and also
 * the order of the output. Inherited entries go in first and overrides second, so an override
 * wins.
 */
#include "svc/environment_block.h"

#include "core/text.h"

#include <algorithm>
#include <map>

namespace zel::svc {

namespace {

wchar_t upper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

struct NameLess {
    // The map treats two names as one when neither sorts below the other, so this function must
    // give a consistent order.
    NameCompare compare;
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        return compare(a, b) < 0;
    }
};

// One variable: its name as last written, and its value.
struct Variable {
    std::wstring name;
    std::wstring value;
};

// The name ends at the first "=" after the first character: "=C:=C:\work"
// is the variable "=C:".
Variable splitEntry(const std::wstring& entry) {
    std::size_t eq = entry.find(L'=', 1);
    // An entry without such a "=" becomes a name with an empty value, and is written back with a
    // "=" after it.
    if (eq == std::wstring::npos) return {entry, std::wstring()};
    return {entry.substr(0, eq), entry.substr(eq + 1)};
}

} // namespace

int compareNamesIgnoringCase(std::wstring_view a, std::wstring_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const wchar_t x = upper(a[i]), y = upper(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // When one name begins the other, the shorter sorts first: "PATH" before "PATHEXT".
    return a.size() < b.size() ? -1 : 1;
}

std::vector<std::wstring> splitEnvironmentStrings(const wchar_t* block) {
    std::vector<std::wstring> entries;
    if (!block) return entries;
    while (*block) {
        std::wstring entry(block);
        // Steps over the entry and its NUL; an empty entry ends the loop.
        block += entry.size() + 1;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::wstring buildEnvironmentBlock(const std::vector<std::wstring>& inherited, const EnvList& env,
                                   NameCompare compare) {
    std::map<std::wstring, Variable, NameLess> vars(NameLess{compare});
    for (const std::wstring& entry : inherited) {
        Variable v = splitEntry(entry);
        // Copied first, because v is moved into the map in the same call.
        std::wstring key = v.name;
        vars.emplace(std::move(key), std::move(v)); // the first of a name stays
    }
    for (const auto& [name, value] : env) {
        Variable v{toWide(name), toWide(value)};
        // An inherited "Path" overridden by "PATH" is removed whole, so the block shows "PATH"
        // with the new value.
        auto found = vars.find(v.name);
        if (found != vars.end()) vars.erase(found); // the name is written as given
        std::wstring key = v.name;
        vars.emplace(std::move(key), std::move(v));
    }

    std::wstring block;
    for (const auto& entry : vars) {
        block += entry.second.name;
        block += L'=';
        block += entry.second.value;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

} // namespace zel::svc
