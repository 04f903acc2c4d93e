#include "svc/environment_block.h"

#include "core/text.h"

#include <map>

namespace zel::svc {

std::vector<std::wstring> splitEnvironmentStrings(const wchar_t* block) {
    std::vector<std::wstring> entries;
    if (!block) return entries;
    while (*block) {
        std::wstring entry(block);
        block += entry.size() + 1;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::wstring buildEnvironmentBlock(const std::vector<std::wstring>& inherited, const EnvList& env) {
    std::map<std::wstring, std::wstring> vars;
    for (const std::wstring& entry : inherited) {
        std::size_t eq = entry.find(L'=');
        if (eq == std::wstring::npos)
            vars[entry] = std::wstring();
        else
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : env)
        vars[toWide(name)] = toWide(value);

    std::wstring block;
    for (const auto& [name, value] : vars) {
        block += name;
        block += L'=';
        block += value;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

} // namespace zel::svc
