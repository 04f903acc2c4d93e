// Where the settings file is for each kind of installation, and what a
// per-computer installation's user takes over from the shared file the
// folder used to hold: real files and real data protection under Wine. (Wine
// gives every file the one user's ownership, so a file another user wrote
// is stood in for by treatSharedSettingsAsForeignForTests; the decision on
// what such a file gives is tested natively in tests/core/settings_test.cpp.)
#include "core/json.h"
#include "core/settings_store.h"
#include "core/text.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

using namespace zel;

namespace {

std::string readFile(const std::string& path) {
    std::string s;
    readWholeFile(path, s);
    return s;
}

bool exists(const std::string& path) {
    return GetFileAttributesW(toWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string localAppData() {
    PWSTR path = nullptr;
    std::string out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)))
        out = toUtf8(path);
    CoTaskMemFree(path);
    return out;
}

// Keeps the deployment file and the settings file beside the test program
// as they were, and removes the user folder the tests make.
class PerUserSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hadDeploy_ = readWholeFile(deploymentFilePath(), deploy_);
        beside_ = exeFolder() + "\\master-settings.json";
        hadBeside_ = readWholeFile(beside_, besideText_);
        userFolder_ = localAppData() + "\\ZelWall";
        userFile_ = userFolder_ + "\\master-settings.json";
        ASSERT_FALSE(localAppData().empty());
        ASSERT_FALSE(exists(userFile_)) << "left by an earlier run: " << userFile_;
        fresh();
    }
    void TearDown() override {
        treatSharedSettingsAsForeignForTests(false);
        if (hadDeploy_)
            writeFileReplacing(deploymentFilePath(), deploy_);
        else
            DeleteFileW(toWide(deploymentFilePath()).c_str());
        if (hadBeside_)
            writeFileReplacing(beside_, besideText_);
        else
            DeleteFileW(toWide(beside_).c_str());
        DeleteFileW(toWide(userFile_).c_str());
        RemoveDirectoryW(toWide(userFolder_).c_str());
        settings() = MasterSettings{};
        applySelectedAccount();
    }
    void deployment(const std::string& text) {
        if (text.empty())
            DeleteFileW(toWide(deploymentFilePath()).c_str());
        else
            ASSERT_TRUE(writeFileReplacing(deploymentFilePath(), text));
    }
    void fresh() {
        settings() = MasterSettings{};
        applyDeploymentDefaults();
        applySelectedAccount();
    }
    std::vector<std::string> sids() const {
        std::vector<std::string> out;
        for (const SavedAccount& a : settings().accounts)
            out.push_back(a.sid);
        return out;
    }

    std::string deploy_, besideText_, beside_, userFolder_, userFile_;
    bool hadDeploy_ = false, hadBeside_ = false;
};

TEST_F(PerUserSettingsTest, EachKindOfInstallationHasItsPlace) {
    struct Case {
        const char* what;
        std::string deployment;
        bool perComputer;
    };
    const Case cases[] = {
        {"a copy without a deployment file", "", false},
        {"a deployment file without the kind", R"({"deviceKey":"K"})", false},
        {"a per-user installation", R"({"installation":"user"})", false},
        {"a per-computer installation", R"({"deviceKey":"K","installation":"computer"})", true},
    };
    for (const Case& c : cases) {
        deployment(c.deployment);
        DeleteFileW(toWide(beside_).c_str());
        DeleteFileW(toWide(userFile_).c_str());
        EXPECT_EQ(perComputerInstallation(), c.perComputer) << c.what;
        const std::string where = c.perComputer ? userFile_ : beside_;
        EXPECT_EQ(settingsFilePath(), where) << c.what;
        EXPECT_EQ(settingsFolder(), c.perComputer ? userFolder_ : exeFolder()) << c.what;

        fresh();
        rememberAccount({"2024001", "张伟", "tok", "", false, 1});
        EXPECT_NE(readFile(where).find("2024001"), std::string::npos) << c.what;
        EXPECT_FALSE(exists(c.perComputer ? beside_ : userFile_)) << c.what;
        fresh();
        loadSettings();
        EXPECT_EQ(sids(), std::vector<std::string>{"2024001"}) << c.what;
    }
}

// The folder used to hold one file for every user: each user's first start
// takes over what it held for them, once; from then on it is never read.
TEST_F(PerUserSettingsTest, TheSharedFileIsTakenOverOnceAndOnlyWhatIsThisUsers) {
    deployment(R"({"installation":"computer"})");
    std::string own;
    ASSERT_TRUE(userSecretCodec().protect("own-token", own));
    const std::string shared =
        R"({"deviceId":"shared-id","baseUrl":"http://127.0.0.1:9/im","accounts":[)"
        R"({"sid":"2024001","meName":"张伟","token":")" +
        own +
        R"(","adminToken":"","isAdmin":false,"savedAt":5},)"
        R"({"sid":"2024002","meName":"李娜","token":"dpapi:c29tZW9uZSBlbHNl","adminToken":"","isAdmin":false,"savedAt":6},)"
        R"({"sid":"2024003","meName":"王五","token":"plain-token","adminToken":"","isAdmin":false,"savedAt":7}],)"
        R"("proxyNode":"C:\\users\\Public\\node.exe","agentExe":"C:\\users\\Public\\a.exe"})";

    struct Case {
        const char* what;
        bool foreign;
        std::vector<std::string> sids;
        bool servicesTaken;
    };
    const Case cases[] = {
        // Another user's login cannot be opened: left out either way.
        {"written by another user", true, {"2024001"}, false},
        {"written by this user", false, {"2024001", "2024003"}, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFileReplacing(beside_, shared));
        DeleteFileW(toWide(userFile_).c_str());
        treatSharedSettingsAsForeignForTests(c.foreign);
        fresh();
        loadSettings();
        EXPECT_EQ(sids(), c.sids) << c.what;
        ASSERT_FALSE(settings().accounts.empty());
        EXPECT_EQ(settings().accounts[0].token, "own-token") << c.what;
        EXPECT_EQ(settings().proxyNode, c.servicesTaken ? "C:\\users\\Public\\node.exe" : "")
            << c.what;
        EXPECT_EQ(settings().agentExe, c.servicesTaken ? "C:\\users\\Public\\a.exe" : "") << c.what;
        EXPECT_EQ(settings().baseUrl, c.servicesTaken ? "http://127.0.0.1:9/im" : "") << c.what;
        EXPECT_EQ(settings().deviceId == "shared-id", c.servicesTaken) << c.what;
        // Saved at once into the user's own file; the shared one is left as it was.
        const std::string mine = readFile(userFile_);
        EXPECT_NE(mine.find("2024001"), std::string::npos) << c.what;
        EXPECT_EQ(mine.find("2024002"), std::string::npos) << c.what;
        EXPECT_EQ(readFile(beside_), shared) << c.what;

        // Whatever is put into the shared file later is never read again.
        ASSERT_TRUE(writeFileReplacing(
            beside_, R"({"accounts":[{"sid":"2024009","token":"t9","savedAt":9}],)"
                     R"("llamaExe":"C:\\users\\Public\\llama.exe"})"));
        treatSharedSettingsAsForeignForTests(false);
        fresh();
        loadSettings();
        EXPECT_EQ(sids(), c.sids) << c.what;
        EXPECT_EQ(settings().llamaExe, "") << c.what;
    }
}

} // namespace
