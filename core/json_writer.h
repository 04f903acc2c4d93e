// Request bodies: a JSON object written field by field in the order given.
//
// Strings are escaped with jsonEscape, numbers and booleans are bare, nested
// objects and arrays are written by their own writers. Nothing is reordered,
// deduplicated or validated: the text is exactly the fields as added.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

class JsonArray;

class JsonObject {
  public:
    JsonObject& str(std::string_view key, std::string_view value);
    JsonObject& num(std::string_view key, int64_t value);
    JsonObject& boolean(std::string_view key, bool value);
    // A value that is already JSON text (a number kept as typed, say).
    JsonObject& raw(std::string_view key, std::string_view json);
    JsonObject& object(std::string_view key, const JsonObject& value);
    JsonObject& array(std::string_view key, const JsonArray& value);

    bool empty() const { return fields_.empty(); }
    // "{...}"
    std::string text() const;

  private:
    void key(std::string_view key);
    std::string fields_; // the fields without the braces
};

class JsonArray {
  public:
    JsonArray& str(std::string_view value);
    JsonArray& num(int64_t value);
    JsonArray& boolean(bool value);
    JsonArray& raw(std::string_view json);
    JsonArray& object(const JsonObject& value);

    bool empty() const { return items_.empty(); }
    // "[...]"
    std::string text() const;

  private:
    void next();
    std::string items_;
};

} // namespace zel
