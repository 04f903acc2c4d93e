#include "update/update_script.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

TEST(UpdateScript, FolderIsUpToTheLastBackslashOrDot) {
    struct Case {
        const char* exe;
        const char* folder;
    };
    const Case cases[] = {
        {"C:\\Program Files\\ZelWall\\zelwall.exe", "C:\\Program Files\\ZelWall"},
        {"zelwall.exe", "."},
        {"C:\\zelwall.exe", "C:"},
        {"\\\\server\\share\\z.exe", "\\\\server\\share"},
        {"", "."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(updateFolder(c.exe), c.folder) << c.exe;
        EXPECT_EQ(updateFilePath(c.exe, "update.bat"), std::string(c.folder) + "\\update.bat");
    }
}

TEST(UpdateScript, SevenLinesWithEveryPathQuoted) {
    struct Case {
        const char* exe;
        unsigned long pid;
        const char* want;
    };
    const Case cases[] = {
        {"C:\\Program Files\\Zel Wall\\zelwall.exe", 4242,
         "@echo off\r\n"
         "taskkill /PID 4242 /F >nul 2>&1\r\n"
         "ping 127.0.0.1 -n 3 >nul\r\n"
         "copy /y \"C:\\Program Files\\Zel Wall\\update-new.exe\" "
         "\"C:\\Program Files\\Zel Wall\\zelwall.exe\" >nul\r\n"
         "del \"C:\\Program Files\\Zel Wall\\update-new.exe\" >nul\r\n"
         "start \"\" \"C:\\Program Files\\Zel Wall\\zelwall.exe\"\r\n"
         "del \"C:\\Program Files\\Zel Wall\\update.bat\"\r\n"},
        {"zelwall.exe", 7,
         "@echo off\r\n"
         "taskkill /PID 7 /F >nul 2>&1\r\n"
         "ping 127.0.0.1 -n 3 >nul\r\n"
         "copy /y \".\\update-new.exe\" \"zelwall.exe\" >nul\r\n"
         "del \".\\update-new.exe\" >nul\r\n"
         "start \"\" \"zelwall.exe\"\r\n"
         "del \".\\update.bat\"\r\n"},
        {"D:\\泽澜墙\\主控.exe", 4294967295ul,
         "@echo off\r\n"
         "taskkill /PID 4294967295 /F >nul 2>&1\r\n"
         "ping 127.0.0.1 -n 3 >nul\r\n"
         "copy /y \"D:\\泽澜墙\\update-new.exe\" \"D:\\泽澜墙\\主控.exe\" >nul\r\n"
         "del \"D:\\泽澜墙\\update-new.exe\" >nul\r\n"
         "start \"\" \"D:\\泽澜墙\\主控.exe\"\r\n"
         "del \"D:\\泽澜墙\\update.bat\"\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(updateScriptText(c.exe, c.pid), c.want) << c.exe;
}

TEST(UpdateScript, ChinesePathsAreUtf8BytesWithoutByteOrderMark) {
    const std::string text = updateScriptText("D:\\泽澜墙\\主控.exe", 1);
    ASSERT_GE(text.size(), 3u);
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(text.substr(0, 9), "@echo off");
    // 泽 is U+6CFD: E6 B3 BD in UTF-8.
    EXPECT_NE(text.find("copy /y \"D:\\\xE6\xB3\xBD"), std::string::npos);
    // Seven lines, each ended by CR LF, no bare line feed or carriage return.
    int lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(text[i - 1], '\r');
            ++lines;
        } else if (text[i] == '\r') {
            ASSERT_LT(i + 1, text.size());
            EXPECT_EQ(text[i + 1], '\n');
        }
    }
    EXPECT_EQ(lines, 7);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST(UpdateScript, CommandInterpreterArgumentsKeepTheQuotedPath) {
    EXPECT_EQ(updateScriptArguments("C:\\Zel Wall (2)\\update.bat"),
              "/c \"\"C:\\Zel Wall (2)\\update.bat\"\"");
    EXPECT_EQ(updateScriptArguments(".\\update.bat"), "/c \"\".\\update.bat\"\"");
}

} // namespace
