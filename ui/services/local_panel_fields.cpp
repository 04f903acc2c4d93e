/*
 * Moves values between the settings record and the texts of the panel's edit fields, with no
 * window calls of its own. initialFieldText supplies what a field opens with; storeGroupFields
 * goes the other way, asking a callback for the current texts of one service and writing them
 * back. On that way back texts pass through trimField and ports through portFieldValue, so
 * unusable port input turns into a default instead of an error.
 */
#include "ui/services/local_panel_fields.h"

#include "ui/services/local_panel_controls.h"

namespace zel::svc {

namespace {

bool isFieldBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Wider than isFieldBlank by vertical tab and form feed: a port after a form feed still reads,
// while trimField would keep that character in a text.
bool isLeadingBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

constexpr int kHighestPort = 65535;

} // namespace

std::string trimField(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isFieldBlank(text[begin]))
        ++begin;
    // For an all-blank text the first loop has already brought begin up to end, so this one does
    // not run and the result is empty.
    while (end > begin && isFieldBlank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

int portFieldValue(std::string_view text, int fallback) {
    std::size_t i = 0;
    while (i < text.size() && isLeadingBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Stops counting once past the highest port: the rest cannot bring it back.
    long long value = 0;
    // " 8080abc" gives 8080. "9999999999" stops growing at 99999, which is already out of range,
    // so a long run of digits cannot overflow.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value <= kHighestPort) value = value * 10 + (text[i] - '0');
    // The sign is tested apart because value holds the digits alone: "-80" arrives here as 80. A
    // text without digits arrives as 0 and falls back too.
    if (negative || value < 1 || value > kHighestPort) return fallback;
    return static_cast<int>(value);
}

std::string initialFieldText(const MasterSettings& s, int fieldId) {
    switch (fieldId) {
    case kFrpcConfigField:
        return s.frpcConfig;
    case kProxyScriptField:
        return s.proxyScript;
    case kGatewayPortField:
        return std::to_string(s.gatewayPort);
    case kLlamaModelField:
        return s.llamaModel;
    case kLlamaPortField:
        return std::to_string(s.llamaPort);
    case kAgentExeField:
        return s.agentExe;
    case kDeviceKeyField:
        return s.deviceKey;
    case kDeviceNameField:
        return s.deviceName;
    default:
        return std::string();
    }
}

void storeGroupFields(MasterSettings& s, LocalService service, const FieldTextReader& fieldText) {
    switch (service) {
    case LocalService::Frpc:
        s.frpcConfig = trimField(fieldText(kFrpcConfigField));
        break;
    case LocalService::Backend:
        s.proxyScript = trimField(fieldText(kProxyScriptField));
        break;
    case LocalService::Gateway:
        // The fallback is the built-in default, not the port stored before, so emptying the field
        // resets the port.
        s.gatewayPort = portFieldValue(fieldText(kGatewayPortField), kDefaultGatewayPort);
        break;
    case LocalService::Llama:
        s.llamaModel = trimField(fieldText(kLlamaModelField));
        s.llamaPort = portFieldValue(fieldText(kLlamaPortField), kDefaultLlamaPort);
        break;
    case LocalService::Agent:
        s.agentExe = trimField(fieldText(kAgentExeField));
        s.deviceKey = trimField(fieldText(kDeviceKeyField));
        s.deviceName = trimField(fieldText(kDeviceNameField));
        break;
    }
}

std::string browseStartName(const MasterSettings& s, LocalService service) {
    switch (service) {
    case LocalService::Frpc:
        return s.frpcConfig;
    case LocalService::Llama:
        return s.llamaModel;
    case LocalService::Agent:
        return s.agentExe;
    case LocalService::Backend:
    case LocalService::Gateway:
        break;
    }
    return std::string();
}

} // namespace zel::svc
