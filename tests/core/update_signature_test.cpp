// The signature decisions with a recording verifier; the arithmetic itself is
// checked against OpenSSL (native) and the system's cryptography (Windows).
#include "update/update_signature.h"

#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

using namespace zel;

namespace {

// The length is given because the bytes contain a zero: read as a C string, the prefix would stop
// after 25 of its 27 bytes.
const std::string kPrefix("\x30\x59\x30\x13\x06\x07\x2a\x86\x48\xce\x3d\x02\x01\x06\x08\x2a\x86"
                          "\x48\xce\x3d\x03\x01\x07\x03\x42\x00\x04",
                          27);

// Bytes 1 to 64 are all different, so a shifted, swapped or dropped byte shows up in a comparison.
std::string pointBytes() {
    std::string p;
    for (int i = 0; i < 64; ++i)
        p += static_cast<char>(i + 1);
    return p;
}

// By default 27 + 64 = 91 bytes are encoded. As 27 is a multiple of 3, the prefix fills exactly 36
// Base64 characters and none of them depends on the point.
std::string spki(std::string_view head = kPrefix, std::string_view point = pointBytes()) {
    return base64Encode(std::string(head) + std::string(point));
}

// A signature of 64 bytes becomes 88 characters, the last two being padding, which is why cutting
// at 86 loses no data.
std::string signatureOf(int length, char fill = 's') {
    return base64Encode(std::string(static_cast<std::size_t>(length), fill));
}

TEST(UpdateSignature, PublicKeyIsAP256SubjectPublicKeyInfo) {
    P256PublicPoint point{};
    ASSERT_TRUE(parseP256PublicKey(spki(), point));
    EXPECT_EQ(std::string(point.begin(), point.end()), pointBytes());
    // The fixed beginning every such key has in Base64.
    EXPECT_EQ(spki().substr(0, 36), "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE");

    std::string p384 = kPrefix;
    // The total length stays at 91 bytes, so a check of the length alone would let this key
    // through.
    p384[22] = 0x22; // another curve's object identifier ends differently
    std::string compressed = kPrefix;
    // Used below with 32 and with 64 point bytes, so that the marker is refused even when the
    // length is right.
    compressed.back() = 0x02;
    const std::string rejected[] = {
        "",
        "not base64!",
        spki(kPrefix, pointBytes().substr(1)),        // one byte short
        spki(kPrefix, pointBytes() + "x"),            // one byte extra
        spki(p384),                                   // not P-256
        spki(compressed, pointBytes().substr(0, 32)), // compressed point
        spki(compressed),                             // wrong marker
        base64Encode(pointBytes()),                   // a bare point is not accepted
    };
    for (const std::string& text : rejected)
        EXPECT_FALSE(parseP256PublicKey(text, point)) << text;
}

TEST(UpdateSignature, SignatureIsBase64OfExactly64Bytes) {
    P256Signature sig{};
    EXPECT_TRUE(parseP256Signature(signatureOf(64), sig));
    EXPECT_EQ(sig[0], 's');
    // Padding is optional, as everywhere Base64 is read.
    EXPECT_TRUE(parseP256Signature(signatureOf(64).substr(0, 86), sig));
    // Cutting at 84 characters leaves whole Base64 groups that decode to 63 bytes, so the length
    // check must refuse it. The "@" keeps the text at 88 characters but is outside the alphabet.
    for (const std::string& text :
         {signatureOf(63), signatureOf(65), signatureOf(32), std::string(),
          signatureOf(64).substr(0, 84), "@" + signatureOf(64).substr(1)})
        EXPECT_FALSE(parseP256Signature(text, sig)) << text;
}

// Stands in for the cryptography: it counts the calls, keeps what it was given and answers as
// told. The verifier's functions point back to the recorder, which must therefore outlive them.
struct Recorder {
    int hashes = 0;
    int verifies = 0;
    bool hashOk = true;
    bool verifyOk = true;
    std::string hashed;
    P256PublicPoint key{};
    Sha256Digest digest{};
    P256Signature signature{};

    SignatureVerifier verifier() {
        return SignatureVerifier{
            [this](std::string_view bytes, Sha256Digest& out) {
                ++hashes;
                hashed = bytes;
                // A fixed pattern makes it visible that the digest given to the verify step is the
                // one produced here.
                out.fill(0xd1);
                return hashOk;
            },
            [this](const P256PublicPoint& k, const Sha256Digest& d, const P256Signature& s) {
                ++verifies;
                key = k;
                digest = d;
                signature = s;
                return verifyOk;
            }};
    }
};

// A bad key or signature text is settled before any hashing, hence the counts 0 and 0. A failed
// hash stops before verifying (1 and 0), and only a completed verification can give Genuine or
// Mismatch.
TEST(UpdateSignature, DecisionsBeforeAndAfterTheArithmetic) {
    struct Case {
        const char* name;
        std::string key;
        std::string signature;
        bool hashOk, verifyOk;
        SignatureCheck want;
        int hashes, verifies;
    };
    const Case cases[] = {
        {"genuine", spki(), signatureOf(64), true, true, SignatureCheck::Genuine, 1, 1},
        {"no key in this build", "", signatureOf(64), true, true, SignatureCheck::NoTrustedKey, 0,
         0},
        {"unusable key", spki(kPrefix, "short"), signatureOf(64), true, true,
         SignatureCheck::NoTrustedKey, 0, 0},
        {"unsigned", spki(), "", true, true, SignatureCheck::Missing, 0, 0},
        {"truncated", spki(), signatureOf(63), true, true, SignatureCheck::Malformed, 0, 0},
        {"cut text", spki(), signatureOf(64).substr(0, 80), true, true, SignatureCheck::Malformed,
         0, 0},
        {"not base64", spki(), std::string(88, '*'), true, true, SignatureCheck::Malformed, 0, 0},
        {"digest failed", spki(), signatureOf(64), false, true, SignatureCheck::HashFailed, 1, 0},
        {"wrong signature", spki(), signatureOf(64), true, false, SignatureCheck::Mismatch, 1, 1},
    };
    for (const Case& c : cases) {
        // A new recorder for each case keeps the counts from adding up across cases.
        Recorder r;
        r.hashOk = c.hashOk;
        r.verifyOk = c.verifyOk;
        EXPECT_EQ(checkUpdateSignature("payload", c.signature, c.key, r.verifier()), c.want)
            << c.name;
        EXPECT_EQ(r.hashes, c.hashes) << c.name;
        EXPECT_EQ(r.verifies, c.verifies) << c.name;
    }
}

TEST(UpdateSignature, VerifierGetsTheWholeFileTheKeyAndTheSignature) {
    Recorder r;
    // The explicit 15 keeps the zero byte at index 2 and what follows it; without it the file
    // would be just "MZ".
    const std::string file("MZ\0\x01 whole file", 15);
    // The values run from 200 down to 137, all different and all above 127, so a wrong order or a
    // mishandled sign bit would show.
    std::string sig(64, '\0');
    for (int i = 0; i < 64; ++i)
        sig[static_cast<std::size_t>(i)] = static_cast<char>(200 - i);
    ASSERT_EQ(checkUpdateSignature(file, base64Encode(sig), spki(), r.verifier()),
              SignatureCheck::Genuine);
    EXPECT_EQ(r.hashed, file);
    EXPECT_EQ(std::string(r.key.begin(), r.key.end()), pointBytes());
    EXPECT_EQ(r.digest[0], 0xd1);
    EXPECT_EQ(std::string(r.signature.begin(), r.signature.end()), sig);

    // Key and signature are well formed here, so the refusal comes from the hash step that cannot
    // be carried out.
    SignatureVerifier empty; // no arithmetic available: nothing is accepted
    EXPECT_EQ(checkUpdateSignature(file, base64Encode(sig), spki(), empty),
              SignatureCheck::HashFailed);
}

} // namespace
