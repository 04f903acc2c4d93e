/*
 * Builds JSON text by appending to one string. Both builders hold just the comma-joined contents,
 * and text() adds the outer brackets to a copy, so a builder can be read and then extended.
 * Strings are escaped through jsonEscape; nested builders go through raw as finished text. On a
 * new object, str("a", "x") then num("b", 2) gives {"a":"x","b":2}.
 */
#include "core/json_writer.h"

#include "core/json.h"

namespace zel {

namespace {

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    out += jsonEscape(text);
    out += '"';
}

} // namespace

void JsonObject::key(std::string_view key) {
    // Empty contents mean this is the first member. Names aren't compared, so a repeated one is
    // written twice.
    if (!fields_.empty()) fields_ += ',';
    appendQuoted(fields_, key);
    fields_ += ':';
}

JsonObject& JsonObject::str(std::string_view k, std::string_view value) {
    key(k);
    appendQuoted(fields_, value);
    return *this;
}

JsonObject& JsonObject::num(std::string_view k, int64_t value) {
    key(k);
    fields_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::boolean(std::string_view k, bool value) {
    key(k);
    fields_ += value ? "true" : "false";
    return *this;
}

// The json argument must be one complete JSON value, as it goes in unescaped and unchecked.
JsonObject& JsonObject::raw(std::string_view k, std::string_view json) {
    key(k);
    fields_ += json;
    return *this;
}

// Takes the text as it is now; members added to value later don't show up here.
JsonObject& JsonObject::object(std::string_view k, const JsonObject& value) {
    return raw(k, value.text());
}

JsonObject& JsonObject::array(std::string_view k, const JsonArray& value) {
    return raw(k, value.text());
}

std::string JsonObject::text() const {
    std::string out;
    out.reserve(fields_.size() + 2);
    out += '{';
    out += fields_;
    out += '}';
    return out;
}

void JsonArray::next() {
    // An empty string item still counts as an item, since its two quotes make items_ non-empty.
    if (!items_.empty()) items_ += ',';
}

JsonArray& JsonArray::str(std::string_view value) {
    next();
    appendQuoted(items_, value);
    return *this;
}

JsonArray& JsonArray::num(int64_t value) {
    next();
    items_ += std::to_string(value);
    return *this;
}

JsonArray& JsonArray::boolean(bool value) {
    next();
    items_ += value ? "true" : "false";
    return *this;
}

JsonArray& JsonArray::raw(std::string_view json) {
    next();
    items_ += json;
    return *this;
}

JsonArray& JsonArray::object(const JsonObject& value) {
    return raw(value.text());
}

std::string JsonArray::text() const {
    std::string out;
    out.reserve(items_.size() + 2);
    out += '[';
    out += items_;
    out += ']';
    return out;
}

} // namespace zel
