// The lenient Base64 reader of remote screen frames.
#include "core/text.h"
#include "ui/rdp/rdp_base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// bytes is a std::string because the result may contain zero bytes; such rows state their length
// explicitly.
struct Case {
    const char* name;
    std::string text;
    std::string bytes;
};

TEST(RdpBase64, Table) {
    // Each character carries 6 bits and only whole bytes are given out: QUJDR holds 30 bits, so
    // three bytes come out and the last 6 bits are dropped. Skipped characters add no bits, so
    // they may fall inside a group.
    const Case cases[] = {
        {"empty", "", ""},
        {"one byte, padded", "QQ==", "A"},
        {"one byte, unpadded", "QQ", "A"},
        {"two bytes", "QUI=", "AB"},
        {"three bytes", "QUJD", "ABC"},
        {"line breaks and blanks skipped", "QU\r\nJD\n R E U= ", "ABCDE"},
        {"tabs and other bytes skipped", "Q\tU*J#D", "ABC"},
        {"stops at the first =", "QUJD=QUJD", "ABC"},
        {"= at the start gives nothing", "=QUJD", ""},
        {"a lone character holds no whole byte", "Q", ""},
        {"leftover bits dropped", "QUJDR", "ABC"},
        {"all 64 characters", "+/+/", std::string("\xFB\xFF\xBF", 3)},
        {"high bytes", "/w==", std::string("\xFF", 1)},
        {"zero bytes", "AAAA", std::string(3, '\0')},
        {"UTF-8 text", "5rO95r6c5aKZ", "泽澜墙"},
        {"non-ASCII bytes in the text are skipped", "QU\xE2\x80\x8BJD", "ABC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zel::rdp::base64Decode(c.text), c.bytes) << c.name;
}

TEST(RdpBase64, RoundTripsTheEncoderOnEveryLength) {
    std::string bytes;
    // Lengths 0 to 299 cover each padding case many times.
    for (int n = 0; n < 300; ++n) {
        const std::string text = zel::base64Encode(bytes);
        ASSERT_EQ(zel::rdp::base64Decode(text), bytes) << n;
        // Wrapped every 76 characters as mail encoders do.
        std::string wrapped;
        for (std::size_t i = 0; i < text.size(); i += 76)
            wrapped += text.substr(i, 76) + "\r\n";
        ASSERT_EQ(zel::rdp::base64Decode(wrapped), bytes) << n;
        // The factor 37 is odd, so 256 consecutive steps produce every byte value once. Appending
        // after the checks makes the first round test empty input.
        bytes += static_cast<char>((n * 37 + 11) & 0xFF);
    }
}

} // namespace
