// The settings file beside the executable: real files, real data protection.
#include "core/json.h"
#include "core/settings_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <windows.h>

using namespace zel;

namespace {

// Runs the settings code on real files in the executable's folder and checks what is stored, what
// a reload brings back and what survives a failed write. The fixture sets aside a settings file
// that is already there, starts each test without one and puts it back afterwards. The tests work
// on the global settings(), which reload empties first, so that what they see next comes from the
// disk or the defaults. An empty string from readFile is taken as a sign that there is no file.
// The tests share the same paths, so they must not run side by side in one folder.
std::string readFile(const std::string& path) {
    std::string s;
    readWholeFile(path, s);
    return s;
}

bool writeFile(const std::string& path, const std::string& text) {
    return writeFileReplacing(path, text);
}

class SettingsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The existing file is read before it is deleted; in the other order its content would be
        // lost.
        path_ = settingsFilePath();
        hadOriginal_ = readWholeFile(path_, original_);
        DeleteFileW(toWideTemp(path_).c_str());
        // settings() outlives each test. It is emptied, given the defaults and then applied to the
        // session, so that no login of an earlier test stays in use.
        settings() = MasterSettings{};
        applyDeploymentDefaults();
        applySelectedAccount();
    }
    void TearDown() override {
        // Where there was no file before, restoring means deleting the one the test made.
        if (hadOriginal_)
            writeFile(path_, original_);
        else
            DeleteFileW(toWideTemp(path_).c_str());
        settings() = MasterSettings{};
        applySelectedAccount();
    }
    static std::wstring toWideTemp(const std::string& s) {
        return std::wstring(s.begin(), s.end()); // the build folder is ASCII
    }
    // Acts like a restart: memory is emptied, the defaults go in, and the load comes last so that
    // values in the file win over them.
    void reload() {
        settings() = MasterSettings{};
        applyDeploymentDefaults();
        loadSettings();
    }

    std::string path_;
    std::string original_;
    // Tells a missing file from an empty one, which original_ alone cannot.
    bool hadOriginal_ = false;
};

TEST_F(SettingsFileTest, FileSitsBesideTheExecutable) {
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring exe(buf, n);
    // Everything before the last separator of either kind: C:\\t\\a.exe gives C:\\t, without the
    // final backslash.
    std::wstring folder = exe.substr(0, exe.find_last_of(L"\\/"));
    EXPECT_EQ(path_, std::string(folder.begin(), folder.end()) + "\\master-settings.json");
}

TEST_F(SettingsFileTest, MissingFileLeavesDefaults) {
    loadSettings();
    EXPECT_EQ(settings().deviceId, "");
    // -1 means that no login is selected, since 0 is already the first account.
    EXPECT_EQ(settings().selectedAccount, -1);
    EXPECT_EQ(settings().deviceKey, "QRM-KEY-7391");
    EXPECT_EQ(readFile(path_), ""); // nothing written
}

TEST_F(SettingsFileTest, SecretsAreProtectedAtRestAndRoundTrip) {
    settings().deviceId = "dev-1";
    settings().deviceKey = "device-key-secret";
    settings().llamaApiKey = "llama-key-secret";
    // rememberAccount saves by itself, which is why the file can be read below without a call to
    // saveSettings.
    rememberAccount({"2024001", "张伟", "user-token-secret", "user-token-secret", false, 100});
    rememberAccount({"admin", "admin", "admin-token-secret", "admin-token-secret", true, 200});

    std::string text = readFile(path_);
    ASSERT_FALSE(text.empty());
    for (const char* secret :
         {"user-token-secret", "admin-token-secret", "device-key-secret", "llama-key-secret"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_NE(text.find("\"deviceId\":\"dev-1\""), std::string::npos);
    EXPECT_NE(text.find("张伟"), std::string::npos); // plain fields stay readable
    // rfind with position 0 matches only at the very start, so this asks whether the stored value
    // begins with the prefix.
    EXPECT_EQ(jsonString(text, "token").rfind("dpapi:", 0), 0u);

    reload();
    ASSERT_EQ(settings().accounts.size(), 2u);
    EXPECT_EQ(settings().accounts[0].token, "user-token-secret");
    EXPECT_EQ(settings().accounts[1].adminToken, "admin-token-secret");
    EXPECT_EQ(settings().deviceKey, "device-key-secret");
    EXPECT_EQ(settings().llamaApiKey, "llama-key-secret");
    // Loading also selects a login and passes its token to the session.
    EXPECT_EQ(sessionSnapshot().token, "user-token-secret"); // first account selected
}

// When a secret cannot be protected the save fails as a whole: the file keeps
// the logins it held, and the one in memory is not lost either.
TEST_F(SettingsFileTest, ASaveWhoseSecretsCannotBeProtectedLeavesTheFile) {
    settings().deviceId = "dev-1";
    rememberAccount({"2024001", "张伟", "first-token", "first-token", false, 100});
    const std::string before = readFile(path_);
    ASSERT_FALSE(before.empty());

    // The switch is global. It is turned off again before the next ASSERT, which could leave the
    // test early and make the saves of later tests fail.
    failSecretProtectionForTests(true);
    rememberAccount({"2024002", "李娜", "second-token", "second-token", false, 200});
    // The save inside rememberAccount gave no sign of its failure, so the save is repeated here
    // for its result.
    EXPECT_FALSE(saveSettings());
    failSecretProtectionForTests(false);
    EXPECT_EQ(readFile(path_), before);
    ASSERT_EQ(settings().accounts.size(), 2u);
    EXPECT_EQ(settings().accounts[1].token, "second-token");

    // Once protection works again the next save writes both.
    ASSERT_TRUE(saveSettings());
    // Memory already held both logins, so only a reload shows that the file holds them too.
    reload();
    ASSERT_EQ(settings().accounts.size(), 2u);
    EXPECT_EQ(settings().accounts[0].token, "first-token");
    EXPECT_EQ(settings().accounts[1].token, "second-token");
}

TEST_F(SettingsFileTest, PlainFileIsReadThenProtectedAtNextSave) {
    // Tokens and key stand in the file as plain text, without the prefix a protected value
    // carries; such values are taken as they are.
    ASSERT_TRUE(writeFile(
        path_,
        R"({"deviceId":"d","accounts":[{"sid":"s1","meName":"A","token":"plain-tok","adminToken":"","isAdmin":false,"savedAt":5}],"deviceKey":"plain-key"})"));
    reload();
    ASSERT_EQ(settings().accounts.size(), 1u);
    EXPECT_EQ(settings().accounts[0].token, "plain-tok");
    EXPECT_EQ(settings().deviceKey, "plain-key");
    EXPECT_NE(readFile(path_).find("plain-tok"), std::string::npos); // load alone rewrites nothing

    selectAccount(0); // entering a saved login saves
    // One save protects everything in the file: the device key too, although only an account was
    // selected.
    std::string text = readFile(path_);
    EXPECT_EQ(text.find("plain-tok"), std::string::npos);
    EXPECT_EQ(text.find("plain-key"), std::string::npos);
    reload();
    EXPECT_EQ(settings().accounts[0].token, "plain-tok");
}

TEST_F(SettingsFileTest, SingleLoginFileBecomesAnAccountsArray) {
    ASSERT_TRUE(
        writeFile(path_, R"({"token":"t1","sid":"2024002","name":"李娜","isAdmin":false})"));
    // The login stands at the top level here, with no accounts array; loading turns it into the
    // first account.
    reload();
    ASSERT_EQ(settings().accounts.size(), 1u);
    EXPECT_EQ(settings().accounts[0].name, "李娜");
    // This form of the file has no time of saving, which reads as 0.
    EXPECT_EQ(settings().accounts[0].savedAt, 0);
    EXPECT_FALSE(settings().deviceId.empty()); // made on load, kept for the next save
    saveSettings();
    std::string text = readFile(path_);
    auto items = jsonArrayItems(jsonArrayText(text, "accounts"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(jsonString(items[0], "sid"), "2024002");
    // The id made during the load is the one written, so it stays the same at the next start.
    EXPECT_EQ(jsonString(text, "deviceId"), settings().deviceId);
}

TEST_F(SettingsFileTest, DuplicatesMergedAndFileRewrittenAtOnce) {
    // s1 appears twice, saved at 1 and at 9. The later entry wins and stands first, ahead of s2,
    // which leaves two accounts out of three.
    ASSERT_TRUE(writeFile(path_, R"({"deviceId":"d","accounts":[)"
                                 R"({"sid":"s1","meName":"Old","token":"a","savedAt":1},)"
                                 R"({"sid":"s2","meName":"B","token":"b","savedAt":1},)"
                                 R"({"sid":"s1","meName":"New","token":"c","savedAt":9}]})"));
    reload();
    ASSERT_EQ(settings().accounts.size(), 2u);
    EXPECT_EQ(settings().accounts[0].name, "New");
    // No save is called after the reload, so the merged list in the file was written by the load
    // itself.
    std::string text = readFile(path_);
    EXPECT_EQ(jsonArrayItems(jsonArrayText(text, "accounts")).size(), 2u);
    EXPECT_EQ(text.find("Old"), std::string::npos);
}

// Files beside the settings file whose names start with its own and end in ".tmp".
std::vector<std::string> temporariesBeside(const std::string& path) {
    std::vector<std::string> out;
    WIN32_FIND_DATAW found{};
    const std::wstring pattern(path.begin(), path.end());
    HANDLE h = FindFirstFileW((pattern + L"*.tmp").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        const std::wstring name = found.cFileName;
        out.push_back(std::string(name.begin(), name.end()));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return out;
}

TEST_F(SettingsFileTest, FailedSaveLeavesTheOldFileWhole) {
    rememberAccount({"s1", "A", "tok-a", "tok-a", false, 1});
    std::string before = readFile(path_);
    ASSERT_FALSE(before.empty());

    // A device that stops taking bytes half-way through the new content.
    std::string next = before + std::string(4096, ' ');
    const SaveResult cut = replaceFileWhole(path_, next, next.size() / 2);
    EXPECT_EQ(cut.failure, SaveFailure::DiskFull);
    EXPECT_EQ(readFile(path_), before);
    EXPECT_TRUE(temporariesBeside(path_).empty()); // no temporary left behind
}

// Another console (another session of the same user) in the middle of its
// own save holds its temporary file: this save goes through a name of its
// own and is not lost.
TEST_F(SettingsFileTest, ASaveNeverCollidesWithAnotherOnesTemporaryFile) {
    rememberAccount({"s1", "A", "tok-a", "tok-a", false, 1});
    HANDLE other = CreateFileW(toWideTemp(path_ + ".tmp").c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    rememberAccount({"s2", "B", "tok-b", "tok-b", false, 2});
    EXPECT_TRUE(saveSettings());
    CloseHandle(other);
    DeleteFileW(toWideTemp(path_ + ".tmp").c_str());
    reload();
    ASSERT_EQ(settings().accounts.size(), 2u);
    EXPECT_EQ(settings().accounts[1].token, "tok-b");

    // Writers saving at the same time each replace the file whole.
    const std::string texts[2] = {R"({"deviceId":")" + std::string(3000, 'a') + R"("})",
                                  R"({"deviceId":")" + std::string(5000, 'b') + R"("})"};
    std::atomic<int> failures{0};
    auto writer = [&](const std::string& text) {
        for (int i = 0; i < 60; ++i)
            if (const SaveResult r = replaceFileWhole(path_, text); !r) {
                ++failures;
                ADD_FAILURE() << saveFailureText(r) << " " << r.systemError;
            }
    };
    std::thread first(writer, texts[0]);
    std::thread second(writer, texts[1]);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    const std::string last = readFile(path_);
    EXPECT_TRUE(last == texts[0] || last == texts[1]) << last.size();
    EXPECT_TRUE(temporariesBeside(path_).empty());
}

// A reader that holds the file without delete sharing (a virus scanner, a
// backup, an editor) makes the replacement wait; one that lets go soon
// loses nothing, one that holds on makes the save fail with its reason.
TEST_F(SettingsFileTest, AReaderHoldingTheFileDelaysTheSaveOrItFailsSaying) {
    rememberAccount({"s1", "A", "tok-a", "tok-a", false, 1});
    struct Case {
        const char* what;
        DWORD holdMs; // INFINITE: until the save has returned
        bool saved;
    };
    const Case cases[] = {{"lets go after 300 ms", 300, true}, {"holds on", INFINITE, false}};
    int n = 1;
    for (const Case& c : cases) {
        const std::string marker = "marker-" + std::to_string(++n);
        settings().deviceName = marker;
        HANDLE reader = CreateFileW(toWideTemp(path_).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE) << c.what;
        std::thread release;
        if (c.holdMs != INFINITE)
            release = std::thread([reader, &c] {
                Sleep(c.holdMs);
                CloseHandle(reader);
            });
        const SaveResult r = saveSettings();
        if (release.joinable())
            release.join();
        else
            CloseHandle(reader);
        const std::string now = readFile(path_);
        if (c.saved) {
            EXPECT_TRUE(r) << c.what << ": " << saveFailureText(r);
            EXPECT_NE(now.find(marker), std::string::npos) << c.what;
        } else {
            EXPECT_EQ(r.failure, SaveFailure::FileBusy) << c.what << ": " << saveFailureText(r);
            EXPECT_EQ(saveFailureText(r), "保存失败：设置文件正被其他程序占用，请稍后再试");
            EXPECT_EQ(now.find(marker), std::string::npos) << c.what;
            EXPECT_EQ(settings().deviceName, marker); // still in memory for the next save
        }
        EXPECT_FALSE(now.empty());
        EXPECT_TRUE(temporariesBeside(path_).empty()) << c.what;
    }
    EXPECT_TRUE(saveSettings());
    EXPECT_NE(readFile(path_).find("marker-3"), std::string::npos);
}

TEST_F(SettingsFileTest, ForgettingTheOnlyLoginEmptiesTheFileList) {
    rememberAccount({"s1", "A", "tok", "tok", false, 1});
    forgetCurrentAccount();
    EXPECT_TRUE(settings().accounts.empty());
    EXPECT_EQ(settings().selectedAccount, -1);
    EXPECT_EQ(sessionSnapshot().token, "");
    // The checks above look at memory; the reload shows that the login is gone from the file as
    // well.
    reload();
    EXPECT_TRUE(settings().accounts.empty());
}

TEST(DeviceId, UuidShapeInLowerCase) {
    std::string id = generateDeviceId();
    // Groups of 8, 4, 4, 4 and 12 digits with four hyphens make 36 characters, which puts the
    // hyphens at 8, 13, 18 and 23.
    ASSERT_EQ(id.size(), 36u) << id;
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(id[i], '-');
        } else {
            EXPECT_TRUE((id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f')) << id;
        }
    }
    EXPECT_NE(generateDeviceId(), id);
}

TEST(Deployment, DefaultsComeFromTheDeploymentFile) {
    std::string path = deploymentFilePath();
    std::string saved;
    // Remembers whether a deployment file was there, both to restore it and to know which key to
    // expect at the end.
    bool had = readWholeFile(path, saved);
    ASSERT_TRUE(writeFileReplacing(path, R"({"deviceKey":"SITE-KEY","llamaApiKey":"SITE-LLM"})"));
    settings() = MasterSettings{};
    applyDeploymentDefaults();
    EXPECT_EQ(settings().deviceKey, "SITE-KEY");
    EXPECT_EQ(settings().llamaApiKey, "SITE-LLM");
    if (had)
        writeFileReplacing(path, saved);
    else
        DeleteFileA(path.c_str());
    settings() = MasterSettings{};
    applyDeploymentDefaults();
    // With the file restored the defaults must be its values again; without one they are the
    // built-in ones.
    EXPECT_EQ(settings().deviceKey,
              had ? parseDeploymentDefaults(saved).deviceKey : "QRM-KEY-7391");
}

// Copies kept beside the settings file of files that were not fully read.
std::vector<std::string> keptCopies(const std::string& path) {
    std::vector<std::string> out;
    WIN32_FIND_DATAW found{};
    const std::wstring pattern(path.begin(), path.end());
    HANDLE h = FindFirstFileW((pattern + L".unreadable-*").c_str(), &found);
    // No match is the usual case and gives an empty list.
    if (h == INVALID_HANDLE_VALUE) return out;
    // The search returns bare file names, so the folder is put back in front. The + 1 keeps the
    // backslash, and for a path without one it turns npos into 0, an empty folder.
    const std::string folder = path.substr(0, path.find_last_of('\\') + 1);
    // FindFirstFileW has already delivered the first match, so it is used before the next one is
    // asked for.
    do {
        std::wstring name = found.cFileName;
        out.push_back(folder + std::string(name.begin(), name.end()));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return out;
}

class HostileFileTest : public SettingsFileTest {
  protected:
    // Runs even when a test stops at an ASSERT, so that copies left behind are not counted by the
    // next test.
    void TearDown() override {
        for (const std::string& copy : keptCopies(path_))
            DeleteFileW(toWideTemp(copy).c_str());
        SettingsFileTest::TearDown();
    }
};

// A file that is not fully understood is kept aside before the first save
// replaces it: nothing it held is lost.
TEST_F(HostileFileTest, NotUnderstoodFilesAreKeptAsideBeforeTheyAreReplaced) {
    // Three ways of not being understood: no JSON at all, JSON cut off inside the second account,
    // and whole JSON with values of the wrong type. The length of 24 is given because the first
    // text contains zero bytes and would otherwise end at the first of them.
    const std::string cases[] = {
        std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR garbage", 24),
        R"({"deviceId":"d","accounts":[{"sid":"2024001","token":"t1","savedAt":5},{"sid":"20)",
        R"({"deviceId":"d","accounts":"2024001","gatewayPort":"x","agentEnabled":"no"})",
    };
    for (const std::string& hostile : cases) {
        ASSERT_TRUE(writeFile(path_, hostile));
        reload();
        // The first save after the load, and so the moment at which the old file has to be set
        // aside.
        rememberAccount({"2024009", "新同学", "fresh-token", "", false, 100});
        const std::vector<std::string> copies = keptCopies(path_);
        ASSERT_EQ(copies.size(), 1u) << hostile;
        EXPECT_EQ(readFile(copies[0]), hostile);
        EXPECT_NE(readFile(path_).find("2024009"), std::string::npos);
        // Only once: later saves replace the file as usual.
        rememberAccount({"2024010", "又一位", "token-2", "", false, 200});
        EXPECT_EQ(keptCopies(path_).size(), 1u);
        // Cleared so that the next case again expects exactly one copy.
        DeleteFileW(toWideTemp(copies[0]).c_str());
    }
}

// A file locked by another program is neither read nor replaced while it is
// locked; once it is free, it is kept aside and then replaced.
TEST_F(HostileFileTest, ALockedFileIsNeverReplacedUnread) {
    const std::string held =
        R"({"deviceId":"d","accounts":[{"sid":"2024001","meName":"张伟","token":"t1","savedAt":5}]})";
    ASSERT_TRUE(writeFile(path_, held));
    HANDLE lock = CreateFileW(toWideTemp(path_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The lock shares nothing, so until it is closed no other open of the file succeeds, for
    // reading or writing.
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    reload();
    EXPECT_TRUE(settings().accounts.empty()); // nothing could be read
    rememberAccount({"2024009", "新同学", "fresh-token", "", false, 100});
    // The login is in memory but must not reach the file: its content was never read and would be
    // lost.
    EXPECT_FALSE(saveSettings());
    // Closed before the comparison, since readFile could not open the locked file either.
    CloseHandle(lock);
    EXPECT_EQ(readFile(path_), held);

    // Nothing is loaded in between: the save itself copies the unread file aside and then writes
    // the login from memory.
    ASSERT_TRUE(saveSettings());
    const std::vector<std::string> copies = keptCopies(path_);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readFile(copies[0]), held);
    EXPECT_NE(readFile(path_).find("2024009"), std::string::npos);
}

// A very long file that is whole is read like any other.
TEST_F(HostileFileTest, AFiftyMegabyteFileIsRead) {
    // The accounts come after 52,428,800 bytes of padding, so they are found only if the file is
    // read to its end.
    const std::string big =
        R"({"deviceId":"d","padding":")" + std::string(50u << 20, 'x') +
        R"(","accounts":[{"sid":"2024001","meName":"张伟","token":"t1","savedAt":5}]})";
    ASSERT_TRUE(writeFile(path_, big));
    reload();
    ASSERT_EQ(settings().accounts.size(), 1u);
    EXPECT_EQ(settings().accounts[0].token, "t1");
}

// Deployment files that are garbage, cut short or locked leave the reference values.
TEST_F(HostileFileTest, ABadDeploymentFileLeavesTheReferenceValues) {
    const std::string deploy = deploymentFilePath();
    // Bytes that are no JSON, a text cut off inside the key, and values of the wrong type: a
    // number and an array are not taken as keys. The explicit length of 10 carries the zero byte
    // along.
    for (const std::string& text :
         {std::string("\xff\xfe\x00garbage", 10), std::string(R"({"deviceKey":"KEY-)"),
          std::string(R"({"deviceKey":7,"llamaApiKey":["x"]})")}) {
        ASSERT_TRUE(writeFile(deploy, text));
        const DeploymentDefaults d = deploymentDefaults();
        EXPECT_EQ(d.deviceKey, "QRM-KEY-7391") << text;
        EXPECT_EQ(d.llamaApiKey, "kpt-range-7m") << text;
    }
    ASSERT_TRUE(writeFile(deploy, R"({"deviceKey":"LAB-1"})"));
    HANDLE lock = CreateFileW(toWideTemp(deploy).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // This handle only reads, but it shares nothing, and that is enough to keep the file from
    // being opened again.
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    EXPECT_EQ(deploymentDefaults().deviceKey, "QRM-KEY-7391");
    CloseHandle(lock);
    // The same call now gives the file's value, so the failed read before it was not remembered.
    EXPECT_EQ(deploymentDefaults().deviceKey, "LAB-1");
    DeleteFileW(toWideTemp(deploy).c_str());
}

} // namespace
