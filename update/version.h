// The version of this build.
#pragma once

#include <string_view>

namespace zel {

// "1.8.8": set in one place (the project version of the build), which also
// fills the executable's version resource.
extern const std::string_view currentVersion;

} // namespace zel
