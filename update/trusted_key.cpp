// Compiled into each executable on its own, with the key that executable
// trusts.
#include "update/trusted_key.h"

#ifndef ZEL_UPDATE_PUBLIC_KEY
#error "ZEL_UPDATE_PUBLIC_KEY must come from the build (empty for none)"
#endif

namespace zel {

std::string_view trustedUpdateKey() {
    return ZEL_UPDATE_PUBLIC_KEY;
}

} // namespace zel
