// The system's cryptography behind the verifier, with the keys and the
// signed stand-in the build made with tools/sign_release.sh.
#include "update/signature_cng_win.h"

#include "core/text.h"
#include "update/trusted_key.h"
#include "update/update_signature.h"
#include "update_env_win.h"

#include <gtest/gtest.h>

using namespace zel;
using namespace zeltest;

namespace {

// Works on its own copy, so the caller's bytes stay intact. The XOR changes exactly one bit and
// keeps the length, so a case built with it differs in content alone. The index must lie inside
// the string, which rules out an empty one.
std::string flipped(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}

TEST(SignatureCng, Sha256KnownAnswers) {
    SignatureVerifier v = cngSignatureVerifier();
    Sha256Digest d{};
    ASSERT_TRUE(v.sha256("abc", d));
    const unsigned char abc[] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                                 0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                                 0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
    EXPECT_TRUE(std::equal(d.begin(), d.end(), abc));
    // The buffer still holds the digest of "abc", which starts with 0xba and ends with 0xad, so
    // the two byte checks below also catch a call that reports success without writing.
    ASSERT_TRUE(v.sha256("", d));
    EXPECT_EQ(d[0], 0xe3);
    EXPECT_EQ(d[31], 0x55);
}

TEST(SignatureCng, ReleaseSignedWithTheToolAndItsChangedForms) {
    const UpdateKeys k = UpdateKeys::load();
    ASSERT_TRUE(k.complete()) << "update-keys of the build are missing";
    EXPECT_EQ(trustedUpdateKey(), k.releaseKey); // the test executables trust the release pair
    std::string raw;
    ASSERT_TRUE(base64Decode(k.releaseSig, raw));
    const std::string& file = k.standin;

    struct Case {
        const char* name;
        std::string bytes;
        std::string signature;
        std::string key;
        SignatureCheck want;
    };
    // Malformed and Mismatch are told apart by length here: 63 bytes, or 44 base64 characters that
    // decode to 44 / 4 * 3 = 33 bytes, are too short for a P-256 signature, while flipping a bit
    // in byte 10 keeps the length and fails only in the verification. The other key's signature
    // passes once that key is the trusted one, so its Mismatch comes from the key pair and not
    // from a broken signature.
    const Case cases[] = {
        {"genuine", file, k.releaseSig, k.releaseKey, SignatureCheck::Genuine},
        {"first byte flipped", flipped(file, 0), k.releaseSig, k.releaseKey,
         SignatureCheck::Mismatch},
        {"middle byte flipped", flipped(file, file.size() / 2), k.releaseSig, k.releaseKey,
         SignatureCheck::Mismatch},
        {"last byte flipped", flipped(file, file.size() - 1), k.releaseSig, k.releaseKey,
         SignatureCheck::Mismatch},
        {"file cut short", file.substr(0, file.size() - 1), k.releaseSig, k.releaseKey,
         SignatureCheck::Mismatch},
        {"signature truncated to 63 bytes", file, base64Encode(raw.substr(0, 63)), k.releaseKey,
         SignatureCheck::Malformed},
        {"signature text cut", file, k.releaseSig.substr(0, 44), k.releaseKey,
         SignatureCheck::Malformed},
        {"signature bit flipped", file, base64Encode(flipped(raw, 10)), k.releaseKey,
         SignatureCheck::Mismatch},
        {"signed by another key", file, k.otherSig, k.releaseKey, SignatureCheck::Mismatch},
        {"the other key trusts its own", file, k.otherSig, k.otherKey, SignatureCheck::Genuine},
        {"unsigned", file, "", k.releaseKey, SignatureCheck::Missing},
        {"no key in the build", file, k.releaseSig, "", SignatureCheck::NoTrustedKey},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkUpdateSignature(c.bytes, c.signature, c.key, cngSignatureVerifier()), c.want)
            << c.name;
}

TEST(SignatureCng, PointOffTheCurveIsRefused) {
    const UpdateKeys k = UpdateKeys::load();
    ASSERT_TRUE(k.complete());
    P256PublicPoint point{};
    ASSERT_TRUE(parseP256PublicKey(k.releaseKey, point));
    P256Signature sig{};
    ASSERT_TRUE(parseP256Signature(k.releaseSig, sig));
    SignatureVerifier v = cngSignatureVerifier();
    Sha256Digest digest{};
    ASSERT_TRUE(v.sha256(k.standin, digest));
    // The untouched point has to verify first; digest and signature then stay the same, so the
    // refusals below can only come from the changed point.
    EXPECT_TRUE(v.verify(point, digest, sig));
    point[63] ^= 0x01; // y no longer belongs to x
    EXPECT_FALSE(v.verify(point, digest, sig));
    // The point (0, 0) does not satisfy the P-256 curve equation either, because the constant term
    // of that equation is not zero.
    point.fill(0);
    EXPECT_FALSE(v.verify(point, digest, sig));
}

} // namespace
