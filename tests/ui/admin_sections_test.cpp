// The administrator's list sections in the real main window against the
// substitute server: the rows of servers, online accounts and replays,
// banning and unbanning online accounts, playing and deleting replays, and a
// roster of a thousand students that scrolls to its last row.
#include "admin_frame_win.h"

#include "ui/replays/replay_win.h"

#include <mutex>

using namespace zeltest;

namespace {

// Projects the rows onto their first lines in list order, so that one comparison checks number,
// order and captions together.
std::vector<std::wstring> line1s(const std::vector<zel::ListRow>& rs) {
    std::vector<std::wstring> out;
    for (const zel::ListRow& r : rs)
        out.push_back(r.line1);
    return out;
}

class AdminSectionsTest : public AdminFrameTest {
  protected:
    // The opener is replaced only after the base fixture is up. TearDown clears it again with
    // nullptr, because it is set through a free function and would otherwise outlast the test.
    void SetUp() override {
        AdminFrameTest::SetUp();
        recordReplayOpens();
    }
    void TearDown() override {
        AdminFrameTest::TearDown();
        zel::setReplayOpener(nullptr);
    }
};

TEST_F(AdminSectionsTest, ServersListProvidersBeforeDevices) {
    openFrame();
    EXPECT_EQ(controlText(frame_, zel::kMainTitleLabel), L"服务器管理");
    // Eight rows are three compute providers followed by five devices. The rows are then copied
    // once, so that the indexes below refer to one state of the list.
    ASSERT_TRUE(waitRows([](const auto& r) { return r.size() == 8; }));
    const std::vector<zel::ListRow> rs = rows();
    EXPECT_EQ(line1s(rs),
              (std::vector<std::wstring>{L"【算力】图书馆 4090 主机", L"【算力】实验楼 3060",
                                         L"【算力】实验室7号机", L"图书馆检索机", L"实验室7号机",
                                         L"教二-305 讲台电脑", L"来路不明的设备", L"dev-8f3a"}));
    EXPECT_EQ(rs[0].line2,
              L"10.20.1.8:1234 · 在线 · 在途 1 · 负载 0.42 · qwen3-4b-instruct, bge-m3");
    // rfind with position 0 matches only at the start, so 0u means the line begins with this text.
    // What follows the last separator is left unchecked.
    EXPECT_EQ(rs[2].line2.rfind(L"lab7.campus.local · 在线 · ", 0), 0u);
    // The tag packs the row's kind and its id, separated by a newline.
    EXPECT_EQ(rs[0].tag, "prov\ngpu-01");
    EXPECT_EQ(rs[7].tag, "dev\ndev-8f3a");
    EXPECT_FALSE(isShown(list_, 111)); // no header button here
    const std::vector<JournalEntry> devices = journalFor("/admin/devices");
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices[0].target, "/im/admin/devices?adminToken=" + admin_.adminToken);
}

TEST_F(AdminSectionsTest, AnOnlineAccountIsBannedAndUnbanned) {
    openFrame();
    ASSERT_TRUE(waitRows([](const auto& r) { return !r.empty(); }));
    showEntry(kOnlineEntry, L"在线账号");
    const std::vector<zel::ListRow> rs = rows();
    EXPECT_EQ(line1s(rs),
              (std::vector<std::wstring>{L"李娜", L"王芳", L"赵磊（已封禁）", L"二食堂 麻辣烫",
                                         L"48", L"图书馆 4090 主机", L"实验室7号机"}));
    EXPECT_EQ(rs[0].line2.rfind(L"软件工程 · 手机 App · Android · 被控 — · ", 0), 0u);
    EXPECT_EQ(rs[2].tag, "ban1");

    // A left press does nothing.
    int seq = devserverJournalSeq();
    pressRow("", "2024002", false);
    ASSERT_TRUE(settle());
    // #32768 is the system's window class for popup menus and #32770 the one for dialogs, message
    // boxes included. Absence proves something only after settle(), since a window could still be
    // on its way before that.
    EXPECT_EQ(findTopWindow(L"#32768", GetCurrentProcessId()), nullptr);
    EXPECT_EQ(findTopWindow(L"#32770", GetCurrentProcessId()), nullptr);

    // Banned after the confirmation; the online list is reloaded.
    rowMenu("", "2024002", 1);
    AnsweredBox box = answerBox(IDYES);
    EXPECT_EQ(box.caption, L"封禁账号");
    EXPECT_EQ(box.text, L"确认封禁 李娜？该账号将被踢下线。");
    EXPECT_TRUE(box.yesNo);
    EXPECT_EQ(box.icon, LoadIconW(nullptr, IDI_WARNING));
    // Comparing with a list of one body also proves that the request was sent exactly once.
    EXPECT_EQ(bodiesOf("/admin/ban", seq),
              std::vector<std::string>{withToken(R"({"sid":"2024002"})")});
    ASSERT_TRUE(waitLine1("", "2024002", L"李娜（已封禁）"));
    EXPECT_EQ(rowOf("", "2024002").tag, "ban1");

    // Unbanned without a question.
    seq = devserverJournalSeq();
    // The same menu position as for the ban: item 1 bans an account that is free and unbans one
    // that is banned.
    rowMenu("", "2024002", 1);
    EXPECT_EQ(bodiesOf("/admin/unban", seq),
              std::vector<std::string>{withToken(R"({"sid":"2024002"})")});
    ASSERT_TRUE(waitLine1("", "2024002", L"李娜"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(findTopWindow(L"#32770", GetCurrentProcessId()), nullptr);

    // A refusal is shown under the online caption, and nothing is reloaded.
    seq = devserverJournalSeq();
    // The forced answer replaces only the reply. The request still enters the journal, which is
    // why one ban body is expected below.
    devserverForce(R"({"path":"/admin/ban","body":{"ok":false,"error":"该账号受保护"}})");
    rowMenu("", "2024003", 1);
    box = answerBox(IDYES);
    EXPECT_EQ(box.text, L"确认封禁 王芳？该账号将被踢下线。");
    // The second box is the server's refusal. The first was the question, so the two have to be
    // answered in this order.
    box = answerBox(IDOK);
    EXPECT_EQ(box.caption, L"在线账号");
    EXPECT_EQ(box.text, L"该账号受保护");
    EXPECT_EQ(bodiesOf("/admin/ban", seq).size(), 1u);
    // A reload would start after the box is closed, so the journal is read only once the window
    // has settled.
    ASSERT_TRUE(settle());
    EXPECT_TRUE(journalFor("/admin/online", seq).empty());
    EXPECT_EQ(rowOf("", "2024003").line1, L"王芳");
}

TEST_F(AdminSectionsTest, ReplaysArePlayedAndDeletedThroughTheirRows) {
    openFrame();
    ASSERT_TRUE(waitRows([](const auto& r) { return !r.empty(); }));
    showEntry(kLiveEntry, L"直播回放");
    EXPECT_EQ(line1s(rows()),
              (std::vector<std::wstring>{L"英语角第三期", L"篮球赛决赛直播", L"数据结构期末串讲"}));
    // Three parts separated by newlines. The first is the stored file name that reappears in the
    // download address below.
    EXPECT_EQ(rowOf("", "lv1").tag, "lv1-ds-review.mp4\nvideo/mp4\n李娜");

    // A left press plays: downloaded with the administrator token, then opened.
    const zel::ListRow lv1 = rowOf("", "lv1");
    const std::wstring cached = zel::replayCacheFileOf(lv1);
    ASSERT_FALSE(cached.empty());
    // Starts without a cached copy, so that the single download expected below does not depend on
    // what an earlier run left in the cache.
    DeleteFileW(cached.c_str());
    int seq = devserverJournalSeq();
    pressRow("", "lv1", false);
    ASSERT_TRUE(waitFor([] { return openedReplays().size() == 1; }, kAdminWait));
    EXPECT_EQ(openedReplays()[0], cached);
    const std::vector<JournalEntry> downloads = journalFor("/live/file", seq);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].target,
              "/im/live/file?file=lv1-ds-review.mp4&adminToken=" + admin_.adminToken);

    // A right press deletes after the menu and the confirmation; the
    // administrator's list is reloaded.
    seq = devserverJournalSeq();
    rowMenu("", "lv1", 1);
    AnsweredBox box = answerBox(IDYES);
    EXPECT_EQ(box.caption, L"直播回放");
    EXPECT_EQ(box.text, L"确认删除回放「数据结构期末串讲」？删除后不可恢复。");
    EXPECT_EQ(bodiesOf("/live/delete", seq),
              std::vector<std::string>{withToken(R"({"id":"lv1"})")});
    // A negative index means that the row is gone. The list is polled because the reload ends some
    // time after the box is answered.
    ASSERT_TRUE(waitFor([&] { return indexOf(rows(), "", "lv1") < 0; }, kAdminWait));
    EXPECT_EQ(rows().size(), 2u);
    const std::vector<JournalEntry> reloads = journalFor("/live/list", seq);
    ASSERT_FALSE(reloads.empty());
    EXPECT_EQ(reloads.back().target, "/im/live/list?adminToken=" + admin_.adminToken);
    DeleteFileW(cached.c_str());
}

TEST_F(AdminSectionsTest, AThousandStudentsScrollToTheLastRow) {
    std::string students;
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i);
        // The comma goes before each object except the first, which keeps the array valid JSON.
        if (i) students += ',';
        students += R"({"sid":"S)" + n + R"(","name":"学生)" + n +
                    R"(","college":"信息工程学院","major":"软件工程","className":"软工2401",)"
                    R"("classCode":"RG2401","sex":"女","online":false,"banned":false})";
    }
    // Forced before the window opens, so that no earlier load can bring in the server's own
    // roster. The other three groups are empty, so the row count is exactly the 1000 students.
    devserverForce(R"({"path":"/admin/accounts-all","body":{"ok":true,"students":[)" + students +
                   R"(],"canteen":[],"compute":[],"devices":[]}})");
    openFrame();
    ASSERT_TRUE(waitRows([](const auto& r) { return !r.empty(); }));
    showEntry(kRosterEntry, L"名单管理");
    ASSERT_TRUE(waitRows([](const auto& r) { return r.size() == 1000; }));

    // The last row is reached by scrolling and opens its student.
    const int seq = devserverJournalSeq();
    pressRow(999, false);
    // Rows count from 0, so 999 is student S999. An offset above 60000 also lies beyond 32767, the
    // largest signed 16-bit value.
    EXPECT_GT(zel::listPanelScrollOffset(list_), 60000);
    HWND dialog = waitDialog(L"ZelRosterDlg");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(controlText(dialog, 101), L"S999");
    EXPECT_EQ(controlText(dialog, 102), L"学生999");
    // Posted rather than sent, so the call returns at once and dialogGone() does the waiting.
    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(dialogGone(dialog));

    // A row in the middle answers with its own menu.
    chooseMenuItem([&] { pressRow(500, true); }, 3); // 封禁
    AnsweredBox box = answerBox(IDNO);
    EXPECT_EQ(box.text, L"确认封禁 学生500？该账号将被踢下线。");
    ASSERT_TRUE(settle());
    // seq dates from before the last row was pressed, so these checks cover both the dialog closed
    // without saving and the ban answered with No.
    EXPECT_TRUE(journalFor("/admin/ban", seq).empty());
    EXPECT_TRUE(journalFor("/admin/roster/update", seq).empty());
}

} // namespace
