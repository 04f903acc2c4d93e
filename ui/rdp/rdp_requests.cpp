/*
 * Writes the JSON bodies and query strings of the remote desktop requests; the device variants
 * differ from the own computer's by carrying the device id.
 */
#include "ui/rdp/rdp_requests.h"

#include "core/json_writer.h"
#include "core/text.h"

namespace zel::rdp {

namespace {

void addInputFields(JsonObject& o, const InputEvent& e) {
    o.str("type", e.type).num("x", e.x).num("y", e.y).str("button", e.button);
}

} // namespace

std::string authBody(std::string_view winUser, std::string_view winPwd) {
    return JsonObject().str("winUser", winUser).str("winPwd", winPwd).text();
}

std::string inputBody(const InputEvent& e) {
    JsonObject o;
    addInputFields(o, e);
    return o.text();
}

InputEvent releaseEvent() {
    // The same names as actionNames gives for LeftUp, so the server sees an ordinary release.
    return InputEvent{"up", 0, 0, "left"};
}

} // namespace zel::rdp

namespace zel::devrdp {

std::string statusPath(std::string_view deviceId) {
    return "/admin/device/rdp/status?deviceId=" + urlEncode(deviceId);
}

std::string authBody(std::string_view deviceId, std::string_view winUser, std::string_view winPwd) {
    return JsonObject()
        .str("deviceId", deviceId)
        .str("winUser", winUser)
        .str("winPwd", winPwd)
        .text();
}

std::string inputBody(std::string_view deviceId, const rdp::InputEvent& e) {
    JsonObject o;
    o.str("deviceId", deviceId);
    // These fields have to stay in step with addInputFields, which writes them for the own
    // computer.
    o.str("type", e.type).num("x", e.x).num("y", e.y).str("button", e.button);
    return o.text();
}

std::string streamSuffix(std::string_view adminToken, std::string_view deviceId) {
    // Only the id is encoded below; the token must already be in the form a query string takes.
    std::string s(adminToken);
    s += "&deviceId=";
    s += urlEncode(deviceId);
    return s;
}

} // namespace zel::devrdp
