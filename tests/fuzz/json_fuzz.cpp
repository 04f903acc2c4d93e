// Fuzzes the scanning readers: any input must be read without a fault.
#include "core/json.h"
#include "core/text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Two kinds of check run on one input. Most readers only have to return, so their results are
// thrown away, while the search, the escaping and the base64 coding are compared with a known
// answer and trap on a difference.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    static const char* keys[] = {"name", "ok", "id", "accounts", "profile", "", "a"};
    for (const char* k : keys) {
        (void)zel::jsonString(text, k);
        (void)zel::jsonInt(text, k);
        (void)zel::jsonBool(text, k);
        std::string arr = zel::jsonArrayText(text, k);
        for (const std::string& item : zel::jsonArrayItems(arr))
            (void)zel::jsonString(item, k);
        (void)zel::jsonObjectText(text, k);
    }
    (void)zel::jsonArrayItems(text);
    // Needs three bytes so that the haystack, which starts at byte 1, holds at least two. The
    // needle starts at byte 0 and is 1 to 8 bytes long, capped at size - 1: with size 3 and a
    // first byte of 7, 8 is cut to 2.
    if (size > 2) {
        std::string_view needle =
            text.substr(0, 1 + data[0] % 8 > size - 1 ? size - 1 : 1 + data[0] % 8);
        std::string_view hay = text.substr(1);
        std::size_t want = hay.find(needle);
        std::size_t got = zel::findBytes(hay, needle);
        if ((got == zel::kNotFound ? std::string_view::npos : got) != want) __builtin_trap();
    }
    std::string un = zel::jsonUnescape(text);
    // Escaping then reading back must give the input minus carriage returns.
    std::string body = "{\"k\":\"" + zel::jsonEscape(text) + "\"}";
    std::string back = zel::jsonString(body, "k");
    // jsonEscape drops carriage returns, so "a\r\nb" has to come back as "a\nb".
    std::string expect;
    for (char c : text)
        if (c != '\r') expect += c;
    if (back != expect) __builtin_trap();
    std::string decoded;
    if (zel::base64Decode(zel::base64Encode(text), decoded) && decoded != text) __builtin_trap();
    (void)zel::toUtf8(zel::toWide(text));
    return 0;
}
