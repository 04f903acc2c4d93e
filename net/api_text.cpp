// Token placement in queries and bodies.
#include "core/json.h"
#include "core/text.h"
#include "net/api.h"

namespace zel {

// Only the value is URL-encoded; the key goes in as given. A path that already holds a "?" gets
// "&", so "/a?b=1" becomes "/a?b=1&key=value".
std::string addQueryParam(std::string_view path, std::string_view key, std::string_view value) {
    std::string out(path);
    out += path.find('?') == std::string_view::npos ? '?' : '&';
    out += key;
    out += '=';
    out += urlEncode(value);
    return out;
}

std::string addTokenField(std::string_view body, std::string_view key, std::string_view value) {
    std::string field = "\"";
    field += key;
    field += "\":\"";
    field += jsonEscape(value);
    field += '"';
    if (body.empty()) return "{" + field + "}";
    std::size_t close = body.rfind('}');
    if (close == std::string_view::npos) return std::string(body);
    // Takes what lies between the first character and the last brace: {"a":1} leaves "a":1 and
    // needs a comma, while {} leaves nothing and gets none.
    std::string_view inner = close >= 1 ? body.substr(1, close - 1) : std::string_view();
    std::string out = "{";
    out += inner;
    if (!inner.empty()) out += ',';
    out += field;
    out += '}';
    return out;
}

} // namespace zel
