/*
 * Checks the text helpers against tables of input and expected output: escaping for URLs, Base64
 * in both directions, conversion between UTF-8 and wide text, and the display of durations, sizes
 * and time stamps. The formatters take their numbers as text, so empty, negative and partly
 * numeric input has a defined result too.
 */
#include "core/format.h"
#include "core/text.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace zel;

namespace {

// Escaping works on bytes, so one Chinese character becomes three escapes, and a blank becomes
// %20, not a plus sign.
TEST(UrlEncode, UnreservedKeptOthersEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"a b", "a%20b"},     {"a&b", "a%26b"},
        {"~._-", "~._-"},     {"+", "%2B"},
        {"中", "%E4%B8%AD"},  {"", ""},
        {"AZaz09", "AZaz09"}, {std::string("\0/", 2), "%00%2F"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(urlEncode(in), want) << in;
}

TEST(Base64, EncodeAndDecode) {
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "YWJj"},
        {"ab", "YWI="},
        {"a", "YQ=="},
        {"", ""},
        {std::string("\xff\x00\xfe", 3), "/wD+"},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(base64Encode(in), want);
        std::string back;
        ASSERT_TRUE(base64Decode(want, back));
        EXPECT_EQ(back, in);
    }
    std::string out;
    EXPECT_FALSE(base64Decode("YW J", out));
    // One Base64 character carries 6 bits, too few for a byte.
    EXPECT_FALSE(base64Decode("Y", out));
}

TEST(WideText, RoundTripAndReplacement) {
    EXPECT_EQ(toWide("泽澜墙 ok"), L"泽澜墙 ok");
    EXPECT_EQ(toUtf8(L"泽澜墙 ok"), "泽澜墙 ok");
    EXPECT_EQ(toWide(""), L"");
    EXPECT_EQ(toUtf8(L""), "");
    // Invalid UTF-8 becomes U+FFFD instead of being dropped.
    std::wstring bad = toWide("a\xff"
                              "b");
    EXPECT_EQ(bad, std::wstring(L"a\xFFFD"
                                L"b"));
    // A character outside the basic plane survives a round trip.
    EXPECT_EQ(toUtf8(toWide("\xF0\x9F\x98\x80")), "\xF0\x9F\x98\x80");
}

TEST(Formatters, DurationAndSize) {
    // Minutes do not roll over into hours, and reading stops at the first non-digit: "75abc" is 75
    // seconds, 01:15.
    const std::pair<const char*, const wchar_t*> durations[] = {
        {"0", L"00:00"},  {"59", L"00:59"}, {"61", L"01:01"},    {"5400", L"90:00"},
        {"-5", L"00:00"}, {"", L"00:00"},   {"75abc", L"01:15"},
    };
    for (const auto& [in, want] : durations)
        EXPECT_EQ(formatDuration(in), want) << in;

    // The unit changes at 1048576 bytes; one byte less is 1023.999 KB and rounds to 1024.0 KB.
    const std::pair<const char*, const wchar_t*> sizes[] = {
        {"0", L"0 KB"},         {"", L"0 KB"},
        {"-3", L"0 KB"},        {"500", L"0.5 KB"},
        {"1536", L"1.5 KB"},    {"1048575", L"1024.0 KB"},
        {"1048576", L"1.0 MB"}, {"20971520", L"20.0 MB"},
    };
    for (const auto& [in, want] : sizes)
        EXPECT_EQ(formatFileSize(in), want) << in;
}

TEST(Formatters, TimestampInLocalTime) {
    EXPECT_EQ(formatTimestampMs("0"), L"");
    EXPECT_EQ(formatTimestampMs(""), L"");
    EXPECT_EQ(formatTimestampMs("-5"), L"");
    // Shape is fixed; the hour depends on the local zone.
    std::wstring s = formatTimestampMs("1700000000123");
    // Stops here on a wrong length, since the checks below index into the text.
    ASSERT_EQ(s.size(), 19u);
    EXPECT_EQ(s.substr(0, 8), L"2023-11-");
    EXPECT_EQ(s[10], L' ');
    EXPECT_EQ(s.substr(16), L":20");
}

} // namespace
