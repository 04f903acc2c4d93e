/*
 * Checks that jsonIsObject accepts complete JSON objects, with blanks allowed around them, and
 * refuses other values, malformed text and trailing data.
 */
#include "core/json_check.h"

#include <gtest/gtest.h>

#include <string>

namespace zel {
namespace {

TEST(JsonCheck, ObjectsWrittenWholeAreAccepted) {
    for (
        const char* text : {
            "{}",
            " {\"a\":1} \n",
            R"({"deviceId":"d","accounts":[{"sid":"s","savedAt":1700000000,"isAdmin":false}],"x":null})",
            R"({"n":-0.5e+3,"m":0,"e":1E9,"s":"\"\\\/\b\f\n\r\t\u00e9","a":[[],{},[1,[2]]]})",
            R"({"中文":"值"})",
        })
        EXPECT_TRUE(jsonIsObject(text)) << text;
}

TEST(JsonCheck, CutShortOrNotJsonIsRefused) {
    const std::string whole =
        R"({"deviceId":"d","accounts":[{"sid":"s","token":"t"}],"port":8090})";
    // Tries each proper prefix, from the empty text to the one that lacks only the last brace, so
    // a file cut short at any byte is refused.
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(jsonIsObject(whole.substr(0, n))) << n;
    for (const char* text : {
             "",
             "[]",
             "\"x\"",
             "1",
             "{\"a\":1}{}",
             "{\"a\":1,}",
             "{\"a\"}",
             "{a:1}",
             "{\"a\":01}",
             "{\"a\":1.}",
             "{\"a\":-}",
             "{\"a\":tru}",
             "{\"a\":\"\\x\"}",
             "{\"a\":\"\\u12g4\"}",
             "{\"a\":\"line\nbreak\"}",
             "{\"a\":[1 2]}",
             "{\"a\":[1,]}",
             "\x89PNG\r\n",
         })
        EXPECT_FALSE(jsonIsObject(text)) << text;
    // The object takes 7 bytes, and the explicit size of 8 brings in the NUL. Without it the
    // string would end before the NUL and be valid.
    EXPECT_FALSE(jsonIsObject(std::string("{\"a\":1}\0", 8))); // a stray byte after the end
}

TEST(JsonCheck, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    // The brackets are balanced, so only the depth can be the reason for refusal. 100 levels must
    // still pass.
    std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_FALSE(jsonIsObject(deep));
    std::string fine = "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}";
    EXPECT_TRUE(jsonIsObject(fine));
}

} // namespace
} // namespace zel
