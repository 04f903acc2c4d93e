// The signature check with OpenSSL's ECDSA behind the verifier interface:
// the same decisions the console makes with the system's cryptography on
// Windows. Keys are made by each test run; none is kept anywhere.
#include "update/update_signature.h"

#include "core/text.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace zel;

namespace {

// These deleters let the smart pointers release the OpenSSL objects on every early return in the
// helpers below.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct SigFree {
    void operator()(ECDSA_SIG* s) const { ECDSA_SIG_free(s); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Ctx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;
using Sig = std::unique_ptr<ECDSA_SIG, SigFree>;

// Success needs both the return value 1 and a written length equal to the digest array, so a
// digest of another size is refused.
bool opensslSha256(std::string_view bytes, Sha256Digest& out) {
    unsigned int n = 0;
    return EVP_Digest(bytes.data(), bytes.size(), out.data(), &n, EVP_sha256(), nullptr) == 1 &&
           n == out.size();
}

// Turns the bare 64-byte X and Y into a key object. OpenSSL expects the uncompressed point form,
// which is a 0x04 byte followed by both coordinates, hence 65 bytes. Returns null when OpenSSL
// refuses the point.
Pkey keyFromPoint(const P256PublicPoint& point) {
    unsigned char pub[65];
    pub[0] = 0x04;
    std::copy(point.begin(), point.end(), pub + 1);
    char group[] = "P-256";
    // The parameters only point at group and pub, so both arrays must live until the key has been
    // built. The length 0 tells OpenSSL to measure the string itself.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, pub, sizeof pub),
        OSSL_PARAM_construct_end()};
    Ctx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params) != 1)
        return nullptr;
    return Pkey(key);
}

// OpenSSL verifies DER-encoded signatures, so the fixed 64 bytes are split into r and s and
// encoded again first. The digest goes in as it is; nothing is hashed a second time here.
bool opensslVerify(const P256PublicPoint& point, const Sha256Digest& digest,
                   const P256Signature& rs) {
    Pkey key = keyFromPoint(point);
    if (!key) return false;
    Sig sig(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(rs.data(), 32, nullptr);
    BIGNUM* s = BN_bin2bn(rs.data() + 32, 32, nullptr);
    // On success set0 hands r and s over to sig, which then frees them. Only on the failure path
    // do they still belong to this function, and BN_free accepts null for one that was never made.
    if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    // Starting from null makes the encoder allocate the buffer itself, which is why it is released
    // with OPENSSL_free after the check.
    unsigned char* der = nullptr;
    int derLength = i2d_ECDSA_SIG(sig.get(), &der);
    if (derLength <= 0) return false;
    Ctx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    // Verification gives 1 for a match, 0 for a mismatch and a negative value for an error;
    // comparing with 1 turns the last two into false.
    bool ok = ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
              EVP_PKEY_verify(ctx.get(), der, static_cast<std::size_t>(derLength), digest.data(),
                              digest.size()) == 1;
    OPENSSL_free(der);
    return ok;
}

SignatureVerifier opensslVerifier() {
    return SignatureVerifier{opensslSha256, opensslVerify};
}

// A throwaway signing key with its public half as the build setting holds it.
struct TestKey {
    Pkey key;
    std::string publicBase64;

    // If key generation or encoding fails, publicBase64 stays empty, which the test asserts
    // against before it uses the key.
    static TestKey make() {
        TestKey k;
        k.key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
        unsigned char* der = nullptr;
        int n = i2d_PUBKEY(k.key.get(), &der);
        if (n > 0) k.publicBase64 = base64Encode(std::string(reinterpret_cast<char*>(der), n));
        OPENSSL_free(der);
        return k;
    }

    // Base64 r||s over the SHA-256 of bytes, as the release tool writes it.
    std::string sign(std::string_view bytes) const {
        Sha256Digest digest{};
        if (!opensslSha256(bytes, digest)) return {};
        Ctx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
        // The first sign call, without a buffer, reports the largest possible size. The second
        // stores the real length, often shorter because DER drops leading zeros, and the parser
        // below must be given that one.
        std::size_t length = 0;
        if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
            EVP_PKEY_sign(ctx.get(), nullptr, &length, digest.data(), digest.size()) != 1)
            return {};
        std::string der(length, '\0');
        auto* out = reinterpret_cast<unsigned char*>(der.data());
        if (EVP_PKEY_sign(ctx.get(), out, &length, digest.data(), digest.size()) != 1) return {};
        const unsigned char* in = out;
        Sig sig(d2i_ECDSA_SIG(nullptr, &in, static_cast<long>(length)));
        if (!sig) return {};
        std::string rs(64, '\0');
        auto* raw = reinterpret_cast<unsigned char*>(rs.data());
        // Padding to 32 bytes keeps s at offset 32 even when r has leading zero bytes. The result
        // is always 64 bytes, which Base64 turns into 88 characters.
        BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), raw, 32);
        BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), raw + 32, 32);
        return base64Encode(rs);
    }
};

// The content is the same on each run, 70002 bytes starting with M, Z, 7, 138, 13, so only the
// keys and signatures vary.
std::string sampleFile() {
    std::string file = "MZ";
    for (int i = 0; i < 70000; ++i)
        file += static_cast<char>((i * 131 + 7) & 0xff);
    return file;
}

// Takes its own copy, so the caller's bytes stay intact. Changing the lowest bit always gives a
// different byte: M, 0x4d, becomes 0x4c. The position must lie inside the string.
std::string flipped(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}

std::string rawSignature(const std::string& base64) {
    std::string raw;
    base64Decode(base64, raw);
    return raw;
}

TEST(UpdateSignatureOpenssl, CasesOfAGenuineAndAChangedRelease) {
    const TestKey publisher = TestKey::make();
    const TestKey stranger = TestKey::make();
    ASSERT_FALSE(publisher.publicBase64.empty());
    const std::string file = sampleFile();
    const std::string good = publisher.sign(file);
    ASSERT_EQ(good.size(), 88u);
    const std::string raw = rawSignature(good);
    // Still 64 well-formed bytes, so this one has to be turned down by the verification and not by
    // the length check.
    const std::string swapped = base64Encode(raw.substr(32) + raw.substr(0, 32));

    struct Case {
        const char* name;
        std::string bytes;
        std::string signature;
        std::string key;
        SignatureCheck want;
    };
    // The rows separate bad form from bad content. 63 bytes, or text cut to 60 characters (45
    // bytes), are Malformed, while a full-length signature that doesn't fit is a Mismatch. Offset
    // 40 lies in the second half, so that row damages s and leaves r alone.
    const Case cases[] = {
        {"genuine", file, good, publisher.publicBase64, SignatureCheck::Genuine},
        {"first byte flipped", flipped(file, 0), good, publisher.publicBase64,
         SignatureCheck::Mismatch},
        {"middle byte flipped", flipped(file, file.size() / 2), good, publisher.publicBase64,
         SignatureCheck::Mismatch},
        {"last byte flipped", flipped(file, file.size() - 1), good, publisher.publicBase64,
         SignatureCheck::Mismatch},
        {"file cut short", file.substr(0, file.size() - 1), good, publisher.publicBase64,
         SignatureCheck::Mismatch},
        {"signature truncated to 63 bytes", file, base64Encode(raw.substr(0, 63)),
         publisher.publicBase64, SignatureCheck::Malformed},
        {"signature text cut", file, good.substr(0, 60), publisher.publicBase64,
         SignatureCheck::Malformed},
        {"signature bit flipped", file, base64Encode(flipped(raw, 40)), publisher.publicBase64,
         SignatureCheck::Mismatch},
        {"r and s swapped", file, swapped, publisher.publicBase64, SignatureCheck::Mismatch},
        {"signed by another key", file, stranger.sign(file), publisher.publicBase64,
         SignatureCheck::Mismatch},
        {"the other key trusts its own", file, stranger.sign(file), stranger.publicBase64,
         SignatureCheck::Genuine},
        {"unsigned", file, "", publisher.publicBase64, SignatureCheck::Missing},
        {"no key in this build", file, good, "", SignatureCheck::NoTrustedKey},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkUpdateSignature(c.bytes, c.signature, c.key, opensslVerifier()), c.want)
            << c.name;
}

// Signing and checking share opensslSha256, so a wrong digest would still agree with itself in the
// other tests. The first and last byte of the well-known digest of "abc" rule that out.
TEST(UpdateSignatureOpenssl, DigestIsSha256) {
    Sha256Digest d{};
    ASSERT_TRUE(opensslSha256("abc", d));
    EXPECT_EQ(d[0], 0xba);
    EXPECT_EQ(d[31], 0xad);
}

// tools/sign_release.sh makes keys and signatures the check accepts.
class SignReleaseTool : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/zel-sign-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }

    // A file that can't be opened reads as an empty string, which then fails the checks made on
    // the content.
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string trimmed(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }
    // Returns the status from the shell, 0 on success. Each call overwrites out.txt with both
    // output streams, so a test must read it before running the tool again.
    int tool(const std::string& args) const {
        std::string cmd = "bash '" ZEL_SOURCE_DIR "/tools/sign_release.sh' " + args + " >'" + dir_ +
                          "/out.txt' 2>&1";
        return std::system(cmd.c_str());
    }

    std::string dir_;
};

TEST_F(SignReleaseTool, KeyPairAndSignaturesVerify) {
    ASSERT_EQ(tool("keygen '" + dir_ + "/rel'"), 0) << slurp(dir_ + "/out.txt");
    const std::string key = trimmed(slurp(dir_ + "/rel.pub.b64"));
    P256PublicPoint point{};
    ASSERT_TRUE(parseP256PublicKey(key, point)) << key;
    // The public key derived from the private key file must equal the one keygen wrote beside it.
    ASSERT_EQ(tool("pubkey '" + dir_ + "/rel.key'"), 0);
    EXPECT_EQ(trimmed(slurp(dir_ + "/out.txt")), key);

    // Different files, so that some r or s values have leading zero bytes
    // over many runs; each signature must verify and be 64 bytes.
    for (int i = 0; i < 12; ++i) {
        std::string file = sampleFile() + std::to_string(i);
        // The space in the name also checks that the tool copes with such paths.
        const std::string path = dir_ + "/build " + std::to_string(i) + ".exe";
        // The temporary stream closes at the end of this statement, so the whole file is on disk
        // before the tool reads it.
        std::ofstream(path, std::ios::binary) << file;
        ASSERT_EQ(tool("sign '" + path + "' '" + dir_ + "/rel.key' '" + dir_ + "/sig.txt'"), 0)
            << slurp(dir_ + "/out.txt");
        const std::string signature = trimmed(slurp(dir_ + "/sig.txt"));
        EXPECT_EQ(checkUpdateSignature(file, signature, key, opensslVerifier()),
                  SignatureCheck::Genuine)
            << signature;
        EXPECT_EQ(checkUpdateSignature(flipped(file, 100), signature, key, opensslVerifier()),
                  SignatureCheck::Mismatch);
    }
    // Printed instead of written: the same form.
    ASSERT_EQ(tool("sign '" + dir_ + "/build 0.exe' '" + dir_ + "/rel.key'"), 0);
    // Errors go to the same file as the output, so exactly 88 characters also means that nothing
    // else was printed.
    EXPECT_EQ(trimmed(slurp(dir_ + "/out.txt")).size(), 88u);
    // A missing input must show up in the exit status, since callers judge the tool by it.
    EXPECT_NE(tool("sign '" + dir_ + "/missing.exe' '" + dir_ + "/rel.key'"), 0);
}

} // namespace
