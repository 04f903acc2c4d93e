/*
 * Packs several texts into one row tag and reads single fields back, with escaping that leaves a
 * raw line feed to mean a field boundary.
 */
#include "ui/row_tags.h"

namespace zel {

std::string joinTag(std::initializer_list<std::string_view> fields) {
    std::string out;
    // A flag rather than out.empty(), so that an empty first field still gets its separator: {"",
    // "x"} becomes a line feed and "x".
    bool first = true;
    for (std::string_view field : fields) {
        if (!first) out += '\n';
        first = false;
        for (char c : field) {
            if (c == '\\')
                out += "\\\\";
            else if (c == '\n')
                out += "\\n";
            else
                out += c;
        }
    }
    return out;
}

std::string tagField(std::string_view tag, std::size_t n) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t lf = tag.find('\n', start);
        if (lf == std::string_view::npos) return {};
        start = lf + 1;
    }
    std::size_t end = tag.find('\n', start);
    if (end == std::string_view::npos) end = tag.size();

    std::string out;
    out.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) {
        char c = tag[i];
        // A backslash before another character, or at the end of the field, is kept as it stands.
        if (c == '\\' && i + 1 < end && (tag[i + 1] == '\\' || tag[i + 1] == 'n')) {
            out += tag[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace zel
