/*
 * Pins the behaviour of the small JSON readers, the escaper and the byte search. The readers take
 * the first quoted occurrence of a key and do not parse the whole text, so nesting is ignored and
 * odd input gives a fixed fallback, not an error. Many cases record such limits, and callers may
 * depend on them. jsonEscape is also checked against jsonString by a round trip, and findBytes
 * against the standard search on generated texts.
 */
#include "core/json.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

struct StringCase {
    const char* text;
    const char* key;
    // An empty text is expected for a missing key, a missing colon and a value that is not a
    // string alike, so the result does not tell them apart.
    const char* expected;
};

TEST(JsonString, ReadsFirstQuotedOccurrence) {
    // Once the quoted key is found, a colon has to follow. In the case where "name" first appears
    // as a value, a comma follows and the search does not move on to the real key. Line breaks are
    // skipped before the colon but not after it.
    const StringCase cases[] = {
        {R"({"name":"token"})", "nam", ""}, // partial keys never match
        {R"({"name":"token"})", "name", "token"},
        {R"({"error":"name","name":"x"})", "name", ""},          // first occurrence is a value
        {R"({"profile":{"name":"a"},"name":"b"})", "name", "a"}, // nesting is ignored
        {R"({"name" : "x"})", "name", "x"},                      // blanks around the colon
        {"{\"name\" \r\n: \"x\"}", "name", "x"},                 // line breaks before the colon
        {"{\"name\":\n\"x\"}", "name", ""},                      // line break after the colon
        {"{\"name\":\t \"x\"}", "name", "x"},
        {R"({"n":42})", "n", ""}, // not a string
        {R"({"n":null})", "n", ""},
        {R"({"s":"a\"b"})", "s", "a\"b"},
        {R"({"s":"a\\b"})", "s", "a\\b"},
        {R"({"s":"a\/b\n\t\r"})", "s", "a/b\n\t\r"},
        {R"({"s":"\b\f\x"})", "s", "bfx"},
        {R"({"s":"\u4e2d文"})", "s", "?文"}, // \u escapes are lost as "?"
        {R"({"s":"中文"})", "s", "中文"},    // raw UTF-8 passes
        {R"({"s":"unterminated)", "s", "unterminated"},
        {R"({"s":"ends\)", "s", "ends\\"}, // trailing backslash kept
        {R"({"s")", "s", ""},              // no colon
        {R"("s":)", "s", ""},              // colon at the end
        {"", "s", ""},
        {R"({"":"empty key"})", "", "empty key"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonString(c.text, c.key), c.expected) << c.text;
}

TEST(JsonUnescape, TableOfEscapes) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(a\"b)", "a\"b"}, {R"(\\)", "\\"}, {R"(\/)", "/"},       {R"(\n)", "\n"},
        {R"(\r)", "\r"},     {R"(\t)", "\t"}, {R"(\u0041x)", "?x"}, {R"(\b)", "b"},
        {R"(\f)", "f"},      {R"(\q)", "q"},  {R"(end\)", "end\\"}, {R"(\u12)", "u12"},
        {R"(\u1234)", "?"},  {"", ""},
    };
    for (const auto& [raw, want] : cases)
        EXPECT_EQ(jsonUnescape(raw), want) << raw;
}

TEST(JsonInt, NumbersQuotedOrBare) {
    // Reading stops at the first character that cannot continue the number: 12.7 gives 12 and 1-2
    // gives 1. Without digits the result is 0, the same as for a missing key. The smallest value
    // is written as a subtraction because 2147483648 does not fit in an int.
    const std::pair<const char*, int32_t> cases[] = {
        {R"({"id":"42"})", 42},
        {R"({"id":42})", 42},
        {R"({"id":-7})", -7},
        {R"({"id":null})", 0},
        {R"({"id":12.7})", 12},
        {R"({"id":1-2})", 1},
        {R"({"id":"abc"})", 0},
        {R"({"id":1700000000000})", 2147483647}, // saturates
        {R"({"id":-99999999999})", -2147483647 - 1},
        {R"({"id":"2147483647"})", 2147483647},
        {R"({"id":"-2147483648"})", -2147483647 - 1},
        {R"({"other":1})", 0},
        {R"({"id": 	 5})", 5},
        {"{\"id\":\n5}", 0},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(jsonInt(text, "id"), want) << text;
}

TEST(JsonBool, FirstCharacterDecides) {
    // A leading 1 is enough for true, so 10 and 123 pass. The quoted "true" begins with a quote
    // and reads as false, as does a missing key.
    const std::pair<const char*, bool> cases[] = {
        {R"({"ok":true})", true},   {R"({"ok":1})", true},       {R"({"ok":10})", true},
        {R"({"ok":123})", true},    {R"({"ok":false})", false},  {R"({"ok":0})", false},
        {R"({"ok":null})", false},  {R"({"ok":"true"})", false}, {R"({"x":true})", false},
        {R"({"ok":  true})", true}, {R"({"ok":)", false},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(jsonBool(text, "ok"), want) << text;
}

TEST(JsonContainers, ArrayAndObjectText) {
    EXPECT_EQ(jsonArrayText(R"({"a":[1,[2,3]],"b":1})", "a"), "[1,[2,3]]");
    // A "]" inside a string ends the array early: brackets are counted blindly.
    EXPECT_EQ(jsonArrayText(R"({"a":["x]y","z"]})", "a"), R"(["x])");
    // An array that never closes gives nothing, not the part read so far. A value of the other
    // container kind gives nothing as well.
    EXPECT_EQ(jsonArrayText(R"({"a":[1,2})", "a"), "");
    EXPECT_EQ(jsonArrayText(R"({"a":{}})", "a"), "");
    EXPECT_EQ(jsonArrayText(R"({"a": [ ]})", "a"), "[ ]");
    EXPECT_EQ(jsonObjectText(R"({"p":{"n":{"m":1}},"q":2})", "p"), R"({"n":{"m":1}})");
    EXPECT_EQ(jsonObjectText(R"({"p":[]})", "p"), "");
    EXPECT_EQ(jsonObjectText(R"({"p":{)", "p"), "");
}

TEST(JsonArrayItems, SplitsTopLevelElements) {
    using V = std::vector<std::string>;
    // Matching outer brackets are removed, then the text is split at commas outside strings and
    // nested containers. An empty item is kept in the middle but dropped at the end: [1,,2] gives
    // three items, [1,2,] gives two. Blanks around an item stay, except around the last one.
    // Unlike in jsonArrayText, a bracket inside a string does not count.
    const std::pair<const char*, V> cases[] = {
        {"", V{}},
        {" \t\r\n ", V{}},
        {"[]", V{}},
        {"[ ]", V{}},
        {"[1,2,]", V{"1", "2"}},
        {"[1,,2]", V{"1", "", "2"}},
        {R"([{"a":1}, {"b":[1,2]}])", V{R"({"a":1})", R"({"b":[1,2]})"}},
        {R"(["a,b","c\"]d"])", V{R"("a,b")", R"("c\"]d")"}},
        {"1, 2 ,3", V{"1", " 2 ", "3"}}, // bare list, inner blanks kept
        {"[1,2] trailing", V{"1", "2"}},
        {"[1,[2", V{"[1,[2"}}, // unmatched: the whole text is split
        {" [ 1 , 2 ] ", V{" 1 ", "2"}},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(jsonArrayItems(text), want) << text;
}

TEST(JsonEscape, WriterRules) {
    // A carriage return is dropped, and a control byte such as 0x01 passes through unescaped.
    const std::pair<const char*, const char*> cases[] = {
        {"a\tb", R"(a\tb)"},    {"line\r\n", R"(line\n)"}, {"q\"b\\", R"(q\"b\\)"},
        {"\x01raw", "\x01raw"}, {"中文", "中文"},          {"", ""},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(jsonEscape(text), want) << text;
}

TEST(JsonEscape, RoundTripsThroughReader) {
    // None of these holds a carriage return, which jsonEscape drops and the reader could not bring
    // back.
    const char* values[] = {"plain", "with \"quotes\"", "back\\slash", "tab\tand\nline", "中文/文"};
    for (const char* v : values) {
        std::string body = "{\"k\":\"" + jsonEscape(v) + "\"}";
        EXPECT_EQ(jsonString(body, "k"), v);
    }
}

TEST(FindBytes, EdgePositions) {
    EXPECT_EQ(findBytes("abcabc", "abc"), 0u);
    // The start offset is inclusive, and the result still counts from the beginning of the text.
    EXPECT_EQ(findBytes("abcabc", "abc", 1), 3u);
    EXPECT_EQ(findBytes("abcabc", "c"), 2u);
    EXPECT_EQ(findBytes("ab", "abc"), kNotFound);
    EXPECT_EQ(findBytes("aaab", "aab"), 1u);
    // A start equal to the text's length is allowed and finds nothing.
    EXPECT_EQ(findBytes("xyz", "z", 3), kNotFound);
    EXPECT_EQ(findBytes("", "a"), kNotFound);
    // The explicit size keeps the bytes after the NUL, so the match at 3 shows that the search
    // does not stop there.
    std::string withNul("a\0b\"k\"", 6);
    EXPECT_EQ(findBytes(withNul, "\"k\""), 3u);
}

} // namespace

namespace {

// The vectorised search must agree with the plain one at every alignment,
// including matches that straddle the 16-byte blocks and the text's end.
TEST(FindBytes, AgreesWithPlainSearch) {
    // The fixed seed makes each run produce the same texts, so a failing round can be repeated.
    uint32_t seed = 12345;
    auto next = [&] {
        // Unsigned overflow wraps by definition, which this generator needs. The shift drops the
        // low bits, which repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int round = 0; round < 3000; ++round) {
        // Up to 89 bytes drawn from five characters: long enough for several 16-byte blocks and a
        // remainder, with few enough characters that full and partial matches are common.
        std::string hay(next() % 90, 'x');
        for (char& c : hay)
            c = "ab\"k:"[next() % 5];
        std::string needle(1 + next() % 6, 'x');
        for (char& c : needle)
            c = "ab\"k:"[next() % 5];
        // The added 1 lets the start fall exactly on the end of the text.
        std::size_t from = hay.empty() ? 0 : next() % (hay.size() + 1);
        std::size_t want = std::string_view(hay).find(needle, from);
        std::size_t got = findBytes(hay, needle, from);
        // kNotFound is mapped to npos first, so the two need not have the same value.
        ASSERT_EQ(got == kNotFound ? std::string_view::npos : got, want)
            << "hay=" << hay << " needle=" << needle << " from=" << from;
    }
}

} // namespace
