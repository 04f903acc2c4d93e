/*
 * Computes SHA-256 digests and verifies ECDSA P-256 signatures through CNG, and offers both as the
 * pair of functions in a SignatureVerifier. cngSha256 runs a whole buffer through Sha256Stream,
 * which can also be fed piece by piece and then finished once. A verification opens its own
 * provider and key and releases them on return, while a stream keeps its handles until it is
 * destroyed. CNG failures come back as false.
 */
#include "update/signature_cng_win.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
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
    Sha256Stream hash;
    return hash.add(bytes) && hash.finish(out);
}

bool cngVerify(const P256PublicPoint& key, const Sha256Digest& digest,
               const P256Signature& signature) {
    AlgorithmHandle alg = openAlgorithm(BCRYPT_ECDSA_P256_ALGORITHM);
    if (!alg) return false;
    // The layout CNG expects is an 8-byte header (magic and cbKey) followed directly by X and Y of
    // cbKey bytes each, 8 + 32 + 32 = 72 bytes.
    unsigned char blob[sizeof(BCRYPT_ECCKEY_BLOB) + sizeof(P256PublicPoint)] = {};
    BCRYPT_ECCKEY_BLOB header{};
    header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
    header.cbKey = 32;
    std::memcpy(blob, &header, sizeof header);
    std::memcpy(blob + sizeof header, key.data(), key.size());
    BCRYPT_KEY_HANDLE raw = nullptr;
    if (!BCRYPT_SUCCESS(BCryptImportKeyPair(alg.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, &raw, blob,
                                            sizeof blob, 0)))
        return false;
    // Declared after `alg`, so the key is destroyed before its provider is closed.
    KeyHandle handle(raw);
    // The API takes non-const buffers but only reads them.
    Sha256Digest d = digest;
    P256Signature s = signature;
    // ECDSA takes no padding information, and CNG expects the signature as plain r||s, not DER.
    return BCRYPT_SUCCESS(BCryptVerifySignature(handle.get(), nullptr, d.data(),
                                                static_cast<ULONG>(d.size()), s.data(),
                                                static_cast<ULONG>(s.size()), 0));
}

} // namespace

SignatureVerifier cngSignatureVerifier() {
    return SignatureVerifier{cngSha256, cngVerify};
}

// A constructor cannot return a failure, so ok_ stays false and add and finish then refuse.
Sha256Stream::Sha256Stream() {
    algorithm_ = openAlgorithm(BCRYPT_SHA256_ALGORITHM).release();
    if (!algorithm_) return;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm_, &hash, nullptr, 0, nullptr, 0, 0))) return;
    hash_ = hash;
    ok_ = true;
}

Sha256Stream::~Sha256Stream() {
    // The hash goes before the provider it was created from.
    if (hash_) BCryptDestroyHash(hash_);
    if (algorithm_) BCryptCloseAlgorithmProvider(algorithm_, 0);
}

bool Sha256Stream::add(std::string_view piece) {
    if (!ok_) return false;
    // The API takes a non-const buffer but only reads it.
    auto* input = reinterpret_cast<PUCHAR>(const_cast<char*>(piece.data()));
    while (!piece.empty()) {
        // BCryptHashData takes a 32-bit length: a 5 GiB piece goes as 4294967295 bytes, then
        // 1073741825.
        const ULONG n = static_cast<ULONG>(
            std::min<std::size_t>(piece.size(), std::numeric_limits<ULONG>::max()));
        // A failure sticks, so finish cannot return the digest of a body with a gap in it.
        if (!BCRYPT_SUCCESS(BCryptHashData(hash_, input, n, 0))) return ok_ = false;
        input += n;
        piece.remove_prefix(n);
    }
    return true;
}

bool Sha256Stream::finish(Sha256Digest& out) {
    if (!ok_) return false;
    // Cleared before the call, so add and a second finish are refused even when this one fails.
    ok_ = false; // a hash is finished once
    return BCRYPT_SUCCESS(BCryptFinishHash(hash_, out.data(), static_cast<ULONG>(out.size()), 0));
}

} // namespace zel
