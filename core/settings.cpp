#include "core/settings.h"

#include "core/json.h"

#include <mutex>

namespace zel {

namespace {

std::mutex g_sessionLock;
Session g_session;

void appendString(std::string& out, std::string_view key, std::string_view value) {
    out += '"';
    out += key;
    out += "\":\"";
    out += jsonEscape(value);
    out += '"';
}

void appendBool(std::string& out, std::string_view key, bool v) {
    out += '"';
    out += key;
    out += "\":";
    out += v ? "true" : "false";
}

void appendInt(std::string& out, std::string_view key, int64_t v) {
    out += '"';
    out += key;
    out += "\":";
    out += std::to_string(v);
}

std::string readSecret(std::string_view content, std::string_view key, const SecretCodec& codec) {
    std::string stored = jsonString(content, key);
    if (stored.empty()) return stored;
    std::string plain;
    if (!codec.unprotect(stored, plain)) return {};
    return plain;
}

void readText(std::string_view content, std::string_view key, std::string& field) {
    std::string v = jsonString(content, key);
    if (!v.empty()) field = std::move(v);
}

void readPort(std::string_view content, std::string_view key, int& field, int fallback) {
    int v = jsonInt(content, key);
    field = v < 1 ? fallback : v;
}

void readFlag(std::string_view content, std::string_view key, bool& field) {
    std::string needle = "\"" + std::string(key) + "\"";
    field = findBytes(content, needle) == kNotFound ? true : jsonBool(content, key);
}

} // namespace

SecretCodec plainSecretCodec() {
    return {[](std::string_view p) { return std::string(p); },
            [](std::string_view s, std::string& p) {
                p.assign(s);
                return true;
            }};
}

DeploymentDefaults parseDeploymentDefaults(std::string_view content, DeploymentDefaults base) {
    readText(content, "deviceKey", base.deviceKey);
    readText(content, "llamaApiKey", base.llamaApiKey);
    readText(content, "backendProbeKey", base.backendProbeKey);
    return base;
}

std::string accountKey(const SavedAccount& a) {
    if (a.isAdmin) return a.adminToken.empty() ? "admin:sid:" + a.sid : "admin:" + a.adminToken;
    return a.sid.empty() ? "tok:" + a.token : "stu:" + a.sid;
}

void dedupeAccounts(std::vector<SavedAccount>& accounts) {
    std::vector<SavedAccount> kept;
    std::vector<std::string> keys;
    for (SavedAccount& a : accounts) {
        if (a.token.empty() && a.adminToken.empty()) continue;
        std::string k = accountKey(a);
        std::size_t i = 0;
        while (i < keys.size() && keys[i] != k)
            ++i;
        if (i == keys.size()) {
            kept.push_back(std::move(a));
            keys.push_back(std::move(k));
        } else if (kept[i].savedAt < a.savedAt) {
            kept[i] = std::move(a);
        }
    }
    accounts = std::move(kept);
}

std::string settingsText(const MasterSettings& s, const Session& cur, const SecretCodec& codec) {
    std::string out;
    out.reserve(1024 + s.accounts.size() * 512);
    out += '{';
    appendString(out, "deviceId", s.deviceId);
    out += ',';
    appendString(out, "baseUrl", s.baseUrl);
    out += ",\"accounts\":[";
    for (std::size_t i = 0; i < s.accounts.size(); ++i) {
        const SavedAccount& a = s.accounts[i];
        if (i) out += ',';
        out += '{';
        appendString(out, "sid", a.sid);
        out += ',';
        appendString(out, "meName", a.name);
        out += ',';
        appendString(out, "token", codec.protect(a.token));
        out += ',';
        appendString(out, "adminToken", codec.protect(a.adminToken));
        out += ',';
        appendBool(out, "isAdmin", a.isAdmin);
        out += ',';
        appendInt(out, "savedAt", a.savedAt);
        out += '}';
    }
    out += "],";
    appendString(out, "token", codec.protect(cur.token));
    out += ',';
    appendString(out, "adminToken", codec.protect(cur.adminToken));
    out += ',';
    appendString(out, "sid", cur.sid);
    out += ',';
    appendString(out, "name", cur.name);
    out += ',';
    appendBool(out, "isAdmin", cur.isAdmin);
    out += ',';
    appendBool(out, "agentEnabled", s.agentEnabled);
    out += ',';
    appendString(out, "agentExe", s.agentExe);
    out += ',';
    appendString(out, "deviceKey", codec.protect(s.deviceKey));
    out += ',';
    appendString(out, "deviceName", s.deviceName);
    out += ',';
    appendBool(out, "proxyEnabled", s.proxyEnabled);
    out += ',';
    appendString(out, "proxyNode", s.proxyNode);
    out += ',';
    appendString(out, "proxyScript", s.proxyScript);
    out += ',';
    appendInt(out, "proxyPort", s.proxyPort);
    out += ',';
    appendBool(out, "frpcEnabled", s.frpcEnabled);
    out += ',';
    appendString(out, "frpcExe", s.frpcExe);
    out += ',';
    appendString(out, "frpcConfig", s.frpcConfig);
    out += ',';
    appendBool(out, "gatewayEnabled", s.gatewayEnabled);
    out += ',';
    appendInt(out, "gatewayPort", s.gatewayPort);
    out += ',';
    appendBool(out, "llamaEnabled", s.llamaEnabled);
    out += ',';
    appendString(out, "llamaExe", s.llamaExe);
    out += ',';
    appendString(out, "llamaModel", s.llamaModel);
    out += ',';
    appendInt(out, "llamaPort", s.llamaPort);
    out += ',';
    appendString(out, "llamaApiKey", codec.protect(s.llamaApiKey));
    out += '}';
    return out;
}

bool mergeSettingsText(MasterSettings& s, std::string_view content, const SecretCodec& codec,
                       const std::function<std::string()>& makeDeviceId) {
    if (content.empty()) return false;

    readText(content, "deviceId", s.deviceId);
    if (s.deviceId.empty()) s.deviceId = makeDeviceId();
    readText(content, "baseUrl", s.baseUrl);

    std::string arr = jsonArrayText(content, "accounts");
    if (!arr.empty()) {
        for (std::string_view e : jsonArrayItemViews(arr)) {
            SavedAccount a;
            a.sid = jsonString(e, "sid");
            a.name = jsonString(e, "meName");
            if (a.name.empty()) a.name = jsonString(e, "name");
            a.token = readSecret(e, "token", codec);
            a.adminToken = readSecret(e, "adminToken", codec);
            a.isAdmin = jsonBool(e, "isAdmin");
            // 64-bit seconds are written in full; reading goes through the
            // 32-bit reader and saturates beyond its range.
            a.savedAt = jsonInt(e, "savedAt");
            if (!a.token.empty() || !a.adminToken.empty()) s.accounts.push_back(std::move(a));
        }
    }
    if (s.accounts.empty()) {
        SavedAccount a;
        a.token = readSecret(content, "token", codec);
        a.adminToken = readSecret(content, "adminToken", codec);
        if (!a.token.empty() || !a.adminToken.empty()) {
            a.sid = jsonString(content, "sid");
            a.name = jsonString(content, "name");
            a.isAdmin = jsonBool(content, "isAdmin");
            s.accounts.push_back(std::move(a));
        }
    }
    s.selectedAccount = s.accounts.empty() ? -1 : 0;

    readFlag(content, "agentEnabled", s.agentEnabled);
    readText(content, "agentExe", s.agentExe);
    {
        std::string v = readSecret(content, "deviceKey", codec);
        if (!v.empty()) s.deviceKey = std::move(v);
    }
    readText(content, "deviceName", s.deviceName);
    readFlag(content, "proxyEnabled", s.proxyEnabled);
    readText(content, "proxyNode", s.proxyNode);
    readText(content, "proxyScript", s.proxyScript);
    readPort(content, "proxyPort", s.proxyPort, 8090);
    readFlag(content, "frpcEnabled", s.frpcEnabled);
    readText(content, "frpcExe", s.frpcExe);
    readText(content, "frpcConfig", s.frpcConfig);
    readFlag(content, "gatewayEnabled", s.gatewayEnabled);
    readPort(content, "gatewayPort", s.gatewayPort, 1235);
    readFlag(content, "llamaEnabled", s.llamaEnabled);
    readText(content, "llamaExe", s.llamaExe);
    readText(content, "llamaModel", s.llamaModel);
    readPort(content, "llamaPort", s.llamaPort, 58390);
    {
        std::string v = readSecret(content, "llamaApiKey", codec);
        if (!v.empty()) s.llamaApiKey = std::move(v);
    }

    std::size_t before = s.accounts.size();
    dedupeAccounts(s.accounts);
    s.selectedAccount = s.accounts.empty() ? -1 : 0;
    return s.accounts.size() != before;
}

void rememberAccountIn(MasterSettings& s, const SavedAccount& a) {
    std::string k = accountKey(a);
    for (std::size_t i = 0; i < s.accounts.size(); ++i) {
        if (accountKey(s.accounts[i]) == k) {
            s.accounts[i] = a;
            s.selectedAccount = static_cast<int>(i);
            return;
        }
    }
    s.accounts.push_back(a);
    s.selectedAccount = static_cast<int>(s.accounts.size()) - 1;
}

bool selectAccountIn(MasterSettings& s, int index) {
    if (index < 0 || index >= static_cast<int>(s.accounts.size())) return false;
    s.selectedAccount = index;
    return true;
}

void forgetCurrentAccountIn(MasterSettings& s) {
    if (s.selectedAccount >= 0 && s.selectedAccount < static_cast<int>(s.accounts.size()))
        s.accounts.erase(s.accounts.begin() + s.selectedAccount);
    s.selectedAccount = s.accounts.empty() ? -1 : 0;
}

Session sessionFor(const MasterSettings& s) {
    Session out;
    if (s.selectedAccount >= 0 && s.selectedAccount < static_cast<int>(s.accounts.size())) {
        const SavedAccount& a = s.accounts[static_cast<std::size_t>(s.selectedAccount)];
        out.token = a.token;
        out.adminToken = a.adminToken;
        out.sid = a.sid;
        out.name = a.name;
        out.isAdmin = a.isAdmin;
    }
    return out;
}

MasterSettings& settings() {
    static MasterSettings s;
    return s;
}

Session sessionSnapshot() {
    std::lock_guard<std::mutex> lock(g_sessionLock);
    return g_session;
}

void applySelectedAccount() {
    Session next = sessionFor(settings());
    std::lock_guard<std::mutex> lock(g_sessionLock);
    g_session = std::move(next);
}

} // namespace zel
