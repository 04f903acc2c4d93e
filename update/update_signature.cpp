/*
 * Decides whether a download is genuine in a fixed order: trusted key, signature form, digest,
 * then the verifier's arithmetic, with the first failure giving the result. Both entry points
 * share readInputs() and verifyDigest() and differ only in where the digest comes from: one
 * computes it from the bytes, the other is handed it. Genuine is returned at one place, after all
 * of these have passed.
 */
#include "update/update_signature.h"

#include "core/text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace zel {

namespace {

// DER of SEQUENCE { SEQUENCE { id-ecPublicKey, prime256v1 }, BIT STRING {
// 0x04 || x || y } } up to and including the uncompressed-point marker.
constexpr unsigned char kP256SpkiPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                             0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                             0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};

} // namespace

bool parseP256PublicKey(std::string_view base64Spki, P256PublicPoint& out) {
    std::string der;
    if (!base64Decode(base64Spki, der)) return false;
    // 27 prefix bytes plus 64 point bytes make 91; an input of 90 or 92 bytes fails here, so the
    // compare and the copy below stay within der.
    if (der.size() != sizeof(kP256SpkiPrefix) + out.size()) return false;
    if (std::memcmp(der.data(), kP256SpkiPrefix, sizeof(kP256SpkiPrefix)) != 0) return false;
    std::memcpy(out.data(), der.data() + sizeof(kP256SpkiPrefix), out.size());
    return true;
}

bool parseP256Signature(std::string_view base64, P256Signature& out) {
    std::string raw;
    if (!base64Decode(base64, raw) || raw.size() != out.size()) return false;
    std::memcpy(out.data(), raw.data(), out.size());
    return true;
}

namespace {

// What is decided before any digest: the key, and the signature's form.
bool readInputs(std::string_view signatureBase64, std::string_view trustedKeyBase64,
                P256PublicPoint& key, P256Signature& signature, SignatureCheck& failed) {
    // The key comes first, so a build without a usable key answers NoTrustedKey even when the
    // signature is missing too.
    if (trustedKeyBase64.empty() || !parseP256PublicKey(trustedKeyBase64, key)) {
        failed = SignatureCheck::NoTrustedKey;
        return false;
    }
    if (signatureBase64.empty()) {
        failed = SignatureCheck::Missing;
        return false;
    }
    if (!parseP256Signature(signatureBase64, signature)) {
        failed = SignatureCheck::Malformed;
        return false;
    }
    return true;
}

SignatureCheck verifyDigest(const P256PublicPoint& key, const Sha256Digest* digest,
                            const P256Signature& signature, const SignatureVerifier& verifier) {
    if (!digest) return SignatureCheck::HashFailed;
    // Calling an empty std::function would throw, so a verifier without verify counts as a
    // mismatch instead.
    if (!verifier.verify || !verifier.verify(key, *digest, signature))
        return SignatureCheck::Mismatch;
    return SignatureCheck::Genuine;
}

} // namespace

SignatureCheck checkUpdateSignature(std::string_view bytes, std::string_view signatureBase64,
                                    std::string_view trustedKeyBase64,
                                    const SignatureVerifier& verifier) {
    P256PublicPoint key{};
    P256Signature signature{};
    SignatureCheck failed = SignatureCheck::Mismatch;
    // readInputs() sets failed on each false return, so the initial Mismatch is not what comes
    // back here. It runs before the hash, so a malformed signature costs no pass over the bytes.
    if (!readInputs(signatureBase64, trustedKeyBase64, key, signature, failed)) return failed;
    Sha256Digest digest{};
    // A missing sha256 and one that returns false both end as a null digest, which verifyDigest()
    // turns into HashFailed.
    const bool hashed = verifier.sha256 && verifier.sha256(bytes, digest);
    return verifyDigest(key, hashed ? &digest : nullptr, signature, verifier);
}

SignatureCheck checkUpdateSignatureOfDigest(const Sha256Digest* digest,
                                            std::string_view signatureBase64,
                                            std::string_view trustedKeyBase64,
                                            const SignatureVerifier& verifier) {
    P256PublicPoint key{};
    P256Signature signature{};
    SignatureCheck failed = SignatureCheck::Mismatch;
    if (!readInputs(signatureBase64, trustedKeyBase64, key, signature, failed)) return failed;
    return verifyDigest(key, digest, signature, verifier);
}

} // namespace zel
