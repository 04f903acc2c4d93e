// What a supervised program is started with and the status texts shown for it.
#include "svc/command_line.h"
#include "svc/environment_block.h"
#include "svc/program_search.h"
#include "svc/status_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel::svc;

namespace {

// The program is quoted even without blanks in it, and the argument text follows after one space,
// unchanged. Quoting the single arguments is therefore the caller's work, done with quoteArgument
// before the text gets here.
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

// The arguments of a command line as CommandLineToArgvW reads them: the
// program up to its closing quote, then arguments split at blanks and tabs
// outside quotes, 2n backslashes before a quote giving n and a quote that
// opens or closes, 2n + 1 giving n and a literal quote, other backslashes
// literal.
std::vector<std::string> readArguments(const std::string& line) {
    std::vector<std::string> argv;
    std::size_t i = 0;
    // In the program part a backslash has no special meaning, so the first quote after the opening
    // one ends it. The escape rules start with the arguments.
    if (i < line.size() && line[i] == '"') {
        std::size_t end = line.find('"', 1);
        // The opening quote sits at 0, so the length is end - 1: a closing quote at 3 gives 2
        // characters. Without a closing quote end is npos, the length exceeds the line and substr
        // takes the rest.
        argv.push_back(line.substr(1, end - 1));
        i = end == std::string::npos ? line.size() : end + 1;
    } else {
        std::size_t end = line.find_first_of(" \t");
        // With no blank in the line end is npos, and substr returns the whole line as the program.
        argv.push_back(line.substr(0, end));
        i = end == std::string::npos ? line.size() : end;
    }
    for (;;) {
        // A run of blanks separates just once, so two spaces in a row do not produce an empty
        // argument.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        // Has to follow the skipping: blanks at the end of the line would otherwise add an empty
        // argument.
        if (i >= line.size()) break;
        std::string arg;
        // Quotes switch this state inside an argument and do not delimit it, so quoted and bare
        // pieces that touch form one argument.
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '\\') {
                // The run must be counted to its end first, because its meaning depends on whether
                // a quote follows it.
                std::size_t n = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++n;
                    ++i;
                }
                if (i < line.size() && line[i] == '"') {
                    arg.append(n / 2, '\\');
                    // An odd count makes the quote literal, so it is consumed here: three
                    // backslashes and a quote give one backslash and a quote. With an even count
                    // the quote stays at i, and the next pass of the loop opens or closes with it.
                    if (n % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (line[i] == '"') {
                quoted = !quoted;
                ++i;
            } else {
                // Copies byte by byte. UTF-8 text passes unharmed, since the bytes of its longer
                // characters never equal a blank, a quote or a backslash.
                arg += line[i++];
            }
        }
        // Also reached with empty text: a pair of quotes adds no characters but still counts as an
        // argument.
        argv.push_back(arg);
    }
    return argv;
}

// Quotes are added when the text is empty or holds a blank, a tab or a quote. Inside them
// backslashes are doubled only before a quote or at the end, where the closing quote follows; a
// plain path such as C:\dir\file comes back unchanged.
TEST(SvcCommandLine, ArgumentsAreQuotedByTheWindowsRules) {
    struct Case {
        const char* arg;
        const char* quoted;
    };
    const Case cases[] = {
        {"kpt-range-7m", "kpt-range-7m"},
        {"C:\\dir\\file", "C:\\dir\\file"}, // backslashes alone stay single
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"a\tb", "\"a\tb\""},
        {"x --host 0.0.0.0", "\"x --host 0.0.0.0\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\models dir\\", "\"C:\\models dir\\\\\""}, // trailing backslash doubled
        {"a\\\"b", "\"a\\\\\\\"b\""},                   // a\"b -> "a\\\"b"
        {"a\\\\ b", "\"a\\\\ b\""},                     // not before a quote: as is
        {"\"", "\"\\\"\""},
        {"密钥 值", "\"密钥 值\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quoteArgument(c.arg), c.quoted) << c.arg;

    // This variant adds the quotes even where the text does not need them; the escaping inside is
    // the same.
    EXPECT_EQ(quoteArgumentAlways("C:\\m\\4b.gguf"), "\"C:\\m\\4b.gguf\"");
    EXPECT_EQ(quoteArgumentAlways("G:\\web\\"), "\"G:\\web\\\\\"");
    EXPECT_EQ(quoteArgumentAlways(""), "\"\"");

    // Whatever the values, the program reads back exactly the list given.
    const std::vector<std::vector<std::string>> lists = {
        {"--model", "C:\\models dir\\", "--port", "8080", "--api-key", "a b\" --host 0.0.0.0 \\"},
        {"", "\\", "\\\\", "\"\"", "\\\"", "x\\\\\"y", "\t", "end\\"},
        {"-c", "D:\\frp (2)\\frpc.toml", "100%", "&^!"},
    };
    for (const auto& list : lists) {
        std::string args;
        for (const std::string& a : list) {
            // Testing the joined text works even when the first value is empty, as in the second
            // list: quoteArgument("") gives two quote characters, so args is no longer empty and
            // the space is added.
            if (!args.empty()) args += ' ';
            args += quoteArgument(a);
        }
        // The reader returns the program as its first entry, without quotes, so the expected list
        // needs it in front.
        std::vector<std::string> want = {"C:\\Program Files\\x\\y.exe"};
        want.insert(want.end(), list.begin(), list.end());
        // Comparing whole lists also catches a wrong count, such as a value that splits in two or
        // adds --host as an option of its own.
        EXPECT_EQ(readArguments(commandLine("C:\\Program Files\\x\\y.exe", args)), want) << args;
    }
}

// A backslash, a slash or a colon counts as a folder part. "C:node.exe" has no separator, so the
// colon alone must decide there.
TEST(SvcCommandLine, BareNamesAreSearched) {
    EXPECT_FALSE(hasFolderPart("node"));
    EXPECT_FALSE(hasFolderPart("frpc.exe"));
    EXPECT_TRUE(hasFolderPart("C:\\nodejs\\node.exe"));
    EXPECT_TRUE(hasFolderPart("agent/im_notifier.exe"));
    EXPECT_TRUE(hasFolderPart(".\\node"));
    EXPECT_TRUE(hasFolderPart("C:node.exe")); // drive-relative
}

// A bare name is looked up in PATH's absolute folders only: anything read
// against the current folder (an empty entry, ".", "bin") is left out.
TEST(SvcCommandLine, BareNamesAreLookedUpInPathsAbsoluteFoldersOnly) {
    struct Case {
        const char* path;
        const char* folders;
    };
    const Case cases[] = {
        {"C:\\Windows\\system32;C:\\Program Files\\nodejs\\",
         "C:\\Windows\\system32;C:\\Program Files\\nodejs\\"},
        {".;C:\\tools;;bin;..\\up", "C:\\tools"},
        {"\"C:\\Program Files\\x\";D:/node", "C:\\Program Files\\x;D:/node"},
        {"\"C:\\odd;name\";C:\\ok", "C:\\ok"}, // a folder with ";" cannot be passed on
        {"  C:\\padded\\  ;\\\\server\\share\\bin", "C:\\padded\\;\\\\server\\share\\bin"},
        {"C:relative;\\rooted-on-current-drive;\\\\", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(absoluteSearchFolders(c.path), c.folders) << c.path;
}

// The block as a list of entries (without the NULs).
std::vector<std::wstring> entriesOf(const std::wstring& block) {
    EXPECT_GE(block.size(), 1u);
    EXPECT_EQ(block.back(), L'\0');
    // An empty environment is a single NUL, so the second one from the end can be asked for only
    // from two characters on.
    if (block.size() >= 2) {
        EXPECT_EQ(block[block.size() - 2], L'\0') << "block not doubly ended";
    }
    // The pointer is read while block is alive, and the entries come back as strings of their own.
    return splitEnvironmentStrings(block.c_str());
}

TEST(SvcEnvironment, InheritedSortedAndOverridden) {
    struct Case {
        const char* what;
        // Entries have the form name=value, as the platform's block holds them; the pairs in env
        // keep name and value apart.
        std::vector<std::wstring> inherited;
        EnvList env;
        std::vector<std::wstring> expected;
    };
    // Names are compared in upper case, which decides where an underscore goes: '_' (0x5F) follows
    // 'B' (0x42), so AB comes before A_B, while lower case 'b' (0x62) would reverse them. Of two
    // inherited entries with the same name the first stays, but of two given pairs the last wins,
    // with its own spelling. The name of "=C:=C:\work" is "=C:"; cut at its first = the per-drive
    // entries would share an empty name and collapse into one.
    const Case cases[] = {
        {"sorted by name without regard to case",
         {L"b=2", L"a=1", L"C=3", L"B_X=0"},
         {},
         {L"a=1", L"b=2", L"B_X=0", L"C=3"}},
        {"upper-cased, an underscore sorts after the letters",
         {L"A_B=1", L"AB=2", L"a=3"},
         {},
         {L"a=3", L"AB=2", L"A_B=1"}},
        {"an inherited name is replaced in place of order",
         {L"PATH=C:\\bin", L"ZEL_BASE_URL=https://old", L"TEMP=C:\\t"},
         {{"ZEL_BASE_URL", "http://127.0.0.1:8090"}},
         {L"PATH=C:\\bin", L"TEMP=C:\\t", L"ZEL_BASE_URL=http://127.0.0.1:8090"}},
        {"added names join the order; later pairs win",
         {L"M=m"},
         {{"Z", "1"}, {"A", "2"}, {"Z", "3"}},
         {L"A=2", L"M=m", L"Z=3"}},
        {"a name differing only in case replaces the inherited one",
         {L"Path=C:\\x", L"windir=C:\\Windows"},
         {{"PATH", "C:\\y"}},
         {L"PATH=C:\\y", L"windir=C:\\Windows"}},
        {"pairs differing only in case: the last one wins",
         {},
         {{"zel_key", "1"}, {"ZEL_KEY", "2"}},
         {L"ZEL_KEY=2"}},
        {"an inherited duplicate keeps the first, as the console reads it",
         {L"Path=first", L"PATH=second"},
         {},
         {L"Path=first"}},
        {"split at the first = only", {L"K=a=b=c"}, {}, {L"K=a=b=c"}},
        {"per-drive folders (=X:) are kept, first in order",
         {L"X=1", L"=D:=D:\\data", L"=C:=C:\\work", L"=ExitCode=00000000"},
         {},
         {L"=C:=C:\\work", L"=D:=D:\\data", L"=ExitCode=00000000", L"X=1"}},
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
    // The length is given because the text holds NULs and would otherwise end at the first one.
    // Three entries of four characters, NUL included, make 12, and the closing NUL makes 13.
    EXPECT_EQ(block, std::wstring(L"a=1\0b=2\0c=3\0\0", 13));
    // Without entries the block is the closing NUL alone, not two.
    EXPECT_EQ(buildEnvironmentBlock({}, {}), std::wstring(1, L'\0'));
}

// The platform's comparison of names can be given; it decides which names
// are the same and their order.
TEST(SvcEnvironment, NamesCompareAsTheGivenRuleSays) {
    // Treats names of equal length as the same, so X replaces A although the letters differ, and
    // the result runs from one letter to three. The sign orders two names and 0 makes them one.
    NameCompare byLength = [](std::wstring_view a, std::wstring_view b) {
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    };
    EXPECT_EQ(entriesOf(buildEnvironmentBlock({L"BBB=1", L"A=2", L"CC=3"}, {{"X", "4"}}, byLength)),
              (std::vector<std::wstring>{L"X=4", L"CC=3", L"BBB=1"}));
    // The default folds only ASCII letters.
    EXPECT_LT(compareNamesIgnoringCase(L"abc", L"ABD"), 0);
    EXPECT_EQ(compareNamesIgnoringCase(L"Path", L"PATH"), 0);
    // '_' (0x5F) lies above 'Z' (0x5A), and below, '=' (0x3D) lies under 'A' (0x41), which puts
    // the per-drive names first.
    EXPECT_GT(compareNamesIgnoringCase(L"a_", L"AZ"), 0);
    EXPECT_LT(compareNamesIgnoringCase(L"=C:", L"A"), 0);
    EXPECT_LT(compareNamesIgnoringCase(L"A", L"AB"), 0);
}

TEST(SvcEnvironment, SplitPlatformBlock) {
    // The literal adds a NUL of its own after the written one, and the two together end the block.
    // "B=" shows that an empty value does not end it early.
    const wchar_t block[] = L"A=1\0=C:=C:\\\0B=\0";
    EXPECT_EQ(splitEnvironmentStrings(block),
              (std::vector<std::wstring>{L"A=1", L"=C:=C:\\", L"B="}));
    // Null is accepted and gives an empty list, the same as a block holding just its closing NUL.
    EXPECT_TRUE(splitEnvironmentStrings(nullptr).empty());
    EXPECT_TRUE(splitEnvironmentStrings(L"").empty());
}

TEST(SvcStatus, Lines) {
    struct Case {
        StatusFacts facts;
        const char* line;
    };
    // The facts are, in order: adopted, started here, query succeeded, queried code, recorded
    // code, process id. The queried code counts when the query succeeded, so 0 beats a recorded 7,
    // and 259 then reads as running. Codes are shown as signed 32-bit numbers: 0xC0000005 is
    // 3221225477, less 4294967296 gives -1073741819.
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
    // Launch errors are printed unsigned, unlike exit codes: the same bits read as -1 in a status
    // line.
    EXPECT_EQ(launchErrorText(0xFFFFFFFFu), "启动失败 · Win32 错误 4294967295");
    EXPECT_EQ(restartLimitText(10), "连续退出 10 次，已停止自动重启");
    EXPECT_EQ(restartLimitText(3), "连续退出 3 次，已停止自动重启");
    EXPECT_EQ(restartLimitText(0), "连续退出 0 次，已停止自动重启");
    EXPECT_EQ(kEmptyPathError, "程序路径为空");
}

} // namespace
