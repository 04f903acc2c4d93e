#include "svc/program_search.h"

#include "core/settings_place.h"

#include <vector>

namespace zel::svc {

namespace {

// The entries of a PATH value: split at ";" outside double quotes, the
// quotes removed, blanks around an entry trimmed.
std::vector<std::string> pathEntries(std::string_view value) {
    std::vector<std::string> entries(1);
    bool quoted = false;
    for (char c : value) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ';' && !quoted)
            entries.emplace_back();
        else
            entries.back() += c;
    }
    for (std::string& e : entries) {
        const std::size_t first = e.find_first_not_of(" \t");
        const std::size_t last = e.find_last_not_of(" \t");
        e = first == std::string::npos ? std::string() : e.substr(first, last - first + 1);
    }
    return entries;
}

} // namespace

std::string absoluteSearchFolders(std::string_view pathValue) {
    std::string folders;
    for (const std::string& entry : pathEntries(pathValue)) {
        // A folder holding ";" cannot be handed on in a ";" list: left out.
        if (!isAbsoluteWindowsPath(entry) || entry.find(';') != std::string::npos) continue;
        if (!folders.empty()) folders += ';';
        folders += entry;
    }
    return folders;
}

} // namespace zel::svc
