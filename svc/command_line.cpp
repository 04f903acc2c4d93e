#include "svc/command_line.h"

namespace zel::svc {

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

bool hasFolderPart(std::string_view exePath) {
    return exePath.find_first_of("\\/:") != std::string_view::npos;
}

} // namespace zel::svc
