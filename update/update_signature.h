// Genuineness of a downloaded build: the publisher signs every release with
// an ECDSA P-256 key, and the check answer carries the signature of the file
// it announces (Base64 of the 64-byte r||s, big-endian, over the SHA-256 of
// the whole file). A build trusts one public key, given as Base64 of its DER
// SubjectPublicKeyInfo. The decisions live here; the digest and the
// signature arithmetic come from a verifier (the system's cryptography on
// Windows).
#pragma once

#include <array>
#include <functional>
#include <string_view>

namespace zel {

using Sha256Digest = std::array<unsigned char, 32>;
using P256Signature = std::array<unsigned char, 64>;   // r || s, big-endian
using P256PublicPoint = std::array<unsigned char, 64>; // x || y, big-endian

struct SignatureVerifier {
    // SHA-256 of bytes; false when it cannot be computed.
    std::function<bool(std::string_view bytes, Sha256Digest& out)> sha256;
    // Whether signature is a valid ECDSA P-256 signature of digest by key.
    std::function<bool(const P256PublicPoint& key, const Sha256Digest& digest,
                       const P256Signature& signature)>
        verify;
};

// The uncompressed point of a P-256 SubjectPublicKeyInfo given in Base64
// (the 91-byte DER form "openssl ec -pubout -outform DER" writes). False for
// anything else: other curves or algorithms, compressed points, extra bytes.
bool parseP256PublicKey(std::string_view base64Spki, P256PublicPoint& out);

// The 64-byte signature in Base64; false when it is not exactly that.
bool parseP256Signature(std::string_view base64, P256Signature& out);

enum class SignatureCheck {
    Genuine,
    NoTrustedKey, // the build trusts no key (or an unusable one): nothing is accepted
    Missing,      // the answer carried no signature
    Malformed,    // not Base64 of exactly 64 bytes
    HashFailed,   // the digest could not be computed
    Mismatch,     // not signed by the trusted key, or the file was changed
};

SignatureCheck checkUpdateSignature(std::string_view bytes, std::string_view signatureBase64,
                                    std::string_view trustedKeyBase64,
                                    const SignatureVerifier& verifier);
// The same for a file whose digest was computed as it arrived (`digest`
// null: it could not be).
SignatureCheck checkUpdateSignatureOfDigest(const Sha256Digest* digest,
                                            std::string_view signatureBase64,
                                            std::string_view trustedKeyBase64,
                                            const SignatureVerifier& verifier);

} // namespace zel
