#include "core/json.h"
#include "core/settings.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zel;

namespace {

// Stand-in for the platform's data protection: "enc:" + reversed text.
SecretCodec reversingCodec() {
    // The first function makes the stored form and the second reads it back: "key" is stored as
    // "enc:yek".
    return {[](std::string_view p, std::string& stored) {
                stored = "enc:" + std::string(p.rbegin(), p.rend());
                return true;
            },
            [](std::string_view s, std::string& out) {
                // A text without the prefix, or shorter than it, passes through unchanged.
                if (s.substr(0, 4) != "enc:") {
                    out.assign(s);
                    return true;
                }
                // Walking backwards and stopping four characters before the front drops the prefix
                // and turns the text round in one step: "enc:yek" gives "key". The check above
                // guarantees those four characters, so rend() - 4 stays in range.
                out.assign(s.rbegin(), s.rend() - 4);
                return true;
            }};
}

// A constant id shows when merging had to make one: SingleLoginFile expects it because its content
// has no deviceId.
std::string fixedId() {
    return "generated-id";
}

// Keeps the merged settings next to the merge's return value, so a test can check both.
struct Loaded {
    MasterSettings s;
    bool save = false;
};

// start is a copy, so the caller's settings stay as they were.
Loaded load(std::string_view content, MasterSettings start = {}) {
    Loaded r{std::move(start), false};
    r.save = mergeSettingsText(r.s, content, plainSecretCodec(), fixedId);
    return r;
}

TEST(SettingsLoad, EmptyContentChangesNothing) {
    Loaded r = load("");
    EXPECT_FALSE(r.save);
    // Empty content does not even call for a new device id, unlike a login file that lacks one.
    EXPECT_EQ(r.s.deviceId, "");
    EXPECT_EQ(r.s.selectedAccount, -1);
}

TEST(SettingsLoad, DuplicateStudentKeepsLaterInFirstPlace) {
    // The third entry replaces the first, being both later in the list and newer by savedAt (20
    // against 10). It takes over slot 0, so s2 stays at index 1.
    Loaded r = load(R"({"accounts":[)"
                    R"({"sid":"s1","meName":"A","token":"t1","savedAt":10},)"
                    R"({"sid":"s2","meName":"B","token":"t2","savedAt":5},)"
                    R"({"sid":"s1","meName":"A2","token":"t3","savedAt":20}]})");
    EXPECT_TRUE(r.save); // count dropped: rewrite at once
    ASSERT_EQ(r.s.accounts.size(), 2u);
    EXPECT_EQ(r.s.accounts[0].token, "t3");
    EXPECT_EQ(r.s.accounts[0].name, "A2");
    EXPECT_EQ(r.s.accounts[1].sid, "s2");
    EXPECT_EQ(r.s.selectedAccount, 0);
}

TEST(SettingsLoad, AccountsFilteredAndNamed) {
    // The entry x has neither token, so it is dropped, and that alone does not ask for a save. The
    // entry y shows two tolerated forms: "name" where "meName" is missing, and savedAt as text.
    Loaded r = load(R"({"deviceId":"d1","accounts":[)"
                    R"({"sid":"x","token":"","adminToken":""},)"
                    R"({"sid":"y","name":"Old","token":"ty","savedAt":"7"}]})");
    EXPECT_FALSE(r.save);
    EXPECT_EQ(r.s.deviceId, "d1");
    ASSERT_EQ(r.s.accounts.size(), 1u);
    EXPECT_EQ(r.s.accounts[0].name, "Old");
    EXPECT_EQ(r.s.accounts[0].savedAt, 7);
    std::string out = settingsText(r.s, sessionFor(r.s), plainSecretCodec()).value();
    // The name is written under "meName" even though it was read from "name".
    EXPECT_NE(out.find(R"("meName":"Old")"), std::string::npos);
    EXPECT_EQ(out.find(R"("sid":"x")"), std::string::npos);
}

TEST(SettingsLoad, SingleLoginFile) {
    // Without an accounts array, the login at the top level becomes the one account and is
    // selected. It has no savedAt, which therefore reads as 0.
    Loaded r = load(R"({"token":"tok","sid":"s9","name":"N","isAdmin":false})");
    ASSERT_EQ(r.s.accounts.size(), 1u);
    EXPECT_EQ(r.s.accounts[0].sid, "s9");
    EXPECT_EQ(r.s.accounts[0].token, "tok");
    EXPECT_EQ(r.s.accounts[0].savedAt, 0);
    EXPECT_EQ(r.s.selectedAccount, 0);
    EXPECT_EQ(r.s.deviceId, "generated-id");
    // Writing turns the single login into an accounts array with one entry.
    std::string out = settingsText(r.s, sessionFor(r.s), plainSecretCodec()).value();
    EXPECT_EQ(jsonArrayItems(jsonArrayText(out, "accounts")).size(), 1u);
}

TEST(SettingsLoad, FlagsPortsAndTexts) {
    struct Case {
        const char* content;
        bool agent;
        int proxyPort;
        const char* frpcConfig;
    };
    // 65535 is the highest port taken; 0, -1 and 65536 give 8090, while a port written as text is
    // accepted. An empty frpcConfig counts as missing, but a null agentEnabled does not, so the
    // flag ends up off.
    const Case cases[] = {
        {R"({"x":1,"agentEnabled":false})", false, 8090, "G:\\frp\\frpc.toml"},
        {R"({"x":1})", true, 8090, "G:\\frp\\frpc.toml"},
        {R"({"proxyPort":0})", true, 8090, "G:\\frp\\frpc.toml"},
        {R"({"proxyPort":-1})", true, 8090, "G:\\frp\\frpc.toml"},
        {R"({"proxyPort":"9000"})", true, 9000, "G:\\frp\\frpc.toml"},
        {R"({"proxyPort":65535})", true, 65535, "G:\\frp\\frpc.toml"},
        {R"({"proxyPort":65536})", true, 8090, "G:\\frp\\frpc.toml"},
        {R"({"frpcConfig":""})", true, 8090, "G:\\frp\\frpc.toml"},
        {R"({"frpcConfig":"D:\\f.toml","agentEnabled":null})", false, 8090, "D:\\f.toml"},
    };
    for (const auto& c : cases) {
        MasterSettings start;
        start.agentEnabled = false; // a missing key turns it on, whatever it was
        Loaded r = load(c.content, start);
        EXPECT_EQ(r.s.agentEnabled, c.agent) << c.content;
        EXPECT_EQ(r.s.proxyPort, c.proxyPort) << c.content;
        EXPECT_EQ(r.s.frpcConfig, c.frpcConfig) << c.content;
    }
}

TEST(SettingsLoad, PortsOutsideTheRangeMeanTheDefault) {
    // A port the system cannot use must not reach the gateway or the model
    // server's arguments cut to 16 bits (70000 would become 4464).
    struct Case {
        const char* content;
        int gatewayPort;
        int llamaPort;
    };
    // The range holds for numbers in text form too, and for 99999999999, which does not fit in 32
    // bits. Each port is judged on its own limits, 1 and 65535 included.
    const Case cases[] = {
        {R"({"gatewayPort":70000,"llamaPort":65536})", 1235, 58390},
        {R"({"gatewayPort":65535,"llamaPort":1})", 65535, 1},
        {R"({"gatewayPort":99999999999,"llamaPort":"131071"})", 1235, 58390},
        {R"({"gatewayPort":0,"llamaPort":-58390})", 1235, 58390},
        {R"({"gatewayPort":8081,"llamaPort":9000})", 8081, 9000},
    };
    for (const auto& c : cases) {
        MasterSettings start;
        // 4464 is also what 70000 leaves when cut to 16 bits, so the expected 1235 rules out both
        // the cut and the earlier value.
        start.gatewayPort = 4464; // what was there before does not count
        start.llamaPort = 4464;
        Loaded r = load(c.content, start);
        EXPECT_EQ(r.s.gatewayPort, c.gatewayPort) << c.content;
        EXPECT_EQ(r.s.llamaPort, c.llamaPort) << c.content;
    }
}

TEST(SettingsLoad, LargeSavedAtSaturates) {
    Loaded r = load(R"({"accounts":[{"sid":"a","token":"t","savedAt":99999999999}]})");
    ASSERT_EQ(r.s.accounts.size(), 1u);
    // The value stops at the largest 32-bit int; cutting it to 32 bits would give 1215752191
    // instead.
    EXPECT_EQ(r.s.accounts[0].savedAt, 2147483647);
}

TEST(SettingsLoad, ReloadAppendsThenMerges) {
    MasterSettings s;
    const char* file = R"({"accounts":[{"sid":"a","token":"t","savedAt":3}]})";
    mergeSettingsText(s, file, plainSecretCodec(), fixedId);
    // The second merge runs on settings that already hold account "a". The file adds it again,
    // both entries share one key, and the count falls from two to one, which asks for a save.
    bool save = mergeSettingsText(s, file, plainSecretCodec(), fixedId);
    EXPECT_TRUE(save);
    EXPECT_EQ(s.accounts.size(), 1u);
}

TEST(SettingsText, RoundTripInFixedOrder) {
    MasterSettings s;
    s.deviceId = "dev";
    s.baseUrl = "http://h/im";
    // The quote inside the token has to be escaped on writing and restored on reading; both are
    // checked below.
    s.accounts.push_back({"s1", "名字", "tok\"1", "", false, 1700000000});
    s.accounts.push_back({"admin", "admin", "at", "at", true, 1700000001});
    s.selectedAccount = 1;
    s.deviceKey = "DK";
    s.llamaApiKey = "LK";
    s.gatewayEnabled = false;
    s.llamaPort = 1234;
    std::string text = settingsText(s, sessionFor(s), plainSecretCodec()).value();

    const char* order[] = {"deviceId",     "baseUrl",      "accounts",    "token",
                           "adminToken",   "sid",          "name",        "isAdmin",
                           "agentEnabled", "agentExe",     "deviceKey",   "deviceName",
                           "proxyEnabled", "proxyNode",    "proxyScript", "proxyPort",
                           "frpcEnabled",  "frpcExe",      "frpcConfig",  "gatewayEnabled",
                           "gatewayPort",  "llamaEnabled", "llamaExe",    "llamaModel",
                           "llamaPort",    "llamaApiKey"};
    // Top-level keys after the accounts array appear in order.
    std::size_t afterAccounts = text.find("],") + 2;
    std::size_t last = 0;
    // The loop starts at 3 because deviceId, baseUrl and accounts come before the point where the
    // search begins. Searching only behind the array matters, since token, adminToken, sid and
    // isAdmin also occur inside each account and would be found there first.
    for (std::size_t i = 3; i < std::size(order); ++i) {
        std::size_t p = text.find("\"" + std::string(order[i]) + "\"", afterAccounts);
        ASSERT_NE(p, std::string::npos) << order[i];
        // Each search starts at the same place, not at the previous hit, so a key written too
        // early gives a smaller position and fails.
        EXPECT_GT(p, last) << order[i];
        last = p;
    }
    // The text is written without blanks or line breaks. This holds only while no value contains a
    // space, so keep that in mind when changing the values above.
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(
        text.find(
            R"({"sid":"s1","meName":"名字","token":"tok\"1","adminToken":"","isAdmin":false,"savedAt":1700000000})"),
        std::string::npos);

    MasterSettings back;
    mergeSettingsText(back, text, plainSecretCodec(), fixedId);
    ASSERT_EQ(back.accounts.size(), 2u);
    EXPECT_EQ(back.accounts[0].token, "tok\"1");
    EXPECT_EQ(back.accounts[1].isAdmin, true);
    EXPECT_EQ(back.deviceKey, "DK");
    EXPECT_FALSE(back.gatewayEnabled);
    // 1234 differs from 58390, the port that loading falls back to, so a lost key would be
    // noticed.
    EXPECT_EQ(back.llamaPort, 1234);
    EXPECT_EQ(back.baseUrl, "http://h/im");
}

TEST(SettingsText, SecretsNeverWrittenPlain) {
    MasterSettings s;
    s.accounts.push_back({"s1", "n", "usertoken", "admintoken", true, 1});
    s.selectedAccount = 0;
    s.deviceKey = "devicekey";
    s.llamaApiKey = "llamakey";
    std::string text = settingsText(s, sessionFor(s), reversingCodec()).value();
    // The tokens are written twice, in the account's entry and at the top level from the session.
    // Searching the whole text catches a plain copy in either place.
    for (const char* secret : {"usertoken", "admintoken", "devicekey", "llamakey"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;

    MasterSettings back;
    mergeSettingsText(back, text, reversingCodec(), fixedId);
    ASSERT_EQ(back.accounts.size(), 1u);
    EXPECT_EQ(back.accounts[0].token, "usertoken");
    EXPECT_EQ(back.accounts[0].adminToken, "admintoken");
    EXPECT_EQ(back.deviceKey, "devicekey");
    EXPECT_EQ(back.llamaApiKey, "llamakey");
}

// A secret that cannot be protected fails the whole text: writing the login
// with an empty token would lose it at the next start.
TEST(SettingsText, UnprotectableSecretFailsTheWholeText) {
    MasterSettings s;
    s.accounts.push_back({"s1", "n", "usertoken", "", false, 1});
    s.selectedAccount = 0;
    // One secret is refused in each round while the others pass, which shows that a single refusal
    // is enough.
    for (const char* refused : {"usertoken", "devicekey", "llamakey"}) {
        s.deviceKey = "devicekey";
        s.llamaApiKey = "llamakey";
        SecretCodec codec = plainSecretCodec();
        codec.protect = [refused](std::string_view p, std::string& stored) {
            // stored is filled even on refusal, so the failure has to come from the return value
            // and not from an empty result.
            stored.assign(p);
            return p != refused;
        };
        EXPECT_FALSE(settingsText(s, sessionFor(s), codec).has_value()) << refused;
    }
    // Empty secrets need no protection.
    SecretCodec never = plainSecretCodec();
    // This codec refuses whatever it is given, so a text can only come out if refusals do not
    // count for empty secrets.
    never.protect = [](std::string_view, std::string&) { return false; };
    MasterSettings empty;
    // Cleared by hand, so the test does not depend on the keys a new MasterSettings starts with.
    empty.deviceKey.clear();
    empty.llamaApiKey.clear();
    EXPECT_TRUE(settingsText(empty, Session{}, never).has_value());
}

TEST(Accounts, KeysAndRemember) {
    // An admin goes by adminToken, or by sid if that is empty; anyone else goes by sid, or by
    // token if there is none. The prefixes keep an admin and a student with the same sid apart.
    const std::pair<SavedAccount, const char*> keys[] = {
        {{"s", "", "t", "a", true, 0}, "admin:a"},
        {{"s", "", "t", "", true, 0}, "admin:sid:s"},
        {{"s", "", "t", "", false, 0}, "stu:s"},
        {{"", "", "t", "", false, 0}, "tok:t"},
    };
    for (const auto& [a, k] : keys)
        EXPECT_EQ(accountKey(a), k);

    MasterSettings s;
    // Remembering an account also selects it. The students here carry an adminToken, but isAdmin
    // is false, so their key is "stu:s1" and a changed token still finds the old entry.
    rememberAccountIn(s, {"s1", "A", "t1", "t1", false, 1});
    rememberAccountIn(s, {"adm", "adm", "x1", "x1", true, 2});
    rememberAccountIn(s, {"s1", "A", "t2", "t2", false, 3}); // same student: replaced in place
    ASSERT_EQ(s.accounts.size(), 2u);
    EXPECT_EQ(s.accounts[0].token, "t2");
    EXPECT_EQ(s.selectedAccount, 0);
    // An admin's key contains the adminToken, so "admin:x1" and "admin:x2" are two accounts and
    // the list grows.
    rememberAccountIn(s, {"adm", "adm", "x2", "x2", true, 4}); // new admin token: new entry
    EXPECT_EQ(s.accounts.size(), 3u);
    EXPECT_EQ(s.selectedAccount, 2);
}

TEST(Accounts, SelectAndForget) {
    MasterSettings s;
    for (const char* sid : {"a", "b", "c"})
        rememberAccountIn(s, {sid, sid, sid, "", false, 0});
    EXPECT_TRUE(selectAccountIn(s, 1));
    EXPECT_EQ(sessionFor(s).sid, "b");
    // 3 is one past the last index. A refused index leaves the selection at 1.
    EXPECT_FALSE(selectAccountIn(s, 3));
    EXPECT_FALSE(selectAccountIn(s, -1));
    EXPECT_EQ(s.selectedAccount, 1);
    EXPECT_EQ(s.accounts[0].sid, "a"); // order unchanged

    // Removes "b" at index 1. "c" moves down from 2 to 1, yet the selection goes to the first
    // account and not to the one that took the place.
    forgetCurrentAccountIn(s);
    ASSERT_EQ(s.accounts.size(), 2u);
    EXPECT_EQ(s.accounts[1].sid, "c");
    EXPECT_EQ(s.selectedAccount, 0);

    MasterSettings one;
    rememberAccountIn(one, {"x", "x", "t", "", false, 0});
    forgetCurrentAccountIn(one);
    EXPECT_TRUE(one.accounts.empty());
    EXPECT_EQ(one.selectedAccount, -1);
    // With -1 there is no entry to read, so the session comes out empty.
    Session empty = sessionFor(one);
    EXPECT_TRUE(empty.token.empty() && empty.sid.empty() && !empty.isAdmin);
}

TEST(Deployment, DefaultsFromFile) {
    DeploymentDefaults d = parseDeploymentDefaults("");
    EXPECT_EQ(d.deviceKey, "QRM-KEY-7391");
    EXPECT_EQ(d.llamaApiKey, "kpt-range-7m");
    EXPECT_EQ(d.backendProbeKey, "Tlo_951473");
    // An empty value counts like a missing one, and each key falls back separately: the device key
    // changes while the other two keep their defaults.
    d = parseDeploymentDefaults(R"({"deviceKey":"SITE-KEY","llamaApiKey":""})");
    EXPECT_EQ(d.deviceKey, "SITE-KEY");
    EXPECT_EQ(d.llamaApiKey, "kpt-range-7m");
    EXPECT_EQ(d.backendProbeKey, "Tlo_951473");
    // Parsing starts from the defaults again and not from the previous d, so SITE-KEY is gone
    // afterwards.
    d = parseDeploymentDefaults(R"({"backendProbeKey":"SITE-PROBE"})");
    EXPECT_EQ(d.backendProbeKey, "SITE-PROBE");
    EXPECT_EQ(d.deviceKey, "QRM-KEY-7391");
    // A file cut short or not JSON gives no half keys.
    for (const char* bad : {R"({"deviceKey":"SITE-)", R"({"deviceKey":"SITE-KEY",)", "SITE-KEY"})
        EXPECT_EQ(parseDeploymentDefaults(bad).deviceKey, "QRM-KEY-7391") << bad;
    // d still holds the last result from before the loop, whose content named no server.
    EXPECT_EQ(d.baseUrl, "");
}

// Only the installer of a per-computer installation writes
// "installation":"computer" (into a file only administrators may change).
TEST(Deployment, KindOfInstallation) {
    struct Case {
        const char* content;
        bool perComputer;
    };
    const Case cases[] = {
        {R"({"baseUrl":"http://x/im","installation":"computer"})", true},
        {R"({"installation":"user"})", false},
        {R"({"installation":"Computer"})", false},
        {R"({"deviceKey":"K"})", false},
        {R"({"installation":"computer")", false}, // cut short: nothing counts
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseDeploymentDefaults(c.content).perComputer, c.perComputer) << c.content;
}

TEST(Deployment, ServerBaseUrlFromFile) {
    // As an installer writes it: escaped characters come back as typed.
    DeploymentDefaults d = parseDeploymentDefaults(
        R"({"baseUrl":"https:\/\/im.school.example\/im","deviceKey":"K\"1","llamaApiKey":"L\\2"})");
    // JSON allows a slash to be written as \/, and the raw string keeps that backslash, so the
    // parser has to undo it.
    EXPECT_EQ(d.baseUrl, "https://im.school.example/im");
    EXPECT_EQ(d.deviceKey, "K\"1");
    EXPECT_EQ(d.llamaApiKey, "L\\2");
    EXPECT_EQ(d.backendProbeKey, "Tlo_951473");
    // An empty value names no server; the given base stays.
    DeploymentDefaults base;
    // The second argument supplies the values that stay where the text gives none.
    base.baseUrl = "http://kept/im";
    EXPECT_EQ(parseDeploymentDefaults(R"({"baseUrl":""})", base).baseUrl, "http://kept/im");
}

// Stand-in for the per-user protection: "mine:" values open, others do not;
// the strict variant refuses plain values too.
SecretCodec ownCodec(bool acceptPlain) {
    return {[](std::string_view p, std::string& stored) {
                stored = "mine:" + std::string(p);
                return true;
            },
            [acceptPlain](std::string_view s, std::string& out) {
                out.clear();
                if (s.substr(0, 5) == "mine:") {
                    out.assign(s.substr(5));
                    return true;
                }
                if (s.find(':') != std::string_view::npos) return false; // another user's
                if (!acceptPlain) return false;
                out.assign(s);
                return true;
            }};
}

// The old shared file of a per-computer installation, as every user could
// write it: two logins of this user, one of another user, one in plain text
// (anyone could have written that one), and service settings.
constexpr const char* kSharedFile =
    R"({"deviceId":"shared-id","baseUrl":"http://elsewhere/im","accounts":[)"
    R"({"sid":"2024001","meName":"张伟","token":"mine:t1","adminToken":"","isAdmin":false,"savedAt":5},)"
    R"({"sid":"2024002","meName":"李娜","token":"theirs:t2","adminToken":"","isAdmin":false,"savedAt":6},)"
    R"({"sid":"admin","meName":"admin","token":"","adminToken":"mine:a1","isAdmin":true,"savedAt":7},)"
    R"({"sid":"2024003","meName":"王五","token":"plain-t3","adminToken":"","isAdmin":false,"savedAt":8}],)"
    R"("proxyNode":"C:\\Users\\Public\\node.exe","agentEnabled":false,"llamaApiKey":"mine:k",)"
    R"("proxyPort":9001})";

TEST(SharedSettings, AFileThisUserWroteIsTakenOverWhole) {
    MasterSettings s;
    EXPECT_TRUE(
        takeOverSharedSettings(s, kSharedFile, true, ownCodec(true), ownCodec(false), fixedId));
    std::vector<std::string> sids;
    for (const SavedAccount& a : s.accounts)
        sids.push_back(a.sid);
    // The other user's login cannot be opened and is left out.
    EXPECT_EQ(sids, (std::vector<std::string>{"2024001", "admin", "2024003"}));
    EXPECT_EQ(s.accounts[1].adminToken, "a1");
    EXPECT_EQ(s.selectedAccount, 0);
    EXPECT_EQ(s.deviceId, "shared-id");
    EXPECT_EQ(s.baseUrl, "http://elsewhere/im");
    EXPECT_EQ(s.proxyNode, "C:\\Users\\Public\\node.exe");
    EXPECT_FALSE(s.agentEnabled);
    EXPECT_EQ(s.llamaApiKey, "k");
    EXPECT_EQ(s.proxyPort, 9001);
}

TEST(SharedSettings, FromAFileAnotherUserWroteOnlyThisUsersOwnLoginsAreTaken) {
    MasterSettings s;
    s.llamaApiKey = "site-key"; // the installation's defaults stay
    EXPECT_TRUE(
        takeOverSharedSettings(s, kSharedFile, false, ownCodec(true), ownCodec(false), fixedId));
    ASSERT_EQ(s.accounts.size(), 2u);
    EXPECT_EQ(s.accounts[0].sid, "2024001");
    EXPECT_EQ(s.accounts[0].token, "t1");
    EXPECT_EQ(s.accounts[0].name, "张伟");
    EXPECT_EQ(s.accounts[0].savedAt, 5);
    EXPECT_EQ(s.accounts[1].sid, "admin");
    EXPECT_EQ(s.selectedAccount, 0);
    const MasterSettings defaults;
    EXPECT_EQ(s.deviceId, "generated-id"); // its own, not the one in the file
    EXPECT_EQ(s.baseUrl, "");
    EXPECT_EQ(s.proxyNode, defaults.proxyNode);
    EXPECT_TRUE(s.agentEnabled);
    EXPECT_EQ(s.llamaApiKey, "site-key");
    EXPECT_EQ(s.proxyPort, defaults.proxyPort);

    // Nothing to take over: nothing changes and nothing is to be saved.
    MasterSettings empty;
    EXPECT_FALSE(
        takeOverSharedSettings(empty, "", false, ownCodec(true), ownCodec(false), fixedId));
    EXPECT_EQ(empty.deviceId, "");
}

} // namespace

namespace {

TEST(SettingsFile, WhatCountsAsFullyUnderstood) {
    MasterSettings s;
    s.deviceId = "d";
    s.accounts.push_back({"s1", "n", "t", "", false, 1});
    s.selectedAccount = 0;
    // Real output with an account in it, so the check must accept what settingsText writes.
    const std::string written = settingsText(s, sessionFor(s), plainSecretCodec()).value();
    EXPECT_TRUE(settingsFullyUnderstood(written));
    EXPECT_TRUE(settingsFullyUnderstood("{}"));
    // Types are judged here, not ranges: a number in text form and a port of -1 both pass, and an
    // unusable port is left to loading, which puts the default in its place.
    EXPECT_TRUE(settingsFullyUnderstood(R"({"proxyPort":"9000","gatewayPort":-1})"));
    // The binary literal is split after \x7f because a hex escape takes in as many hex digits as
    // follow, and E is one. The length 7 covers all its characters.
    for (const std::string& text : {
             written.substr(0, written.size() / 2), // cut short
             std::string("\x7f"
                         "ELF\x02\x01\x01",
                         7),                           // binary
             std::string(R"({"accounts":"none"})"),    // a text where a list belongs
             std::string(R"({"deviceId":42})"),        // a number where a text belongs
             std::string(R"({"agentEnabled":"yes"})"), // a text where a flag belongs
             std::string(R"({"gatewayPort":true})"),   // a flag where a number belongs
             std::string(R"({"isAdmin":1})"),
         })
        EXPECT_FALSE(settingsFullyUnderstood(text)) << text;
}

} // namespace
