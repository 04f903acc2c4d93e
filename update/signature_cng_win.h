// The signature verifier of the Windows cryptography API (CNG): SHA-256 with
// BCryptHash, the key imported as an ECDSA P-256 public blob, the signature
// checked with BCryptVerifySignature.
#pragma once

#include "update/update_signature.h"

namespace zel {

SignatureVerifier cngSignatureVerifier();

} // namespace zel
