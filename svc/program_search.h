// Where a supervised program given by a bare name ("node", "frpc") is looked
// up: in the folders the PATH variable names, and never in the console's own
// folder or the current one, where another user of the computer might have
// put a program of that name.
#pragma once

#include <string>
#include <string_view>

namespace zel::svc {

// The folders of a PATH value to look in, in order, joined by ";": each
// entry without the double quotes it may carry, only when it is an absolute
// path (a drive and a separator, or a "\\server\share" path). Empty entries,
// "." and other relative ones would be read against the current folder and
// are left out.
std::string absoluteSearchFolders(std::string_view pathValue);

} // namespace zel::svc
