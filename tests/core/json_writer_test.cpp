/*
 * Checks the text that JsonObject and JsonArray build through chained calls, with members in call
 * order. Some results are read back with the readers from json.h to show that both sides agree.
 */
#include "core/json.h"
#include "core/json_writer.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(JsonWriter, FieldsKeepTheirOrderAndKinds) {
    JsonObject o;
    o.str("name", "张伟").num("port", 8080).boolean("disabled", false).num("neg", -5);
    EXPECT_EQ(o.text(), R"({"name":"张伟","port":8080,"disabled":false,"neg":-5})");
}

TEST(JsonWriter, StringsAreEscapedAndReadBack) {
    const std::string tricky = "a\"b\\c\nd\te";
    JsonObject o;
    o.str("k\"ey", tricky);
    EXPECT_EQ(o.text(), R"({"k\"ey":"a\"b\\c\nd\te"})");
    // The key is passed in its escaped form, because the reader compares it with the text as
    // written.
    EXPECT_EQ(jsonString(o.text(), "k\\\"ey"), tricky);
}

TEST(JsonWriter, NestedObjectsAndArrays) {
    JsonObject inner;
    inner.num("a", 1).str("b", "x");
    JsonArray list;
    list.str("m1").num(2).boolean(true).object(JsonObject().str("c", "d"));
    JsonObject o;
    // raw inserts its text without quotes, so "250" comes out as a number; the caller has to pass
    // valid JSON.
    o.object("priority", inner)
        .array("items", list)
        .object("nodes", JsonObject())
        .array("none", JsonArray())
        .raw("typed", "250");
    EXPECT_EQ(o.text(), R"({"priority":{"a":1,"b":"x"},"items":["m1",2,true,{"c":"d"}],)"
                        R"("nodes":{},"none":[],"typed":250})");
    EXPECT_EQ(jsonArrayItems(jsonArrayText(o.text(), "items")).size(), 4u);
}

TEST(JsonWriter, EmptyWriters) {
    EXPECT_EQ(JsonObject().text(), "{}");
    EXPECT_TRUE(JsonObject().empty());
    EXPECT_EQ(JsonArray().text(), "[]");
}

TEST(JsonWriter, ExtremeNumbers) {
    JsonObject o;
    // The smallest value has no positive counterpart in int64_t, so code that negates it before
    // printing would overflow.
    o.num("min", INT64_MIN).num("max", INT64_MAX);
    EXPECT_EQ(o.text(), R"({"min":-9223372036854775808,"max":9223372036854775807})");
}

} // namespace
} // namespace zel
