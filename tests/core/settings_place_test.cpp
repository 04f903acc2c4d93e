// Where each kind of installation keeps a user's settings, and what a failed
// save says.
#include "core/settings_place.h"
#include "core/settings_save.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

TEST(SettingsPlace, EachKindOfInstallation) {
    struct Case {
        const char* what;
        bool perComputer;
        const char* exeFolder;
        const char* localAppData;
        const char* folder;
    };
    const Case cases[] = {
        {"per-computer: the user's own folder", true, "C:\\Program Files\\ZelWall",
         "C:\\Users\\lina\\AppData\\Local", "C:\\Users\\lina\\AppData\\Local\\ZelWall"},
        {"a trailing separator is not doubled", true, "C:\\Program Files\\ZelWall",
         "C:\\Users\\lina\\AppData\\Local\\", "C:\\Users\\lina\\AppData\\Local\\ZelWall"},
        {"a profile on a share", true, "D:\\Apps\\ZelWall", "\\\\srv\\profiles\\lina\\Local",
         "\\\\srv\\profiles\\lina\\Local\\ZelWall"},
        {"per-computer without a user folder: none, never the shared one", true,
         "C:\\Program Files\\ZelWall", "", ""},
        {"per-computer with a relative user folder: none", true, "C:\\Program Files\\ZelWall",
         "AppData\\Local", ""},
        {"per-user installation: beside the program", false,
         "C:\\Users\\lina\\AppData\\Local\\Programs\\ZelWall", "C:\\Users\\lina\\AppData\\Local",
         "C:\\Users\\lina\\AppData\\Local\\Programs\\ZelWall"},
        {"a copy in any other folder: beside it", false, "Z:\\build-win",
         "C:\\Users\\lina\\AppData\\Local", "Z:\\build-win"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settingsFolderFor(c.perComputer, c.exeFolder, c.localAppData), c.folder)
            << c.what;
}

TEST(SettingsSave, FailuresAndWhatTheySay) {
    struct Case {
        std::uint32_t error;
        bool busy;
        SaveFailure failure;
        const char* text;
    };
    const Case cases[] = {
        {32, false, SaveFailure::FileBusy, "保存失败：设置文件正被其他程序占用，请稍后再试"},
        {5, true, SaveFailure::FileBusy, "保存失败：设置文件正被其他程序占用，请稍后再试"},
        {5, false, SaveFailure::AccessDenied, "保存失败：没有写入设置文件的权限"},
        {112, false, SaveFailure::DiskFull, "保存失败：磁盘空间不足"},
        {39, false, SaveFailure::DiskFull, "保存失败：磁盘空间不足"},
        {3, false, SaveFailure::NoFolder, "保存失败：找不到存放设置的文件夹"},
        {1117, false, SaveFailure::System, "保存失败：Win32 错误 1117"},
    };
    for (const Case& c : cases) {
        const SaveResult r{saveFailureFor(c.error, c.busy), c.error};
        EXPECT_EQ(r.failure, c.failure) << c.error;
        EXPECT_FALSE(r) << c.error;
        EXPECT_EQ(saveFailureText(r), c.text) << c.error;
    }
    EXPECT_EQ(saveFailureText({SaveFailure::SecretProtection, 0}),
              "保存失败：无法用 Windows 数据保护加密登录凭据和密钥");
    EXPECT_EQ(saveFailureText({SaveFailure::KeepCopy, 32}),
              "保存失败：无法先备份未能读取的设置文件");
    EXPECT_TRUE(SaveResult{});
    EXPECT_EQ(saveFailureText({}), "");
}

} // namespace
