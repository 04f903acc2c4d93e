// The signature verifier of the Windows cryptography API (CNG): SHA-256 with
// Sha256Stream below, the key imported as an ECDSA P-256 public blob, the
// signature checked with BCryptVerifySignature.
#pragma once

#include "update/update_signature.h"

#include <string_view>

namespace zel {

SignatureVerifier cngSignatureVerifier();

// SHA-256 of bytes given piece by piece (BCryptHashData), for a download
// hashed as it arrives.
class Sha256Stream {
  public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    // False once anything failed.
    bool add(std::string_view piece);
    // The digest of everything added; false when it cannot be had.
    bool finish(Sha256Digest& out);

  private:
    void* algorithm_ = nullptr;
    void* hash_ = nullptr;
    bool ok_ = false;
};

} // namespace zel
