/*
 * Checks how a token is attached to a request: percent-encoded at the end of a path, or
 * JSON-escaped as the last field of a body.
 */
#include "net/api.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

TEST(AddQueryParam, SeparatorAndEncoding) {
    struct Case {
        const char* path;
        const char* key;
        const char* value;
        const char* want;
    };
    // A path that already has a "?" is continued with "&", and an empty value still writes its
    // key.
    const Case cases[] = {
        {"/room/list", "token", "a b", "/room/list?token=a%20b"},
        {"/admin/version?channel=master&current=1.0", "adminToken", "t",
         "/admin/version?channel=master&current=1.0&adminToken=t"},
        {"/x", "token", "", "/x?token="},
        {"/x", "token", "q\"t", "/x?token=q%22t"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addQueryParam(c.path, c.key, c.value), c.want);
}

TEST(AddTokenField, TokenIsAlwaysTheLastField) {
    struct Case {
        const char* body;
        const char* value;
        const char* want;
    };
    // The last closing brace is where the field goes in: the inner brace of "b" is passed over and
    // " trailing" is cut off. An empty object gets no comma.
    const Case cases[] = {
        {"", "t", R"({"token":"t"})"},
        {"{}", "t", R"({"token":"t"})"},
        {R"({"id":"5"})", "t", R"({"id":"5","token":"t"})"},
        {R"({"a":{"b":1}} trailing)", "t", R"({"a":{"b":1},"token":"t"})"},
        {R"({"id":"5")", "t", R"({"id":"5")"}, // no closing brace: sent without a token
        {"{}", "q\"t\\", R"({"token":"q\"t\\"})"},
        {"}", "t", R"({"token":"t"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addTokenField(c.body, "token", c.value), c.want) << c.body;
}

} // namespace
