#include "ui/chat/chat_links.h"
#include "ui/chat/text_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;

namespace {

std::vector<std::wstring> linksOf(std::wstring_view text) {
    std::vector<std::wstring> out;
    for (const LinkSpan& l : findLinks(text))
        out.push_back(linkText(text, l));
    return out;
}

using Links = std::vector<std::wstring>;

TEST(ChatLinks, OnlyWebAddressesAreLinks) {
    struct Case {
        const wchar_t* text;
        Links links;
    };
    const Case cases[] = {
        {L"看这个 https://example.com/a?b=1&c=2#x 不错", {L"https://example.com/a?b=1&c=2#x"}},
        {L"http://a.cn", {L"http://a.cn"}},
        {L"HTTPS://EXAMPLE.COM/Path", {L"HTTPS://EXAMPLE.COM/Path"}},
        {L"两个：http://a.cn 和 https://b.cn/x", {L"http://a.cn", L"https://b.cn/x"}},
        {L"紧挨着中文https://a.cn/页面", {L"https://a.cn/"}}, // stops at the first non-ASCII
        {L"https://a.cn，然后。", {L"https://a.cn"}},
        {L"句末 https://a.cn/x. 下一句", {L"https://a.cn/x"}},
        {L"(见 https://a.cn/x)", {L"https://a.cn/x"}},
        {L"https://en.wikipedia.org/wiki/C_(language)",
         {L"https://en.wikipedia.org/wiki/C_(language)"}},
        {L"\"https://a.cn/q\"", {L"https://a.cn/q"}}, // a double quote is never part of one
        {L"https://a.cn/x\"--flag", {L"https://a.cn/x"}},
        {L"http://[::1]:8080/p", {L"http://[::1]:8080/p"}},
        {L"https://a.cn/100%25", {L"https://a.cn/100%25"}},
        // Not links: other schemes, no host, part of another word.
        {L"file:///C:/Windows/system32/calc.exe", {}},
        {L"javascript:alert(1)", {}},
        {L"\\\\server\\share\\run.exe", {}},
        {L"C:\\Windows\\notepad.exe", {}},
        {L"ftp://a.cn", {}},
        {L"http://", {}},
        {L"https:// a.cn", {}},
        {L"http:///etc/passwd", {}},
        {L"xhttp://a.cn", {}},
        {L"a.https://b.cn", {}},
        {L"纯文字，没有链接", {}},
        {L"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linksOf(c.text), c.links) << testing::PrintToString(std::wstring(c.text));
}

TEST(ChatLinks, OnlyAWholeLinkMayBeOpened) {
    EXPECT_TRUE(isOpenableLink(L"https://example.com/a"));
    EXPECT_TRUE(isOpenableLink(L"http://a.cn"));
    EXPECT_FALSE(isOpenableLink(L"https://a.cn b"));
    EXPECT_FALSE(isOpenableLink(L" https://a.cn"));
    EXPECT_FALSE(isOpenableLink(L"https://a.cn."));
    EXPECT_FALSE(isOpenableLink(L"file://a.cn"));
    EXPECT_FALSE(isOpenableLink(L"calc.exe"));
    EXPECT_FALSE(isOpenableLink(L""));
}

// Every character 10 wide, a CJK one 20.
int fakeWidth(std::wstring_view c) {
    return c[0] >= 0x2E80 ? 20 : 10;
}

struct Line {
    std::wstring text;
    int width;
};

// The flow's lines as texts, each with its width, for the table below.
std::vector<std::wstring> lineTexts(std::wstring_view text, const TextFlow& flow) {
    std::vector<std::wstring> lines(static_cast<std::size_t>(flow.lineCount));
    for (const FlowRun& r : flow.runs)
        lines[static_cast<std::size_t>(r.line)] += std::wstring(text.substr(r.start, r.length));
    return lines;
}

TEST(TextFlow, WrapsLikeTheOtherMessages) {
    struct Case {
        const wchar_t* text;
        int wrap;
        std::vector<std::wstring> lines;
        int width;
    };
    const Case cases[] = {
        {L"see https://a.cn", 200, {L"see https://a.cn"}, 160},
        // Breaks after a blank; the blank hangs at the end of the first line.
        {L"see https://a.cn", 120, {L"see ", L"https://a.cn"}, 120},
        // A word alone wider than the line breaks inside it.
        {L"https://abcdefghij.cn", 100, {L"https://ab", L"cdefghij.c", L"n"}, 100},
        // Next to CJK characters a line may break anywhere.
        {L"链接https://a.cn好", 100, {L"链接", L"https://a.", L"cn好"}, 100},
        // Line breaks of the text; an empty line has no runs.
        {L"a\r\n\r\nhttp://b.cn", 200, {L"a", L"", L"http://b.cn"}, 110},
        {L"\U0001F600 http://b.cn", 60, {L"\U0001F600 ", L"http:/", L"/b.cn"}, 60},
    };
    for (const Case& c : cases) {
        const TextFlow flow = flowText(c.text, c.wrap, findLinks(c.text), fakeWidth);
        EXPECT_EQ(lineTexts(c.text, flow), c.lines) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(flow.width, c.width) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(TextFlow, RunsMarkTheLinksAndAPointFindsThem) {
    const std::wstring text = L"去 https://a.cn/x 或 http://b.cn";
    const TextFlow flow = flowText(text, 130, findLinks(text), fakeWidth);
    // "去 " | "https://a.cn/" (the address alone is wider than a line) | "x 或 " | "http://b.cn"
    std::vector<FlowRun> links;
    for (const FlowRun& r : flow.runs)
        if (r.link >= 0) links.push_back(r);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(flow.lineCount, 4);
    EXPECT_EQ(links[0], (FlowRun{2, 13, 1, 0, 130, 0}));
    EXPECT_EQ(links[1], (FlowRun{15, 1, 2, 0, 10, 0}));
    EXPECT_EQ(links[2], (FlowRun{19, 11, 3, 0, 110, 1}));
    const int lh = 20;
    EXPECT_EQ(linkAt(flow, 5, 5, lh), -1);         // 去
    EXPECT_EQ(linkAt(flow, 5, lh + 5, lh), 0);     // line 1
    EXPECT_EQ(linkAt(flow, 5, 2 * lh + 5, lh), 0); // the "x" on line 2
    EXPECT_EQ(linkAt(flow, 15, 2 * lh + 5, lh), -1);
    EXPECT_EQ(linkAt(flow, 105, 3 * lh + 1, lh), 1);
    EXPECT_EQ(linkAt(flow, 115, 3 * lh + 1, lh), -1);
    EXPECT_EQ(linkAt(flow, 5, 50 * lh, lh), -1);
    EXPECT_EQ(linkAt(flow, -1, lh + 5, lh), -1);
}

} // namespace
