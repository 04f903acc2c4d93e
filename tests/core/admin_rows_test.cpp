/*
 * Checks how JSON answers for the admin sections turn into list rows. A section name selects the
 * request paths, and the answers, in that same order, go to adminSectionResult, which returns rows
 * under an "admin:" section id. Further down, single items go to the row builders, so key, both
 * lines and tag can be compared whole. Many tags are fields joined by line feeds behind a kind
 * word; joinTag escapes them and tagField reads them back by index, so the position of a field is
 * part of the contract. The tests share no state and can run in any order.
 */
#include "core/format.h"
#include "core/text.h"
#include "ui/admin/admin_rows.h"
#include "ui/row_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

using namespace zel;

namespace {

// Counts raw line feeds plus one, so a trailing line feed adds an empty last field. A line feed
// escaped inside a field is a backslash and an "n" and does not count.
std::size_t fieldCount(const std::string& tag) {
    return static_cast<std::size_t>(std::count(tag.begin(), tag.end(), '\n')) + 1;
}

TEST(AdminSectionPaths, RequestsInOrder) {
    using Paths = std::vector<std::string>;
    // The order matters: adminSectionResult takes its answers by position, devices first and
    // providers second.
    EXPECT_EQ(adminSectionPaths("servers"), (Paths{"/admin/devices", "/lm/providers"}));
    EXPECT_EQ(adminSectionPaths("online"), (Paths{"/admin/online"}));
    EXPECT_EQ(adminSectionPaths("roster"), (Paths{"/admin/accounts-all"}));
    // Names match exactly, including case: "Roster" and the empty name fall through to the live
    // list instead of giving no request.
    for (const char* other : {"live", "", "Roster", "ext"})
        EXPECT_EQ(adminSectionPaths(other), (Paths{"/live/list"})) << other;
}

TEST(AdminRosterRows, Students) {
    struct Case {
        const char* item;
        const wchar_t* line1;
        const wchar_t* line2;
        const char* tag;
    };
    const Case cases[] = {
        {R"({"sid":"2024001","name":"张伟","college":"信息学院","major":"软件工程",)"
         R"("className":"软工2401","classCode":"RG2401","sex":"男","online":true,"banned":false})",
         L"张伟", L"信息学院 · 软件工程 · 软工2401 · 男 · 在线",
         "stu\n张伟\n信息学院\n软件工程\n软工2401\nRG2401\n男\n0"},
        {R"({"sid":"2024006","name":"赵磊","college":"","major":"网络工程",)"
         R"("className":"网工2401","classCode":"","sex":"女","online":false,"banned":true})",
         L"赵磊（已封禁）", L" · 网络工程 · 网工2401 · 女 · 离线",
         "stu\n赵磊\n\n网络工程\n网工2401\n\n女\n1"},
        // An empty sex keeps its field: eight fields, the seventh empty.
        {R"({"sid":"7","name":"王芳","college":"c","major":"m","className":"k","classCode":"cc",)"
         R"("sex":"","online":false,"banned":false})",
         L"王芳", L"c · m · k ·  · 离线", "stu\n王芳\nc\nm\nk\ncc\n\n0"},
        // Missing fields read as empty, a bare number as text reads as empty.
        {R"({"sid":"8","name":5})", L"", L" ·  ·  ·  · 离线", "stu\n\n\n\n\n\n\n0"},
    };
    for (const Case& c : cases) {
        ListRow r = adminStudentRow(c.item);
        EXPECT_EQ(r.line1, c.line1) << c.item;
        EXPECT_EQ(r.line2, c.line2) << c.item;
        EXPECT_EQ(r.tag, c.tag) << c.item;
        // Checked on the raw text because tagField returns an empty string both for an empty field
        // and for an index past the end, so reading alone would not reveal a lost field.
        EXPECT_EQ(fieldCount(r.tag), 8u) << c.item;
    }
    EXPECT_EQ(adminStudentRow(cases[0].item).key, "2024001");
    // Index 6 is the empty sex and index 7 the flag behind it. If the empty field were dropped,
    // the "0" would move to index 6.
    EXPECT_EQ(tagField(adminStudentRow(cases[2].item).tag, 6), "");
    EXPECT_EQ(tagField(adminStudentRow(cases[2].item).tag, 7), "0");
}

// The canteen tag holds sid, window, label and password, then the disabled flag, then two more for
// online and archived. The first item reads 0, 1, 1 and the second 1, 0, 0.
TEST(AdminRosterRows, CanteenWindows) {
    struct Case {
        const char* item;
        const wchar_t* line1;
        const wchar_t* line2;
        const char* tag;
    };
    // Fallbacks are for display: the second row shows 48 as both name and window, while its tag
    // keeps window and label empty, as they came.
    const Case cases[] = {
        {R"({"sid":"21","window":"3","label":"二食堂 麻辣烫","password":"pw12",)"
         R"("disabled":false,"online":true,"archived":true})",
         L"【食堂】二食堂 麻辣烫", L"窗口 3 · 在线 · 正常 · 已建档",
         "cant\n21\n3\n二食堂 麻辣烫\npw12\n0\n1\n1"},
        // Neither label nor window number: the sid stands in for both.
        {R"({"sid":"48","window":"","label":"","password":"","disabled":true,"online":false,)"
         R"("archived":false})",
         L"【食堂】48（已封禁）", L"窗口 48 · 离线 · 已封禁 · 临时", "cant\n48\n\n\n\n1\n0\n0"},
    };
    for (const Case& c : cases) {
        ListRow r = adminCanteenRow(c.item);
        EXPECT_EQ(r.line1, c.line1) << c.item;
        EXPECT_EQ(r.line2, c.line2) << c.item;
        EXPECT_EQ(r.tag, c.tag) << c.item;
    }
    EXPECT_EQ(adminCanteenRow(cases[1].item).key, "48");
}

// The compute tag holds id, priority, the disabled flag, two flags for online and archived, host,
// port and label, behind "comp": nine fields.
TEST(AdminRosterRows, ComputeMachines) {
    struct Case {
        const char* item;
        const wchar_t* line1;
        const wchar_t* line2;
        const char* tag;
    };
    const Case cases[] = {
        {R"({"id":"gpu-01","name":"n","label":"机房 4090","host":"10.0.0.8","port":"1234",)"
         R"("online":true,"disabled":false,"archived":true,"priority":5,"kind":"llama"})",
         L"【算力】机房 4090", L"10.0.0.8:1234 · 在线 · 优先级 5 · llama · 已建档",
         "comp\ngpu-01\n5\n0\n1\n1\n10.0.0.8\n1234\n机房 4090"},
        // A host with an empty port: no colon. The name stands in for the label.
        {R"({"id":"hb-7","name":"实验室主机","label":"","host":"lab-pc","port":"",)"
         R"("online":false,"disabled":true,"archived":false,"priority":-2,"kind":""})",
         L"【算力】实验室主机（已停用）", L"lab-pc · 离线 · 优先级 -2 ·  · 临时",
         "comp\nhb-7\n-2\n1\n0\n0\nlab-pc\n\n实验室主机"},
        // Neither label nor name: the id; no priority reads as 0.
        {R"({"id":"x9","host":"h","port":"80"})", L"【算力】x9",
         L"h:80 · 离线 · 优先级 0 ·  · 临时", "comp\nx9\n0\n0\n0\n0\nh\n80\n"},
    };
    for (const Case& c : cases) {
        ListRow r = adminComputeRow(c.item);
        EXPECT_EQ(r.line1, c.line1) << c.item;
        EXPECT_EQ(r.line2, c.line2) << c.item;
        EXPECT_EQ(r.tag, c.tag) << c.item;
        // The third item ends in a line feed: eight of them make nine fields, the last one empty.
        EXPECT_EQ(fieldCount(r.tag), 9u) << c.item;
    }
    EXPECT_EQ(adminComputeRow(cases[0].item).key, "gpu-01");
}

// A roster device tag has four fields: "dev", id, name and the banned flag.
TEST(AdminRosterRows, Devices) {
    ListRow named =
        adminDeviceRow(R"({"deviceId":"dev-a1","name":"教室电脑","authed":true,"banned":false})");
    EXPECT_EQ(named.key, "dev-a1");
    EXPECT_EQ(named.line1, L"【设备】教室电脑");
    EXPECT_EQ(named.line2, L"dev-a1 · 已授权");
    EXPECT_EQ(named.tag, "dev\ndev-a1\n教室电脑\n0");

    ListRow unnamed = adminDeviceRow(R"({"deviceId":"dev-b2","name":"","banned":true})");
    EXPECT_EQ(unnamed.line1, L"【设备】dev-b2（已封禁）");
    EXPECT_EQ(unnamed.line2, L"dev-b2 · 未授权");
    EXPECT_EQ(unnamed.tag, "dev\ndev-b2\n\n1");
}

TEST(AdminRosterRows, ArraysInOrderStudentsCanteenComputeDevices) {
    // The arrays in another order in the answer still give this row order.
    const char* answer = R"({"ok":true,"devices":[{"deviceId":"d1","name":"D"}],)"
                         R"("compute":[{"id":"c1"},{"id":"c2"}],)"
                         R"("canteen":[{"sid":"20"}],)"
                         R"("students":[{"sid":"s1","name":"A"},{"sid":"s2","name":"B"}]})";
    std::vector<ListRow> rows = adminRosterRows(answer);
    std::vector<std::string> keys;
    for (const ListRow& r : rows)
        keys.push_back(r.key);
    // Two students take rows 0 and 1, the canteen window row 2, the machines rows 3 and 4, the
    // device row 5; the tag checks below rely on these positions.
    EXPECT_EQ(keys, (std::vector<std::string>{"s1", "s2", "20", "c1", "c2", "d1"}));
    EXPECT_EQ(tagField(rows[2].tag, 0), "cant");
    EXPECT_EQ(tagField(rows[5].tag, 0), "dev");

    EXPECT_TRUE(adminRosterRows("").empty());
    EXPECT_TRUE(adminRosterRows(R"({"ok":false,"error":"x"})").empty());
    // A string where an array belongs gives no rows for that part and does not cost the others
    // theirs: the machine "c" remains.
    EXPECT_EQ(adminRosterRows(R"({"students":"none","compute":[{"id":"c"}]})").size(), 1u);
}

TEST(AdminServersRows, Providers) {
    ListRow p = adminProviderRow(
        R"({"id":"p1","name":"机房 4090","healthy":true,"host":"10.0.0.8","port":"1234",)"
        R"("busy":"2","load":"0.35","models":["qwen3-4b","bge-m3"]})");
    EXPECT_EQ(p.key, "p1");
    EXPECT_EQ(p.line1, L"【算力】机房 4090");
    EXPECT_EQ(p.line2, L"10.0.0.8:1234 · 在线 · 在途 2 · 负载 0.35 · qwen3-4b, bge-m3");
    EXPECT_EQ(p.tag, "prov\np1");

    // No name, no port, numbers sent bare read as empty, a model that is not
    // a string is taken as its raw text, an escaped one unescaped.
    ListRow q = adminProviderRow(R"({"id":"p2","healthy":false,"host":"h","port":"",)"
                                 R"("busy":3,"load":0.5,"models":["a\"b", 7]})");
    EXPECT_EQ(q.line1, L"【算力】p2");
    EXPECT_EQ(q.line2, L"h · 离线 · 在途  · 负载  · a\"b, 7");

    // An empty model list leaves the last part empty, with its separator still in place.
    ListRow none = adminProviderRow(R"({"id":"p3","host":"h","models":[]})");
    EXPECT_EQ(none.line2, L"h · 离线 · 在途  · 负载  · ");
}

TEST(AdminServersRows, Devices) {
    ListRow d =
        adminServerDeviceRow(R"({"deviceId":"dev-a1","name":"机房电脑",)"
                             R"("agentOnline":true,"authed":false,"onlineAt":"1700000000000"})");
    EXPECT_EQ(d.key, "dev-a1");
    EXPECT_EQ(d.line1, L"机房电脑");
    // The expected text calls formatTimestampMs itself, so this fixes where the time stands in the
    // line and not how it is written.
    EXPECT_EQ(d.line2, L"dev-a1 · " + formatTimestampMs("1700000000000") + L" · 在线 · 未授权");
    // The kind word is the same as for a roster device, but this tag stops after the id. Code that
    // reads index 2 or 3 here gets empty strings, so the two must be told apart by section.
    EXPECT_EQ(d.tag, "dev\ndev-a1");

    // A missing "onlineAt" leaves an empty part between two separators, and a missing
    // "agentOnline" reads as offline.
    ListRow bare = adminServerDeviceRow(R"({"deviceId":"dev-b2","authed":true})");
    EXPECT_EQ(bare.line1, L"dev-b2");
    EXPECT_EQ(bare.line2, L"dev-b2 ·  · 离线 · 已授权");
}

TEST(AdminServersRows, ProvidersFirstAndEachPartWithoutTheOther) {
    const char* devices = R"({"ok":true,"devices":[{"deviceId":"d1"},{"deviceId":"d2"}]})";
    const char* providers = R"({"ok":true,"providers":[{"id":"p1"}]})";
    // Reduces rows to their tags; kind and id are both in there, so one comparison covers order
    // and content.
    auto tags = [](const std::vector<ListRow>& rows) {
        std::vector<std::string> out;
        for (const ListRow& r : rows)
            out.push_back(r.tag);
        return out;
    };
    using Tags = std::vector<std::string>;
    // The arguments come in request order, devices then providers, while the rows put providers
    // first.
    EXPECT_EQ(tags(adminServersRows(devices, providers)), (Tags{"prov\np1", "dev\nd1", "dev\nd2"}));
    // An empty answer removes its own rows and leaves the other part as it was.
    EXPECT_EQ(tags(adminServersRows(devices, "")), (Tags{"dev\nd1", "dev\nd2"}));
    EXPECT_EQ(tags(adminServersRows(devices, R"({"ok":true,"providers":[]})")),
              (Tags{"dev\nd1", "dev\nd2"}));
    EXPECT_EQ(tags(adminServersRows("", providers)), (Tags{"prov\np1"}));
    EXPECT_TRUE(adminServersRows("", "").empty());
}

TEST(AdminOnlineRows, Labels) {
    // Matching is case-sensitive: "App" gets the same catch-all label as an unknown or empty kind.
    // The system names below behave alike, so "Windows" is not "windows".
    const std::pair<const char*, const wchar_t*> kinds[] = {
        {"app", L"手机 App"}, {"web", L"网页"}, {"desktop", L"桌面端"}, {"agent", L"被控设备"},
        {"admin", L"管理员"}, {"App", L"其他"}, {"", L"其他"},          {"kiosk", L"其他"},
    };
    for (const auto& [v, label] : kinds)
        EXPECT_EQ(clientKindLabel(v), label) << v;
    const std::pair<const char*, const wchar_t*> systems[] = {
        {"windows", L"Windows"}, {"android", L"Android"}, {"ios", L"iOS"},
        {"macos", L"macOS"},     {"linux", L"Linux"},     {"browser", L"浏览器"},
        {"Windows", L"其他"},    {"harmony", L"其他"},    {"", L"其他"},
    };
    for (const auto& [v, label] : systems)
        EXPECT_EQ(osLabel(v), label) << v;
}

// The ban state is not part of a list entry: it comes from the "banned" array of the same answer,
// matched by whole sid. Here 2024006 is in both and gets "ban1", while 2024099 and 1 are banned
// without being listed.
TEST(AdminOnlineRows, RowsAndTheBannedSetOfTheSameAnswer) {
    const char* answer =
        R"({"ok":true,"list":[)"
        R"({"sid":"2024002","name":"李娜","major":"软件工程","agentOnline":true,)"
        R"("onlineAt":"1700000000000","os":["windows"],"clients":["app","desktop"]},)"
        R"({"sid":"2024006","name":"赵磊","major":"网络工程","agentOnline":false,)"
        R"("onlineAt":"","os":["harmony",3],"clients":["kiosk"]},)"
        R"({"sid":"12","name":"窗口","major":""}],)"
        R"("banned":[{"sid":"2024006","name":"赵磊"},{"sid":"2024099"},{"sid":"1"}]})";
    std::vector<ListRow> rows = adminOnlineRows(answer);
    // An account banned but not listed gives no row; "1" is not a prefix match of "12".
    ASSERT_EQ(rows.size(), 3u);

    EXPECT_EQ(rows[0].key, "2024002");
    EXPECT_EQ(rows[0].line1, L"李娜");
    EXPECT_EQ(rows[0].line2, L"软件工程 · 手机 App、桌面端 · Windows · 被控 在线 · " +
                                 formatTimestampMs("1700000000000"));
    EXPECT_EQ(rows[0].tag, "ban0");

    EXPECT_EQ(rows[1].line1, L"赵磊（已封禁）");
    // The number 3 in "os" is not skipped: like the unknown "harmony" it takes a place with the
    // catch-all label, hence two of them.
    EXPECT_EQ(rows[1].line2, L"网络工程 · 其他 · 其他、其他 · 被控 — · ");
    EXPECT_EQ(rows[1].tag, "ban1");

    // Missing arrays and times leave their parts empty, so the line still has all its separators.
    EXPECT_EQ(rows[2].line2, L" ·  ·  · 被控 — · ");
    EXPECT_EQ(rows[2].tag, "ban0");

    EXPECT_TRUE(adminOnlineRows("").empty());
    // Without a "banned" array nobody counts as banned.
    EXPECT_EQ(adminOnlineRows(R"({"list":[{"sid":"a","name":"A"}]})")[0].tag, "ban0");
}

// The live tag has no kind word: it is file, MIME type and host name, so the file is field 0.
TEST(AdminLiveRows, NameAloneAndTheReplayTag) {
    const char* answer =
        R"({"ok":true,"list":[)"
        R"({"id":"lv1","name":"数据结构串讲","hostName":"李娜","file":"lv1.mp4",)"
        R"("mime":"video/mp4","ts":"1700000000000","size":"2048","duration":"75"},)"
        R"({"id":"lv2","name":"","hostName":"","file":"a b.webm","mime":""}]})";
    std::vector<ListRow> rows = adminLiveRows(answer);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].key, "lv1");
    EXPECT_EQ(rows[0].line1, L"数据结构串讲");
    EXPECT_EQ(rows[0].line2, L"李娜 · " + formatDuration("75") + L" · " + formatFileSize("2048") +
                                 L" · " + formatTimestampMs("1700000000000"));
    EXPECT_EQ(rows[0].tag, "lv1.mp4\nvideo/mp4\n李娜");
    // No fallback to the id.
    EXPECT_EQ(rows[1].line1, L"");
    // Empty type and host leave two line feeds at the end, which keeps the count at three fields.
    EXPECT_EQ(rows[1].tag, "a b.webm\n\n");
}

TEST(AdminSectionResult, SectionIdAndAnswersInPathOrder) {
    const std::string devices = R"({"devices":[{"deviceId":"d1"}]})";
    const std::string providers = R"({"providers":[{"id":"p1"}]})";
    // The answers are given in the order of adminSectionPaths, and the rows come out with the
    // provider ahead of the device.
    ListLoadResult servers = adminSectionResult("servers", {devices, providers});
    EXPECT_EQ(servers.sectionId, "admin:servers");
    ASSERT_EQ(servers.rows.size(), 2u);
    EXPECT_EQ(servers.rows[0].key, "p1");
    EXPECT_EQ(servers.rows[1].key, "d1");

    // Missing answers read as empty.
    ListLoadResult partial = adminSectionResult("servers", {devices});
    ASSERT_EQ(partial.rows.size(), 1u);
    EXPECT_EQ(partial.rows[0].key, "d1");

    EXPECT_EQ(adminSectionResult("online", {R"({"list":[{"sid":"a"}]})"}).sectionId,
              "admin:online");
    EXPECT_EQ(adminSectionResult("roster", {R"({"students":[{"sid":"a"}]})"}).rows.size(), 1u);
    ListLoadResult live = adminSectionResult("live", {R"({"list":[{"id":"v"}]})"});
    EXPECT_EQ(live.sectionId, "admin:live");
    EXPECT_EQ(live.rows.at(0).key, "v");
    // With no answers at all the section still gives a result, with no rows.
    EXPECT_TRUE(adminSectionResult("roster", {}).rows.empty());
}

TEST(AdminSectionResult, AThousandRowsInOrder) {
    std::string answer = R"({"ok":true,"students":[)";
    for (int i = 0; i < 1000; ++i) {
        // The comma goes before each entry but the first, since JSON allows none after the last.
        if (i) answer += ',';
        answer += R"({"sid":"s)" + std::to_string(i) + R"(","name":"学生)" + std::to_string(i) +
                  R"(","major":"m","className":"k","sex":"男","online":true,"banned":false})";
    }
    answer += "]}";
    ListLoadResult r = adminSectionResult("roster", {answer});
    // Has to stop the test on a mismatch, as the loop below indexes up to 999.
    ASSERT_EQ(r.rows.size(), 1000u);
    // Key and name carry the same number, so a shifted, lost or swapped row would show at one of
    // these positions.
    for (int i : {0, 1, 499, 999}) {
        EXPECT_EQ(r.rows[static_cast<std::size_t>(i)].key, "s" + std::to_string(i));
        EXPECT_EQ(r.rows[static_cast<std::size_t>(i)].line1, toWide("学生" + std::to_string(i)));
    }
}

TEST(AdminTag, FieldsCountFromZeroAndTheLastPieceAlwaysCounts) {
    // "a\nb\n" splits into "a", "b" and an empty piece, so index 2 exists and index 3 does not,
    // yet both read as empty. Unescaping goes from left to right: a backslash and "n" become a
    // line feed, but two backslashes and "n" become one backslash followed by a plain "n".
    const std::tuple<const char*, std::size_t, const char*> cases[] = {
        {"stu\nname\ncollege", 0, "stu"},
        {"stu\nname\ncollege", 2, "college"},
        {"stu\nname\ncollege", 3, ""},
        {"a\n\nc", 1, ""},
        {"a\nb\n", 2, ""},
        {"a\nb\n", 3, ""},
        {"", 0, ""},
        {"only", 0, "only"},
        {"only", 1, ""},
        {"a\\nb\nc", 0, "a\nb"},
        {"a\\\\nb\nc", 0, "a\\nb"},
        {"a\\", 0, "a\\"},      // a lone backslash at the end stays
        {"a\\x\n1", 0, "a\\x"}, // so does one before any other character
    };
    for (const auto& [tag, n, want] : cases)
        EXPECT_EQ(tagField(tag, n), want) << tag << " #" << n;
}

TEST(AdminTag, ALineFeedOrBackslashInsideAFieldKeepsTheFieldsApart) {
    // A name pasted with a line break and a backslash: every later field still
    // reads back as itself, so an edit sends the record unchanged.
    const char* item = R"({"sid":"s1","name":"张\n伟\\","college":"c","major":"m",)"
                       R"("className":"k","classCode":"cc","sex":"男","banned":true})";
    ListRow r = adminStudentRow(item);
    // The JSON escapes decode to a real line feed and a backslash in the name. Left raw, that line
    // feed would make nine fields and push the sex to index 7.
    EXPECT_EQ(fieldCount(r.tag), 8u);
    EXPECT_EQ(tagField(r.tag, 1), "张\n伟\\");
    EXPECT_EQ(tagField(r.tag, 2), "c");
    EXPECT_EQ(tagField(r.tag, 6), "男");
    EXPECT_EQ(tagField(r.tag, 7), "1");

    // The line feed in "b\nc" becomes a backslash and "n", and the backslash in the last piece is
    // doubled. Without the doubling that piece would read back as "d" and a line feed.
    EXPECT_EQ(joinTag({"a", "", "b\nc", "d\\n"}), "a\n\nb\\nc\nd\\\\n");
    std::string tag = joinTag({"a", "", "b\nc", "d\\n"});
    EXPECT_EQ(tagField(tag, 2), "b\nc");
    EXPECT_EQ(tagField(tag, 3), "d\\n");
}

} // namespace
