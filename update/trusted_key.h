// The public key this build trusts for updates: Base64 of the DER
// SubjectPublicKeyInfo of the publisher's ECDSA P-256 release key, fixed when
// the executable is built (ZEL_UPDATE_PUBLIC_KEY). Empty: every update is
// refused.
#pragma once

#include <string_view>

namespace zel {

std::string_view trustedUpdateKey();

} // namespace zel
