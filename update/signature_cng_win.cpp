/*
 * Supplies SHA-256 hashing and ECDSA P-256 verification through CNG as a pair of plain functions.
 * They share no state: each call opens its own algorithm provider, and the handle wrappers release
 * what was opened on every return path. An API failure and a bad signature both come back as
 * false.
 */
#include "update/signature_cng_win.h"

#include <windows.h>

#include <bcrypt.h>

#include <cstring>
#include <limits>
#include <memory>

namespace zel {

namespace {

struct AlgorithmCloser {
    void operator()(BCRYPT_ALG_HANDLE h) const { BCryptCloseAlgorithmProvider(h, 0); }
};
struct KeyCloser {
    void operator()(BCRYPT_KEY_HANDLE h) const { BCryptDestroyKey(h); }
};
using AlgorithmHandle = std::unique_ptr<void, AlgorithmCloser>;
using KeyHandle = std::unique_ptr<void, KeyCloser>;

AlgorithmHandle openAlgorithm(const wchar_t* name) {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, name, nullptr, 0))) return nullptr;
    return AlgorithmHandle(h);
}

bool cngSha256(std::string_view bytes, Sha256Digest& out) {
    // The API takes a 32-bit length; without this test a larger size would be cut and only part of
    // the input hashed.
    if (bytes.size() > std::numeric_limits<ULONG>::max()) return false;
    AlgorithmHandle alg = openAlgorithm(BCRYPT_SHA256_ALGORITHM);
    if (!alg) return false;
    auto* input = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    return BCRYPT_SUCCESS(BCryptHash(alg.get(), nullptr, 0, input, static_cast<ULONG>(bytes.size()),
                                     out.data(), static_cast<ULONG>(out.size())));
}

bool cngVerify(const P256PublicPoint& key, const Sha256Digest& digest,
               const P256Signature& signature) {
    AlgorithmHandle alg = openAlgorithm(BCRYPT_ECDSA_P256_ALGORITHM);
    if (!alg) return false;
    unsigned char blob[sizeof(BCRYPT_ECCKEY_BLOB) + sizeof(P256PublicPoint)] = {};
    BCRYPT_ECCKEY_BLOB header{};
    header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
    // Bytes per coordinate, not of the whole key: X and Y of 32 bytes each follow the header.
    header.cbKey = 32;
    std::memcpy(blob, &header, sizeof header);
    std::memcpy(blob + sizeof header, key.data(), key.size());
    BCRYPT_KEY_HANDLE raw = nullptr;
    if (!BCRYPT_SUCCESS(BCryptImportKeyPair(alg.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, &raw, blob,
                                            sizeof blob, 0)))
        return false;
    // Declared after alg, so the key is destroyed before its provider is closed.
    KeyHandle handle(raw);
    // The API takes non-const buffers but only reads them.
    Sha256Digest d = digest;
    P256Signature s = signature;
    // CNG expects the raw r and s halves here, not a DER sequence.
    return BCRYPT_SUCCESS(BCryptVerifySignature(handle.get(), nullptr, d.data(),
                                                static_cast<ULONG>(d.size()), s.data(),
                                                static_cast<ULONG>(s.size()), 0));
}

} // namespace

SignatureVerifier cngSignatureVerifier() {
    return SignatureVerifier{cngSha256, cngVerify};
}

} // namespace zel
