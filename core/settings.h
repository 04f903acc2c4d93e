// Settings record, saved logins and the identity in use.
//
// The record is process-wide and changes only on the UI thread. Workers read
// the identity through sessionSnapshot(), which copies it under a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

struct SavedAccount {
    std::string sid;
    std::string name; // stored under "meName"
    std::string token;
    std::string adminToken;
    bool isAdmin = false;
    int64_t savedAt = 0;
};

struct MasterSettings {
    std::string deviceId;
    std::string baseUrl;
    std::vector<SavedAccount> accounts;
    int selectedAccount = -1; // memory only

    bool agentEnabled = true;
    std::string agentExe;
    std::string deviceKey;
    std::string deviceName;
    bool proxyEnabled = true;
    std::string proxyNode;
    std::string proxyScript = "G:\\lm_web\\proxy.js";
    int proxyPort = 8090;
    bool frpcEnabled = true;
    std::string frpcExe;
    std::string frpcConfig = "G:\\frp\\frpc.toml";
    bool gatewayEnabled = true;
    int gatewayPort = 1235;
    bool llamaEnabled = true;
    std::string llamaExe;
    std::string llamaModel;
    int llamaPort = 58390;
    std::string llamaApiKey;
};

struct Session {
    std::string sid;
    std::string name;
    std::string token;
    std::string adminToken;
    bool isAdmin = false;
};

// Keeps secret values unreadable at rest. protect() gives the text stored
// inside the JSON string and reports false when the value cannot be
// protected; unprotect() accepts both protected and plain values and reports
// false when a protected value cannot be opened.
struct SecretCodec {
    std::function<bool(std::string_view plain, std::string& stored)> protect;
    std::function<bool(std::string_view stored, std::string& plain)> unprotect;
};

// The settings kept beside the logins, one entry per key in the file's order.
// Reading, merging and writing all go through this table; a field's default
// is its value in a default-constructed MasterSettings.
struct SettingField {
    enum class Kind {
        Text,   // kept when the file's value is empty
        Secret, // a Text stored through the SecretCodec
        Flag,   // true when the key is absent
        Port,   // the default when outside 1-65535
    };
    std::string_view key;
    Kind kind;
    std::string MasterSettings::*text = nullptr; // Text, Secret
    bool MasterSettings::*flag = nullptr;        // Flag
    int MasterSettings::*number = nullptr;       // Port
};
const std::vector<SettingField>& settingFields();

// Identity for a value as it appears in the file: plain in, plain out.
SecretCodec plainSecretCodec();

// Defaults of an installation, from the deployment file (see README).
struct DeploymentDefaults {
    std::string deviceKey = "QRM-KEY-7391";
    std::string llamaApiKey = "kpt-range-7m";
    // Key the local backend expects on its version request (health probe).
    std::string backendProbeKey = "Tlo_951473";
    // Server base URL of the installation; empty: none (the built-in default).
    std::string baseUrl;
    // "installation":"computer": installed for every user of the computer,
    // in a folder only administrators may change; each Windows user then
    // keeps their settings in their own folder (core/settings_place.h).
    bool perComputer = false;
};
// Reads {"baseUrl":"…","deviceKey":"…","llamaApiKey":"…","backendProbeKey":"…",
// "installation":"computer"}; absent or empty keys keep the given values.
DeploymentDefaults parseDeploymentDefaults(std::string_view content, DeploymentDefaults base = {});

std::string accountKey(const SavedAccount& a);
void dedupeAccounts(std::vector<SavedAccount>& accounts);

// The record's one-line JSON text in the fixed key order; nothing when a
// secret cannot be protected (the file must then not be written at all).
std::optional<std::string> settingsText(const MasterSettings& s, const Session& current,
                                        const SecretCodec& codec);

// Merges a file's content into the record (the load algorithm without I/O).
// makeDeviceId is called when the record still has no device id. Returns true
// when the content was non-empty and dedupe changed the number of accounts,
// meaning the caller should save.
bool mergeSettingsText(MasterSettings& s, std::string_view content, const SecretCodec& codec,
                       const std::function<std::string()>& makeDeviceId);

// A user's first start in a per-computer installation whose folder used to
// hold one settings file for every user: takes over what that file held for
// this user. A file this user wrote is merged whole with `codec` (logins
// whose protected tokens this user cannot open are dropped, as on every
// load). From a file another user wrote only the saved logins whose tokens
// `ownProtectedOnly` opens are taken: it accepts values protected for this
// user and refuses plain ones, so no login, server, program path or key
// another user put there reaches this user's settings. True when the
// content was not empty (the caller then saves, so the file is taken over
// once).
bool takeOverSharedSettings(MasterSettings& s, std::string_view content, bool writtenByThisUser,
                            const SecretCodec& codec, const SecretCodec& ownProtectedOnly,
                            const std::function<std::string()>& makeDeviceId);

// True when the file's text is one well-formed object whose known keys hold
// values of the kind they are read as. A file that is not (cut short,
// garbage, a number where a text belongs) was not fully understood: it must
// be kept aside before anything replaces it.
bool settingsFullyUnderstood(std::string_view content);

// Account list operations on a record (no saving).
void rememberAccountIn(MasterSettings& s, const SavedAccount& a);
bool selectAccountIn(MasterSettings& s, int index);
void forgetCurrentAccountIn(MasterSettings& s);
Session sessionFor(const MasterSettings& s);

// Process-wide record and identity.
MasterSettings& settings();
Session sessionSnapshot();
// Rewrites the identity from the selected account (or clears it).
void applySelectedAccount();

} // namespace zel
