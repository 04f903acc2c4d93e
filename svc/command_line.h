// The command line a supervised program is started with, and whether its
// program path names a folder or must be looked up on the search path.
#pragma once

#include <string>
#include <string_view>

namespace zel::svc {

// A double quote, the program path, a double quote, then " " + args only when
// args is not empty.
std::string commandLine(std::string_view exePath, std::string_view args);

// True when the path holds a folder part (a "\" or "/" or a drive colon);
// "node" or "frpc.exe" have none and are looked up on the search path.
bool hasFolderPart(std::string_view exePath);

} // namespace zel::svc
