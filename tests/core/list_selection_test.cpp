// The list's selection across a reload: it follows the record by key (by its
// lines for rows without one), keeps the n-th of rows sharing a key, and is
// cleared when the record is gone.
#include "ui/lists/list_selection.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

ListRow row(const char* key, const wchar_t* line1, const wchar_t* line2 = L"") {
    return ListRow{key, line1, line2, ""};
}

TEST(ListSelectionFollowsTheRecord, AcrossReloads) {
    const std::vector<ListRow> contacts = {row("李娜", L"李娜"), row("王芳", L"王芳"),
                                           row("刘洋", L"刘洋")};
    // Someone signs in before 王芳: the place moves, the record stays chosen.
    const std::vector<ListRow> joined = {row("李娜", L"李娜"), row("陈静", L"陈静"),
                                         row("王芳", L"王芳"), row("刘洋", L"刘洋")};
    // 王芳 signs out: nothing is chosen, not 刘洋 who now has her place.
    const std::vector<ListRow> left = {row("李娜", L"李娜"), row("刘洋", L"刘洋")};
    // A ban changes the lines and the tag of a row, not its record.
    std::vector<ListRow> banned = contacts;
    banned[1].line1 = L"王芳（已封禁）";
    banned[1].tag = "ban1";

    struct Case {
        const char* what;
        const std::vector<ListRow>* before;
        int selected;
        const std::vector<ListRow>* after;
        int expected;
    };
    const std::vector<ListRow> none;
    const Case cases[] = {
        {"moved down by a new row", &contacts, 1, &joined, 2},
        {"moved up", &joined, 2, &contacts, 1},
        {"gone", &contacts, 1, &left, -1},
        {"the last one, gone with fewer rows", &joined, 3, &contacts, 2},
        {"same record, new lines", &contacts, 1, &banned, 1},
        {"nothing selected", &contacts, -1, &joined, -1},
        {"selection out of range", &contacts, 7, &joined, -1},
        {"an empty list", &contacts, 0, &none, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowFollowing(*c.before, c.selected, *c.after), c.expected) << c.what;
}

TEST(ListSelectionFollowsTheRecord, SharedKeysAndRowsWithoutKeys) {
    // A promoted student: the student row and the compute row carry one sid.
    const std::vector<ListRow> roster = {row("2024001", L"张伟"), row("2024002", L"李娜"),
                                         row("gpu-01", L"【算力】图书馆"),
                                         row("2024002", L"【算力】李娜")};
    std::vector<ListRow> reloaded = roster;
    reloaded.insert(reloaded.begin(), row("2024000", L"新同学"));
    EXPECT_EQ(rowFollowing(roster, 3, reloaded), 4); // the second 2024002 stays the second
    EXPECT_EQ(rowFollowing(roster, 1, reloaded), 2);
    std::vector<ListRow> unpromoted(roster.begin(), roster.begin() + 3);
    EXPECT_EQ(rowFollowing(roster, 3, unpromoted), -1);

    // External messages have no key: their lines name them; a new message
    // on top moves them down.
    const std::vector<ListRow> ext = {row("", L"钉钉 · 王老师", L"班会通知"),
                                      row("", L"微信", L"图书馆开放时间")};
    std::vector<ListRow> more = ext;
    more.insert(more.begin(), row("", L"学习通", L"作业提醒"));
    EXPECT_EQ(rowFollowing(ext, 1, more), 2);
    // A keyed row never stands for a keyless one with the same lines.
    std::vector<ListRow> keyed = {row("x1", L"钉钉 · 王老师", L"班会通知")};
    EXPECT_EQ(rowFollowing(ext, 0, keyed), -1);
}

} // namespace
