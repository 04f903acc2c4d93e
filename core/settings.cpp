#include "core/settings.h"

#include "core/json.h"
#include "core/json_check.h"
#include "core/json_writer.h"

#include <mutex>

namespace zel {

namespace {

constexpr int kHighestPort = 65535;

// Guards g_session alone. The record behind settings() has no lock, which is why workers must take
// a snapshot instead of reading it.
std::mutex g_sessionLock;
Session g_session;

// Returns an empty string for a missing key, an empty value and a secret that cannot be opened
// alike; callers treat all three as "no value".
std::string readSecret(std::string_view content, std::string_view key, const SecretCodec& codec) {
    std::string stored = jsonString(content, key);
    if (stored.empty()) return stored;
    std::string plain;
    if (!codec.unprotect(stored, plain)) return {};
    return plain;
}

// Applies one table entry to the record. The kind decides which member pointer is dereferenced, so
// an entry must fill the pointer that belongs to its kind; the others stay null.
void readField(std::string_view content, const SettingField& f, MasterSettings& s,
               const SecretCodec& codec) {
    static const MasterSettings defaults;
    switch (f.kind) {
    case SettingField::Kind::Text: {
        std::string v = jsonString(content, f.key);
        if (!v.empty()) s.*f.text = std::move(v);
        break;
    }
    case SettingField::Kind::Secret: {
        std::string v = readSecret(content, f.key, codec);
        if (!v.empty()) s.*f.text = std::move(v);
        break;
    }
    case SettingField::Kind::Flag: {
        // The quoted key is searched in the whole text, because jsonBool alone is not asked to
        // tell "absent" from "false". A file without "gatewayEnabled" sets the flag to true even
        // if the record held false.
        const std::string needle = "\"" + std::string(f.key) + "\"";
        s.*f.flag = findBytes(content, needle) == kNotFound ? true : jsonBool(content, f.key);
        break;
    }
    case SettingField::Kind::Port: {
        // Outside 1-65535 is no port: the default, as the local services panel reads its fields.
        const int v = jsonInt(content, f.key);
        // The fallback is the built-in default, not the value already in the record: with 9000 in
        // the record and 70000 in the file, proxyPort becomes 8090.
        s.*f.number = (v < 1 || v > kHighestPort) ? defaults.*f.number : v;
        break;
    }
    }
}

// Adds a secret to `out`; false when it cannot be protected.
bool addSecret(JsonObject& out, std::string_view key, std::string_view plain,
               const SecretCodec& codec) {
    // An empty secret bypasses the codec and is stored as an empty string, so it can never make a
    // save fail.
    std::string stored;
    if (!plain.empty() && !codec.protect(plain, stored)) return false;
    out.str(key, stored);
    return true;
}

} // namespace

SecretCodec plainSecretCodec() {
    return {[](std::string_view p, std::string& s) {
                s.assign(p);
                return true;
            },
            [](std::string_view s, std::string& p) {
                p.assign(s);
                return true;
            }};
}

const std::vector<SettingField>& settingFields() {
    using K = SettingField::Kind;
    using M = MasterSettings;
    // The order of the entries is the order of the keys in the written text. The pointers are
    // positional (text, flag, number), hence the nullptr placeholders in front of a flag or a
    // port.
    static const std::vector<SettingField> fields = {
        {"agentEnabled", K::Flag, nullptr, &M::agentEnabled},
        {"agentExe", K::Text, &M::agentExe},
        {"deviceKey", K::Secret, &M::deviceKey},
        {"deviceName", K::Text, &M::deviceName},
        {"proxyEnabled", K::Flag, nullptr, &M::proxyEnabled},
        {"proxyNode", K::Text, &M::proxyNode},
        {"proxyScript", K::Text, &M::proxyScript},
        {"proxyPort", K::Port, nullptr, nullptr, &M::proxyPort},
        {"frpcEnabled", K::Flag, nullptr, &M::frpcEnabled},
        {"frpcExe", K::Text, &M::frpcExe},
        {"frpcConfig", K::Text, &M::frpcConfig},
        {"gatewayEnabled", K::Flag, nullptr, &M::gatewayEnabled},
        {"gatewayPort", K::Port, nullptr, nullptr, &M::gatewayPort},
        {"llamaEnabled", K::Flag, nullptr, &M::llamaEnabled},
        {"llamaExe", K::Text, &M::llamaExe},
        {"llamaModel", K::Text, &M::llamaModel},
        {"llamaPort", K::Port, nullptr, nullptr, &M::llamaPort},
        {"llamaApiKey", K::Secret, &M::llamaApiKey},
    };
    return fields;
}

DeploymentDefaults parseDeploymentDefaults(std::string_view content, DeploymentDefaults base) {
    // A file cut short or not JSON at all would give half a key: it counts as absent.
    if (!jsonIsObject(content)) return base;
    for (auto [key, field] :
         {std::pair{"deviceKey", &base.deviceKey}, std::pair{"llamaApiKey", &base.llamaApiKey},
          std::pair{"backendProbeKey", &base.backendProbeKey},
          std::pair{"baseUrl", &base.baseUrl}}) {
        std::string v = jsonString(content, key);
        if (!v.empty()) *field = std::move(v);
    }
    const std::string installation = jsonString(content, "installation");
    if (!installation.empty()) base.perComputer = installation == "computer";
    return base;
}

// Decides when two logins are the same. An admin goes by its token, and by sid only without one;
// other accounts go by sid, so a fresh token for sid 7 still gives "stu:7" and replaces the old
// entry. The prefixes keep the kinds from colliding.
std::string accountKey(const SavedAccount& a) {
    if (a.isAdmin) return a.adminToken.empty() ? "admin:sid:" + a.sid : "admin:" + a.adminToken;
    return a.sid.empty() ? "tok:" + a.token : "stu:" + a.sid;
}

// keys[i] belongs to kept[i], so both vectors must grow together. The first occurrence fixes the
// position and the highest savedAt fixes the content; on a tie the earlier entry stays. A(10),
// B(5), A(20) becomes A(20), B(5).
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

// The first secret that fails to encode abandons the whole text, so a caller never receives a
// partial object. The selected index is not written.
std::optional<std::string> settingsText(const MasterSettings& s, const Session& cur,
                                        const SecretCodec& codec) {
    JsonObject out;
    out.str("deviceId", s.deviceId).str("baseUrl", s.baseUrl);
    JsonArray accounts;
    for (const SavedAccount& a : s.accounts) {
        JsonObject e;
        e.str("sid", a.sid).str("meName", a.name);
        if (!addSecret(e, "token", a.token, codec) ||
            !addSecret(e, "adminToken", a.adminToken, codec))
            return std::nullopt;
        e.boolean("isAdmin", a.isAdmin).num("savedAt", a.savedAt);
        accounts.object(e);
    }
    out.array("accounts", accounts);
    // The current login is repeated at the top level; mergeSettingsText falls back to it when no
    // account is available from the list.
    if (!addSecret(out, "token", cur.token, codec) ||
        !addSecret(out, "adminToken", cur.adminToken, codec))
        return std::nullopt;
    out.str("sid", cur.sid).str("name", cur.name).boolean("isAdmin", cur.isAdmin);
    for (const SettingField& f : settingFields()) {
        switch (f.kind) {
        case SettingField::Kind::Text:
            out.str(f.key, s.*f.text);
            break;
        case SettingField::Kind::Secret:
            if (!addSecret(out, f.key, s.*f.text, codec)) return std::nullopt;
            break;
        case SettingField::Kind::Flag:
            out.boolean(f.key, s.*f.flag);
            break;
        case SettingField::Kind::Port:
            out.num(f.key, s.*f.number);
            break;
        }
    }
    return out.text();
}

namespace {

// The first character of the value after `key`'s first occurrence, 0 when absent.
char valueStart(std::string_view content, std::string_view key) {
    std::size_t p = jsonFindKey(content, key);
    if (p == kNotFound) return 0;
    while (p < content.size() &&
           (content[p] == ' ' || content[p] == '\t' || content[p] == '\r' || content[p] == '\n'))
        ++p;
    // When the text ends right after the key, '?' is returned: none of the checks below accept it,
    // so a value cut off here is not mistaken for an absent key.
    return p < content.size() ? content[p] : '?';
}

// In this and the next two checks 0 means the key is absent, which is acceptable for every key.
bool isText(char c) {
    return c == 0 || c == '"';
}
bool isFlag(char c) {
    return c == 0 || c == 't' || c == 'f';
}
// Looks at the first character only; whether the number is a usable port is decided later by
// readField.
bool isNumber(char c) {
    return c == 0 || c == '"' || c == '-' || (c >= '0' && c <= '9');
}

} // namespace

bool settingsFullyUnderstood(std::string_view content) {
    if (!jsonIsObject(content)) return false;
    for (std::string_view key : {"deviceId", "baseUrl", "token", "adminToken", "sid", "name"})
        if (!isText(valueStart(content, key))) return false;
    if (!isFlag(valueStart(content, "isAdmin"))) return false;
    // Anything but an array is refused here, null included, since the logins in it could not be
    // read.
    const char accounts = valueStart(content, "accounts");
    if (accounts != 0 && accounts != '[') return false;
    for (const SettingField& f : settingFields()) {
        const char c = valueStart(content, f.key);
        const bool ok = f.kind == SettingField::Kind::Flag   ? isFlag(c)
                        : f.kind == SettingField::Kind::Port ? isNumber(c)
                                                             : isText(c);
        if (!ok) return false;
    }
    return true;
}

// Accounts are appended to those already in the record. Merging the same content twice therefore
// creates duplicates, which the final dedupe removes and reports by returning true.
bool mergeSettingsText(MasterSettings& s, std::string_view content, const SecretCodec& codec,
                       const std::function<std::string()>& makeDeviceId) {
    if (content.empty()) return false;

    if (std::string id = jsonString(content, "deviceId"); !id.empty()) s.deviceId = std::move(id);
    if (s.deviceId.empty()) s.deviceId = makeDeviceId();
    if (std::string url = jsonString(content, "baseUrl"); !url.empty()) s.baseUrl = std::move(url);

    std::string arr = jsonArrayText(content, "accounts");
    if (!arr.empty()) {
        for (std::string_view e : jsonArrayItemViews(arr)) {
            SavedAccount a;
            a.sid = jsonString(e, "sid");
            a.name = jsonString(e, "meName");
            // settingsText writes "meName"; "name" is accepted when that is missing or empty.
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
    // Takes the top-level login only if neither the record nor the file supplied an account. Its
    // savedAt stays 0, so a dated entry with the same key wins in dedupeAccounts.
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

    for (const SettingField& f : settingFields())
        readField(content, f, s, codec);

    std::size_t before = s.accounts.size();
    dedupeAccounts(s.accounts);
    // Set again because dedupe may have dropped entries: index 0 is valid only while the list is
    // not empty.
    s.selectedAccount = s.accounts.empty() ? -1 : 0;
    return s.accounts.size() != before;
}

bool takeOverSharedSettings(MasterSettings& s, std::string_view content, bool writtenByThisUser,
                            const SecretCodec& codec, const SecretCodec& ownProtectedOnly,
                            const std::function<std::string()>& makeDeviceId) {
    if (content.empty()) return false;
    if (writtenByThisUser) {
        mergeSettingsText(s, content, codec, makeDeviceId);
        return true;
    }
    MasterSettings shared;
    mergeSettingsText(shared, content, ownProtectedOnly, [] { return std::string(); });
    for (SavedAccount& a : shared.accounts)
        s.accounts.push_back(std::move(a));
    dedupeAccounts(s.accounts);
    s.selectedAccount = s.accounts.empty() ? -1 : 0;
    if (s.deviceId.empty()) s.deviceId = makeDeviceId();
    return true;
}

// Replaces a matching entry in place whatever its savedAt, unlike dedupeAccounts, because the
// login passed in is taken as the current one. Either way it ends up selected.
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

// A rejected index leaves the selection as it was; -1 is rejected too, so this cannot be used to
// deselect.
bool selectAccountIn(MasterSettings& s, int index) {
    if (index < 0 || index >= static_cast<int>(s.accounts.size())) return false;
    s.selectedAccount = index;
    return true;
}

// The selection goes back to the first account, not to a neighbour: removing index 2 of three
// leaves two accounts with 0 selected.
void forgetCurrentAccountIn(MasterSettings& s) {
    if (s.selectedAccount >= 0 && s.selectedAccount < static_cast<int>(s.accounts.size()))
        s.accounts.erase(s.accounts.begin() + s.selectedAccount);
    s.selectedAccount = s.accounts.empty() ? -1 : 0;
}

// Without a valid selection the result is an empty Session, which is how applySelectedAccount
// clears the identity.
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

// The new identity is built before the lock is taken, so workers wait only for the move and see
// either the old login or the new one, never a mix of the two.
void applySelectedAccount() {
    Session next = sessionFor(settings());
    std::lock_guard<std::mutex> lock(g_sessionLock);
    g_session = std::move(next);
}

} // namespace zel
