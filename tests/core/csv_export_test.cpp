// The CSV of an exported list: quoting, the guard against formulas, the
// byte-order mark and line ends, and the file name the save dialog proposes.
#include "ui/lists/csv_export.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

// The guard's apostrophe goes in before quoting, so it lands inside the quotes: "=HYPERLINK(...)"
// has its own quotes doubled and starts with "'=. A leading tab brings the guard alone, while a
// leading carriage return brings both guard and quotes, because that character also forces
// quoting.
TEST(CsvExport, CellsAreGuardedThenQuoted) {
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {"张伟", "张伟"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rinside", "\"cr\rinside\""},
        {"=1+1", "'=1+1"},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+86 138", "'+86 138"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tcmd", "'\tcmd"},
        {"\r=1", "\"'\r=1\""},
        {"a=1", "a=1"}, // only at the start
        {" =1", " =1"}, // a blank first is text already
        {"'quoted", "'quoted"},
        {"10.20.1.8:1234", "10.20.1.8:1234"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(csvCell(c.text), c.written) << c.text;
}

TEST(CsvExport, TheDocumentHasTheMarkAHeaderAndOneLinePerRecord) {
    const std::vector<std::string> header = {"类型", "编号", "名称"};
    const std::vector<std::string> a = {"学生", "2024001", "张伟"};
    // The last cell needs both steps in a whole document: it begins with an equals sign and holds
    // a comma.
    const std::vector<std::string> b = {"食堂窗口", "21", "=二食堂, 麻辣烫"};
    // A record of blanks is still written: three empty cells give two commas and a line end,
    // keeping the column count.
    const std::vector<std::string> empty = {"", "", ""};
    EXPECT_EQ(csvDocument(header, {&a, &b, &empty}), "\xEF\xBB\xBF"
                                                     "类型,编号,名称\r\n"
                                                     "学生,2024001,张伟\r\n"
                                                     "食堂窗口,21,\"'=二食堂, 麻辣烫\"\r\n"
                                                     ",,\r\n");
    // Nothing shown: the header alone.
    EXPECT_EQ(csvDocument(header, {}), "\xEF\xBB\xBF类型,编号,名称\r\n");
}

TEST(CsvExport, TheProposedFileName) {
    EXPECT_EQ(exportFileName(L"名单管理", 2027, 1, 3), L"名单管理-2027-01-03.csv");
    EXPECT_EQ(exportFileName(L"在线账号", 2026, 12, 31), L"在线账号-2026-12-31.csv");
    // Ten characters, the tab among them, each become one underscore, so none is dropped and runs
    // aren't merged.
    EXPECT_EQ(exportFileName(L"a/b\\c:d*e?f\"g<h>i|j\tk", 2027, 1, 3),
              L"a_b_c_d_e_f_g_h_i_j_k-2027-01-03.csv");
    // An empty title falls back to a fixed word, so the name never starts with the hyphen.
    EXPECT_EQ(exportFileName(L"", 2027, 1, 3), L"列表-2027-01-03.csv");
}

} // namespace
