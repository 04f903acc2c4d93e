// What a supervised program is started with and the status texts shown for it.
#include "svc/command_line.h"
#include "svc/environment_block.h"
#include "svc/status_text.h"

#include <gtest/gtest.h>

using namespace zel::svc;

namespace {

TEST(SvcCommandLine, QuotedPathThenArguments) {
    struct Case {
        const char* exe;
        const char* args;
        const char* line;
    };
    const Case cases[] = {
        {"C:\\tools\\frpc.exe", "-c \"C:\\frp\\frpc.toml\"",
         "\"C:\\tools\\frpc.exe\" -c \"C:\\frp\\frpc.toml\""},
        {"C:\\a b\\x.exe", "", "\"C:\\a b\\x.exe\""}, // no trailing space
        {"node", "\"G:\\lm_web\\proxy.js\"", "\"node\" \"G:\\lm_web\\proxy.js\""},
        {"x.exe", " ", "\"x.exe\"  "}, // a blank argument text is still appended
        {"C:\\程序\\代理.exe", "--名字 值", "\"C:\\程序\\代理.exe\" --名字 值"},
        {"", "", "\"\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commandLine(c.exe, c.args), c.line) << c.exe << " | " << c.args;
}

TEST(SvcCommandLine, BareNamesAreSearched) {
    EXPECT_FALSE(hasFolderPart("node"));
    EXPECT_FALSE(hasFolderPart("frpc.exe"));
    EXPECT_TRUE(hasFolderPart("C:\\nodejs\\node.exe"));
    EXPECT_TRUE(hasFolderPart("agent/im_notifier.exe"));
    EXPECT_TRUE(hasFolderPart(".\\node"));
    EXPECT_TRUE(hasFolderPart("C:node.exe")); // drive-relative
}

// The block as a list of entries (without the NULs).
std::vector<std::wstring> entriesOf(const std::wstring& block) {
    EXPECT_GE(block.size(), 1u);
    EXPECT_EQ(block.back(), L'\0');
    if (block.size() >= 2) {
        EXPECT_EQ(block[block.size() - 2], L'\0') << "block not doubly ended";
    }
    return splitEnvironmentStrings(block.c_str());
}

TEST(SvcEnvironment, InheritedSortedAndOverridden) {
    struct Case {
        const char* what;
        std::vector<std::wstring> inherited;
        EnvList env;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {"sorted by name, case-sensitive (upper case first)",
         {L"b=2", L"a=1", L"B=3", L"A=0"},
         {},
         {L"A=0", L"B=3", L"a=1", L"b=2"}},
        {"an inherited name is replaced in place of order",
         {L"PATH=C:\\bin", L"ZEL_BASE_URL=https://old", L"TEMP=C:\\t"},
         {{"ZEL_BASE_URL", "http://127.0.0.1:8090"}},
         {L"PATH=C:\\bin", L"TEMP=C:\\t", L"ZEL_BASE_URL=http://127.0.0.1:8090"}},
        {"added names join the order; later pairs win",
         {L"M=m"},
         {{"Z", "1"}, {"A", "2"}, {"Z", "3"}},
         {L"A=2", L"M=m", L"Z=3"}},
        {"names differing in case stay apart",
         {L"Path=C:\\x"},
         {{"PATH", "C:\\y"}},
         {L"PATH=C:\\y", L"Path=C:\\x"}},
        {"split at the first = only", {L"K=a=b=c"}, {}, {L"K=a=b=c"}},
        {"=C:-style entries have an empty name: the last one stays, first in order",
         {L"=C:=C:\\work", L"X=1", L"=D:=D:\\data", L"=ExitCode=00000000"},
         {},
         {L"=ExitCode=00000000", L"X=1"}},
        {"empty values and UTF-8 pairs",
         {L"EMPTY="},
         {{"ZEL_DEVICE_NAME", "实验室电脑"}, {"ZEL_IM_ME", ""}},
         {L"EMPTY=", L"ZEL_DEVICE_NAME=实验室电脑", L"ZEL_IM_ME="}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entriesOf(buildEnvironmentBlock(c.inherited, c.env)), c.expected) << c.what;
}

TEST(SvcEnvironment, ExactBytes) {
    std::wstring block = buildEnvironmentBlock({L"b=2", L"a=1"}, {{"c", "3"}});
    EXPECT_EQ(block, std::wstring(L"a=1\0b=2\0c=3\0\0", 13));
    EXPECT_EQ(buildEnvironmentBlock({}, {}), std::wstring(1, L'\0'));
}

TEST(SvcEnvironment, SplitPlatformBlock) {
    const wchar_t block[] = L"A=1\0=C:=C:\\\0B=\0";
    EXPECT_EQ(splitEnvironmentStrings(block),
              (std::vector<std::wstring>{L"A=1", L"=C:=C:\\", L"B="}));
    EXPECT_TRUE(splitEnvironmentStrings(nullptr).empty());
    EXPECT_TRUE(splitEnvironmentStrings(L"").empty());
}

TEST(SvcStatus, Lines) {
    struct Case {
        StatusFacts facts;
        const char* line;
    };
    const Case cases[] = {
        {{}, "未启动"},
        {{true, false, false, 0, 0, 0}, "已在运行 · 复用外部实例"},
        {{false, true, true, 259, 0, 4321}, "运行中 · PID 4321"},
        {{false, true, true, 3, 0, 4321}, "已退出 · 码 3"},
        {{false, true, true, 0, 7, 4321}, "已退出 · 码 0"},
        // Codes from 0x80000000 up read as negative numbers.
        {{false, true, true, 0xC0000005u, 0, 1}, "已退出 · 码 -1073741819"},
        {{false, true, true, 0xFFFFFFFFu, 0, 1}, "已退出 · 码 -1"},
        {{false, true, true, 0x7FFFFFFFu, 0, 1}, "已退出 · 码 2147483647"},
        // A failed query shows the recorded code.
        {{false, true, false, 259, 0x80000000u, 1}, "已退出 · 码 -2147483648"},
        {{false, true, false, 0, 5, 1}, "已退出 · 码 5"},
        // Adopted wins; a record that is neither reads as not started.
        {{true, true, true, 259, 0, 9}, "已在运行 · 复用外部实例"},
        {{false, false, true, 259, 3, 9}, "未启动"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statusLine(c.facts), c.line);
}

TEST(SvcStatus, Notices) {
    EXPECT_EQ(launchErrorText(2), "启动失败 · Win32 错误 2");
    EXPECT_EQ(launchErrorText(0xFFFFFFFFu), "启动失败 · Win32 错误 4294967295");
    EXPECT_EQ(restartLimitText(10), "连续退出 10 次，已停止自动重启");
    EXPECT_EQ(restartLimitText(3), "连续退出 3 次，已停止自动重启");
    EXPECT_EQ(restartLimitText(0), "连续退出 0 次，已停止自动重启");
    EXPECT_EQ(kEmptyPathError, "程序路径为空");
}

} // namespace
