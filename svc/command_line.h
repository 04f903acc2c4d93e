// The command line a supervised program is started with, and whether its
// program path names a folder or must be looked up on the search path.
#pragma once

#include <string>
#include <string_view>

namespace zel::svc {

// A double quote, the program path, a double quote, then " " + args only when
// args is not empty.
std::string commandLine(std::string_view exePath, std::string_view args);

// One argument written so that CommandLineToArgvW (and the C runtime, which
// reads arguments by the same rules) gives it back unchanged: as it is when it
// is not empty and holds no blank, tab, line feed, vertical tab or double
// quote; otherwise between double quotes, every double quote inside escaped
// with a backslash and the backslashes just before a double quote (or before
// the closing one) doubled. Other backslashes stay single.
std::string quoteArgument(std::string_view arg);

// The same, but always between double quotes (paths, which the programs are
// given in quotes whatever they hold).
std::string quoteArgumentAlways(std::string_view arg);

// True when the path holds a folder part (a "\" or "/" or a drive colon);
// "node" or "frpc.exe" have none and are looked up on the search path.
bool hasFolderPart(std::string_view exePath);

} // namespace zel::svc
