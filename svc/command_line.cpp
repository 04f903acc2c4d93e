#include "svc/command_line.h"

namespace zel::svc {

namespace {

std::string quoted(std::string_view arg, bool always) {
    if (!always && !arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(arg);
    std::string out;
    out.reserve(arg.size() + 2);
    out += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // 2n + 1 backslashes and the quote read back as n backslashes and
            // a literal quote.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        out += c;
        backslashes = 0;
    }
    // Before the closing quote, 2n backslashes read back as n.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

} // namespace

std::string commandLine(std::string_view exePath, std::string_view args) {
    std::string line;
    line.reserve(exePath.size() + args.size() + 3);
    line += '"';
    line += exePath;
    line += '"';
    if (!args.empty()) {
        line += ' ';
        line += args;
    }
    return line;
}

std::string quoteArgument(std::string_view arg) {
    return quoted(arg, false);
}

std::string quoteArgumentAlways(std::string_view arg) {
    return quoted(arg, true);
}

bool hasFolderPart(std::string_view exePath) {
    return exePath.find_first_of("\\/:") != std::string_view::npos;
}

} // namespace zel::svc
