// The filter of the lists: how text is folded, which rows a query finds, and
// what a screen reader hears of a filtered list.
#include "ui/lists/list_filter.h"

#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

using namespace zel;

namespace {

std::string folded(std::wstring_view text) {
    std::string out;
    appendFolded(text, out);
    return out;
}

TEST(ListFilterFold, WidthsAndLatinCase) {
    struct Case {
        const wchar_t* text;
        const char* expected;
    };
    const Case cases[] = {
        {L"ＡＩ助手", "ai助手"},
        {L"Smith", "smith"},
        {L"计科２４０１", "计科2401"},
        {L"（已封禁）", "(已封禁)"},
        {L"二食堂\u3000麻辣烫", "二食堂 麻辣烫"},
        {L"ÀÉÎ Ōŋ Ÿ Ž × ß", "àéî ōŋ ÿ ž × ß"},
        {L"ＡＢＣ＠ｘｙｚ～", "abc@xyz~"},
        {L"ｶﾀｶﾅ｡", "カタカナ。"},
        {L"￥１２￡", "¥12£"},
        {L"qwen3-4b · 在线", "qwen3-4b · 在线"},
        {L"\U0001F600 smile", "\xF0\x9F\x98\x80 smile"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(folded(c.text), c.expected) << folded(c.text);
    // Text already folded stays as it is.
    for (const Case& c : cases)
        EXPECT_EQ(folded(toWide(c.expected)), c.expected);
    if constexpr (sizeof(wchar_t) == 2) {
        // An unpaired surrogate is a replacement character, never a byte of its own.
        const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD83D), L'b', 0};
        EXPECT_EQ(folded(lone), "a\xEF\xBF\xBD"
                                "b");
    }
}

TEST(ListFilterFold, TheQueryIsTrimmedAndHasNoControlCharacters) {
    EXPECT_EQ(filterQuery(L"  张伟 "), "张伟");
    EXPECT_EQ(filterQuery(L"\u3000ＡＩ\u3000"), "ai");
    EXPECT_EQ(filterQuery(L"计科\t2401\r\n"), "计科2401");
    EXPECT_EQ(filterQuery(L"二食堂 麻辣烫"), "二食堂 麻辣烫"); // blanks inside stay
    EXPECT_EQ(filterQuery(L"   "), "");
    EXPECT_EQ(filterQuery(L""), "");
}

std::vector<ListRow> roster() {
    return {
        {"2024001", L"张伟", L"信息工程学院 · 计算机科学与技术 · 计科2401 · 男 · 在线", "stu"},
        {"2024002", L"李娜", L"信息工程学院 · 软件工程 · 软工2401 · 女 · 离线", "stu"},
        {"robot", L"AI 助手", L"", ""},
        {"21", L"【食堂】二食堂 麻辣烫", L"窗口 3 · 在线 · 正常 · 已建档", "cant"},
        {"2024006", L"赵磊（已封禁）", L"信息工程学院 · 网络工程 · 网工2401 · 男 · 离线", "stu"},
        {"gpu-01", L"【算力】图书馆 4090 主机", L"10.20.1.8:1234 · 在线 · 优先级 10", "comp"},
    };
}

TEST(ListFilterRows, WhatAQueryFinds) {
    const ListFilterIndex index = buildFilterIndex(roster());
    struct Case {
        const wchar_t* typed;
        std::vector<std::size_t> rows;
    };
    const Case cases[] = {
        {L"", {0, 1, 2, 3, 4, 5}},
        {L"2401", {0, 1, 4}}, // in the second line
        {L"张伟", {0}},       // in the first line
        {L"ＡＩ", {2}},       // full width against half width
        {L"ai", {2}},         // lower case against upper case
        {L"计科２４０１", {0}},
        {L"(已封禁)", {4}},   // half-width brackets find full-width ones
        {L"在线", {0, 3, 5}}, // once per row, however often it occurs
        {L"信息工程学院 · 软件", {1}},
        {L"1", {0, 1, 4, 5}},
        {L"男 · 在线", {0}},
        {L"伟\n信息", {}}, // never across the two lines: the line feed is dropped...
        {L"伟信息", {}},   // ...and the lines are not joined
        {L"离线计科", {}}, // nor is one row joined to the next
        {L"2401 ", {0, 1, 4}},
        {L"没有这个人", {}},
        {L"4090 主机", {5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filterRows(index, filterQuery(c.typed)), c.rows) << filterQuery(c.typed);
}

TEST(ListFilterRows, EdgesOfTheText) {
    // A match at the very start and at the very end of the whole text.
    const std::vector<ListRow> rows = {{"a", L"abc", L"", ""}, {"b", L"x", L"xyz", ""}};
    const ListFilterIndex index = buildFilterIndex(rows);
    EXPECT_EQ(index.start, (std::vector<std::size_t>{0, 5, 11}));
    EXPECT_EQ(index.text, "abc\n\nx\nxyz\n");
    EXPECT_EQ(filterRows(index, "abc"), (std::vector<std::size_t>{0}));
    EXPECT_EQ(filterRows(index, "xyz"), (std::vector<std::size_t>{1}));
    EXPECT_EQ(filterRows(index, "x"), (std::vector<std::size_t>{1}));
    EXPECT_EQ(filterRows(index, "abcx"), (std::vector<std::size_t>{}));
    EXPECT_EQ(filterRows(index, "xyzz"), (std::vector<std::size_t>{}));
    // No rows at all.
    const ListFilterIndex none = buildFilterIndex({});
    EXPECT_TRUE(filterRows(none, "").empty());
    EXPECT_TRUE(filterRows(none, "a").empty());
}

TEST(ListFilterName, TheCountAScreenReaderHears) {
    EXPECT_EQ(groupedCount(0), L"0");
    EXPECT_EQ(groupedCount(107), L"107");
    EXPECT_EQ(groupedCount(2107), L"2 107");
    EXPECT_EQ(groupedCount(20000), L"20 000");
    EXPECT_EQ(groupedCount(1234567), L"1 234 567");
    EXPECT_EQ(filteredListName(L"名单管理", true, 3, 2107), L"名单管理，显示 3 / 2 107 行");
    EXPECT_EQ(filteredListName(L"私聊", true, 0, 5), L"私聊，显示 0 / 5 行，没有匹配的行");
    EXPECT_EQ(filteredListName(L"名单管理", false, 2107, 2107), L"名单管理");
}

} // namespace
