/*
 * Feeds JSON replies to the functions that turn a section id and a reply into list rows, and
 * compares the rows field by field. userSectionPath picks the request path, userSectionItems takes
 * the item texts out of a reply, and userSectionResult builds the key, two lines and tag of each
 * row. The section id decides both where the items are looked for and how a row is worded. The
 * tests share no state and can run in any order.
 */
#include "core/format.h"
#include "core/text.h"
#include "ui/lists/section_rows.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

TEST(SectionPath, ByIdWithContactsForAnyOther) {
    // Ids match in their exact spelling: "Rooms" with a capital falls back to the contacts path,
    // just as "group" and the empty id do.
    const std::pair<const char*, const char*> cases[] = {
        {"contacts", "/online"}, {"rooms", "/room/list"}, {"tt", "/tt/mine"},
        {"ext", "/ext/list"},    {"live", "/live/list"},  {"", "/online"},
        {"Rooms", "/online"},    {"group", "/online"},
    };
    for (const auto& [id, path] : cases)
        EXPECT_EQ(userSectionPath(id), path) << id;
}

TEST(SectionRows, ContactsSkipTheUserAndNamelessEntries) {
    // Five entries go in and three come out. The first has exactly the user's name, and 2024009
    // has no name at all, which a contact row needs as its key.
    const char* reply = R"({"ok":true,"list":[)"
                        R"({"sid":"2024001","name":"张三","major":"计算机"},)"
                        R"({"sid":"2024002","name":"李四","major":"数学"},)"
                        R"({"sid":"2024009","major":"物理"},)"
                        R"({"sid":"2024003","name":"王五"},)"
                        R"({"sid":"2024004","name":"张三 "}]})";
    ListLoadResult r = userSectionResult("contacts", reply, "张三");
    EXPECT_EQ(r.sectionId, "contacts");
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0].key, "李四");
    EXPECT_EQ(r.rows[0].line1, L"李四");
    EXPECT_EQ(r.rows[0].line2, L"数学");
    EXPECT_EQ(r.rows[0].tag, "");
    EXPECT_EQ(r.rows[1].key, "王五");
    EXPECT_EQ(r.rows[1].line2, L""); // no major
    // Only an exact byte match is the user.
    EXPECT_EQ(r.rows[2].key, "张三 ");
}

TEST(SectionRows, AnUnknownSectionListsContacts) {
    ListLoadResult r = userSectionResult("other", R"({"list":[{"name":"a"},{"name":"me"}]})", "me");
    // The result carries the id that was asked for, not "contacts", although the rows are built as
    // contacts and "me" is left out as the user.
    EXPECT_EQ(r.sectionId, "other");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].key, "a");
}

TEST(SectionRows, Rooms) {
    struct Case {
        const char* item;
        const char* key;
        const wchar_t* line1;
        const wchar_t* line2;
    };
    // Line one is the name, or the id where the name is empty or missing. Line two counts the
    // elements of "members" and adds the host only if there is one. The comma inside the name
    // "b,c" does not raise the count above 2, the text "abc" counts as 0, and "memberSids" is no
    // substitute for an empty "members".
    const Case cases[] = {
        {R"({"id":"r7","name":"","hostName":"h","members":["a","b","c"]})", "r7", L"r7",
         L"3 人 · 房主 h"},
        {R"({"id":"r7","hostName":"","members":["a","b","c"]})", "r7", L"r7", L"3 人"},
        {R"({"id":"r7","name":"周末学习","hostName":"h"})", "r7", L"周末学习", L"0 人 · 房主 h"},
        {R"({"id":"r8","name":"x","members":"abc","hostName":"h"})", "r8", L"x", L"0 人 · 房主 h"},
        {R"({"id":"r9","name":"y","members":[],"memberSids":["1"]})", "r9", L"y", L"0 人"},
        {R"({"id":"r9","name":"y","members":[{"name":"a"},{"name":"b,c"}]})", "r9", L"y", L"2 人"},
        {R"({})", "", L"", L"0 人"},
    };
    for (const Case& c : cases) {
        std::string reply = std::string(R"({"list":[)") + c.item + "]}";
        ListLoadResult r = userSectionResult("rooms", reply, "me");
        ASSERT_EQ(r.rows.size(), 1u) << c.item;
        EXPECT_EQ(r.rows[0].key, c.key) << c.item;
        EXPECT_EQ(r.rows[0].line1, c.line1) << c.item;
        EXPECT_EQ(r.rows[0].line2, c.line2) << c.item;
        EXPECT_EQ(r.rows[0].tag, "") << c.item;
    }
}

TEST(SectionRows, ExternalMessages) {
    struct Case {
        const char* item;
        const wchar_t* line1;
        const wchar_t* line2;
    };
    // Line one joins label, sender and title with " · ", and an empty part takes its separator
    // with it: no sender gives "学习通 · 作业", neither gives the bare label. A channel that is
    // unknown, empty, missing or a number gets the general label.
    const Case cases[] = {
        {R"({"channel":"wechat","sender":"s","title":"","text":"t"})", L"微信 · s", L"t"},
        {R"({"channel":"dingtalk","sender":"s","title":"T","text":"t"})", L"钉钉 · s · T", L"t"},
        {R"({"channel":"chaoxing","title":"作业","text":"明天交"})", L"学习通 · 作业", L"明天交"},
        {R"({"channel":"DingTalk","sender":"s"})", L"外部消息 · s", L""},
        {R"({"channel":"","text":"x"})", L"外部消息", L"x"},
        {R"({"text":"x"})", L"外部消息", L"x"},
        {R"({"channel":3,"sender":"s"})", L"外部消息 · s", L""},
    };
    for (const Case& c : cases) {
        std::string reply = std::string(R"({"list":[)") + c.item + "]}";
        ListLoadResult r = userSectionResult("ext", reply, "me");
        ASSERT_EQ(r.rows.size(), 1u) << c.item;
        EXPECT_EQ(r.rows[0].key, "") << c.item;
        EXPECT_EQ(r.rows[0].line1, c.line1) << c.item;
        EXPECT_EQ(r.rows[0].line2, c.line2) << c.item;
        EXPECT_EQ(r.rows[0].tag, "") << c.item;
    }
}

TEST(SectionRows, ReplaysCarryFileMimeAndHostInTheTag) {
    const char* reply =
        R"({"list":[{"id":"v1","name":"第一课","hostName":"张三","file":"a b.mp4",)"
        R"("mime":"video/mp4","ts":"1700000000000","size":"1536","duration":"65"}]})";
    ListLoadResult r = userSectionResult("live", reply, "me");
    ASSERT_EQ(r.rows.size(), 1u);
    const ListRow& row = r.rows[0];
    EXPECT_EQ(row.key, "v1");
    EXPECT_EQ(row.line1, L"第一课");
    // 65 seconds become 01:05, and 1536 bytes become 1.5 KB at 1024 bytes each.
    EXPECT_EQ(row.line2, L"张三 · 01:05 · 1.5 KB · " + formatTimestampMs("1700000000000"));
    // Both sides of the line above call the same formatter, so an empty time text would pass
    // there. This check rules that out.
    EXPECT_FALSE(formatTimestampMs("1700000000000").empty());
    // The tag packs file, mime and host in this order, split by newlines. The space in the file
    // name stays as it is.
    EXPECT_EQ(row.tag, "a b.mp4\nvideo/mp4\n张三");
}

TEST(SectionRows, ReplayWithoutNumbersStillHasEveryPart) {
    // Numbers must come as text: bare ones read as absent.
    const char* reply = R"({"list":[{"id":"v2","hostName":"h","ts":1700000000000,"size":2048}]})";
    ListLoadResult r = userSectionResult("live", reply, "me");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].line1, L"v2"); // no name: the id
    // This ties the absent numbers to what the formatters give for an empty text, and the next
    // line pins the wording. The last separator stays although no time follows it.
    EXPECT_EQ(r.rows[0].line2, L"h · " + formatDuration("") + L" · " + formatFileSize("") + L" · ");
    EXPECT_EQ(r.rows[0].line2, L"h · 00:00 · 0 KB · ");
    // Both newlines stay when file and mime are empty, so the host is still the third part.
    EXPECT_EQ(r.rows[0].tag, "\n\nh");
}

TEST(SectionRows, EmptyOrMalformedRepliesGiveNoRows) {
    const char* replies[] = {"",
                             "{}",
                             R"({"list":[]})",
                             R"({"list":"x"})",
                             R"({"list":{"a":1}})",
                             R"({"ok":false,"error":"boom"})",
                             "not json"};
    for (const char* section : {"contacts", "rooms", "ext", "live", "tt"})
        for (const char* reply : replies) {
            ListLoadResult r = userSectionResult(section, reply, "me");
            // The id is filled in even without rows, so the result still tells which section it
            // belongs to.
            EXPECT_EQ(r.sectionId, section);
            EXPECT_TRUE(r.rows.empty()) << section << " " << reply;
        }
}

TEST(SectionRows, RowsKeepTheReplyOrder) {
    // Ids and names are both out of order, so sorting by either would show up here.
    ListLoadResult r = userSectionResult(
        "rooms", R"({"list":[{"id":"c","name":"3"},{"id":"a","name":"1"},{"id":"b","name":"2"}]})",
        "me");
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0].key, "c");
    EXPECT_EQ(r.rows[1].key, "a");
    EXPECT_EQ(r.rows[2].key, "b");
}

TEST(SectionRows, TimetableReadsCoursesInsideTheTimetableObject) {
    const char* reply = R"({"ok":true,"timetable":{"courses":[)"
                        R"({"id":"c1","title":"数据结构","day":"3","muted":false},)"
                        R"({"id":"c2","title":"体育","day":"5","muted":true}]}})";
    EXPECT_EQ(userSectionItems("tt", reply).size(), 2u);
    // The same reply holds nothing for "rooms", whose items are expected under "list".
    EXPECT_TRUE(userSectionItems("rooms", reply).empty());
    ListLoadResult r = userSectionResult("tt", reply, "me");
    EXPECT_EQ(r.sectionId, "tt");
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0].key, "c1");
    EXPECT_EQ(r.rows[1].key, "c2");
    // A "courses" array outside the timetable object is not the timetable.
    EXPECT_TRUE(userSectionItems("tt", R"({"courses":[{"id":"c1"}]})").empty());
}

TEST(SectionRows, ChannelLabels) {
    EXPECT_EQ(extChannelLabel("dingtalk"), L"钉钉");
    EXPECT_EQ(extChannelLabel("chaoxing"), L"学习通");
    EXPECT_EQ(extChannelLabel("wechat"), L"微信");
    // Case and stray spaces count: neither is trimmed or folded before the comparison.
    EXPECT_EQ(extChannelLabel("WeChat"), L"外部消息");
    EXPECT_EQ(extChannelLabel("wechat "), L"外部消息");
}

} // namespace
