// The roster section of the real main window as an administrator, against
// the substitute server: records added through their dialogs, edited by a
// left press, and every command of the rows' menus with its confirmation,
// its exact request body and the reload that follows.
#include "admin_frame_win.h"

#include "ui/dialog_shot_win.h"

using namespace zeltest;

namespace {

// OK takes the identifier after the last field: the student dialog has seven fields, 101 to 107,
// the other two have four, 101 to 104. Cancel is one higher again.
constexpr int kRosterOk = 108, kOtherOk = 105;

// The tests share one pattern: note the journal's position, act through a menu or a row, compare
// the bodies recorded since then, and wait for the row to change. The body shows what was asked of
// the server; the changed row shows that the list was loaded again afterwards.
class AdminRosterTest : public AdminFrameTest {
  protected:
    void SetUp() override {
        // The base fixture is set up first, as openFrame() and every helper used below come from
        // it.
        AdminFrameTest::SetUp();
        openFrame();
        // The servers section loads first; then the roster.
        ASSERT_TRUE(waitRows([](const auto& r) { return !r.empty(); }));
        // The wait above is content with any rows, so it has to come before the switch: afterwards
        // it could not tell the first section's rows from the roster's.
        showEntry(kRosterEntry, L"名单管理");
    }

    // Opens item n of the header button's menu: 新建学生, 建档食堂窗口, 新建算力机账号.
    void headerMenu(int n) {
        // The press is handed over as a callable because a sent message can stay inside its
        // handler for as long as the menu is open, so choosing the item cannot simply follow it.
        chooseMenuItem(
            [&] {
                // beside the button
                SendMessageW(list_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 20));
            },
            n);
    }

    // Asks for the row's command with a confirmation and answers it with
    // `answer`; returns the box.
    AnsweredBox confirmRowCommand(const std::string& kind, const std::string& key, int item,
                                  int answer) {
        // Items count from 1 in the order in which the menu shows them, and that order depends on
        // the row's kind and state: 3 is 封禁 for a student in good standing and 解除封禁 for a banned
        // one.
        rowMenu(kind, key, item);
        return answerBox(answer);
    }

    // After an action without a box: no message box is open.
    bool noBox() {
        // Without this pause the search could run before a box had time to appear and would pass
        // for the wrong reason.
        settle();
        // #32770 is the system's class for message boxes. The record dialogs have classes of their
        // own, so an open one would not be counted here.
        return findTopWindow(L"#32770", GetCurrentProcessId()) == nullptr;
    }
};

// Icons loaded with a null instance are shared by the system: the same handle comes back each time
// and none has to be destroyed. That lets the tests compare a box's icon by its handle.
const HICON kWarningIcon = LoadIconW(nullptr, IDI_WARNING);
const HICON kQuestionIcon = LoadIconW(nullptr, IDI_QUESTION);

TEST_F(AdminRosterTest, TheRosterListsStudentsCanteenWindowsComputeMachinesAndDevices) {
    EXPECT_EQ(controlText(list_, 111), L"新建账号");
    const std::vector<zel::ListRow> rs = rows();
    std::vector<std::wstring> line1;
    for (const zel::ListRow& r : rs)
        line1.push_back(r.line1);
    // The list runs by kind: students at 0 to 5, canteen windows at 6 to 10, compute machines at
    // 11 to 15 and devices at 16 to 20. Blocked students, windows and devices carry （已封禁）, compute
    // machines （已停用）.
    EXPECT_EQ(line1, (std::vector<std::wstring>{L"张伟",
                                                L"李娜",
                                                L"王芳",
                                                L"刘洋",
                                                L"陈静",
                                                L"赵磊（已封禁）",
                                                L"【食堂】一食堂 早餐",
                                                L"【食堂】二食堂 麻辣烫",
                                                L"【食堂】二食堂 黄焖鸡米饭",
                                                L"【食堂】一食堂 清真窗口（已封禁）",
                                                L"【食堂】48",
                                                L"【算力】图书馆 4090 主机",
                                                L"【算力】实验楼 3060",
                                                L"【算力】宿舍楼 2080Ti（已停用）",
                                                L"【算力】实验室7号机",
                                                L"【算力】旧服务器（已停用）",
                                                L"【设备】图书馆检索机",
                                                L"【设备】实验室7号机",
                                                L"【设备】教二-305 讲台电脑",
                                                L"【设备】来路不明的设备（已封禁）",
                                                L"【设备】dev-8f3a"}));
    EXPECT_EQ(rs[1].line2, L"信息工程学院 · 软件工程 · 软工2401 · 女 · 在线");
    // Rows 10 and 14 are marked 临时: they have no record on file, which is why later tests find
    // that a left press on them opens no dialog.
    EXPECT_EQ(rs[10].line2, L"窗口 48 · 在线 · 正常 · 临时");
    EXPECT_EQ(rs[14].line2, L"lab7.campus.local · 在线 · 优先级 0 · agent · 临时");
}

// The steps depend on one another: the student added first is the one edited, banned, promoted and
// deleted, so each step needs the state the step before it left. `seq` is renewed before each one
// to keep earlier requests out of its comparison.
TEST_F(AdminRosterTest, AStudentIsAddedEditedBannedUnbannedPromotedAndDeleted) {
    // Added through the dialog of the header menu's first item.
    int seq = devserverJournalSeq();
    headerMenu(1);
    HWND dialog = waitDialog(L"ZelRosterDlg");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(textOf(dialog), L"添加成员");
    EXPECT_FALSE(IsWindowEnabled(frame_)); // modal over the main window
    setControlText(dialog, 101, L"2024101");
    // The quotation marks in the name test the escaping: the body must carry them as \" while the
    // row shows them plain.
    setControlText(dialog, 102, L"孙\"悦\"");
    setControlText(dialog, 103, L"信息工程学院");
    setControlText(dialog, 104, L"信息安全");
    setControlText(dialog, 105, L"安全2401");
    setControlText(dialog, 106, L"AQ2401");
    SendMessageW(GetDlgItem(dialog, 107), CB_SETCURSEL, 2, 0);
    pressOk(dialog, kRosterOk);
    ASSERT_TRUE(dialogGone(dialog));
    // Checked after the dialog is gone, since the main window stays disabled for as long as the
    // dialog is open.
    EXPECT_TRUE(IsWindowEnabled(frame_));
    // Bodies are compared as exact text, so the order of the keys counts too. The two raw strings
    // join into one body.
    EXPECT_EQ(
        bodiesOf("/admin/roster/add", seq),
        std::vector<std::string>{withToken(
            R"({"sid":"2024101","name":"孙\"悦\"","college":"信息工程学院","major":"信息安全",)"
            R"("className":"安全2401","classCode":"AQ2401","sex":"女"})")});
    ASSERT_TRUE(waitLine1("stu", "2024101", L"孙\"悦\""));
    EXPECT_EQ(rowOf("stu", "2024101").line2, L"信息工程学院 · 信息安全 · 安全2401 · 女 · 离线");

    // Edited by a left press: the dialog opens filled, its student number locked.
    seq = devserverJournalSeq();
    // The last argument picks the button: false is the left one.
    pressRow("stu", "2024101", false);
    dialog = waitDialog(L"ZelRosterDlg");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(textOf(dialog), L"编辑成员");
    EXPECT_EQ(controlText(dialog, 101), L"2024101");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 101)));
    EXPECT_EQ(controlText(dialog, 102), L"孙\"悦\"");
    EXPECT_EQ(controlText(dialog, 106), L"AQ2401");
    // Index 2 is 女, as chosen when the student was added, so the sex has made the round trip
    // through the server and back into the list.
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, 107), CB_GETCURSEL, 0, 0), 2);
    setControlText(dialog, 102, L"孙悦");
    // An emptied field is sent as an empty string and not left out of the body, which is how the
    // server learns that the class code was removed.
    setControlText(dialog, 106, L"");
    SendMessageW(GetDlgItem(dialog, 107), CB_SETCURSEL, 1, 0);
    pressOk(dialog, kRosterOk);
    ASSERT_TRUE(dialogGone(dialog));
    // An update sends the whole record, including the college and major that were not touched, and
    // names the student by the number from the locked field.
    EXPECT_EQ(bodiesOf("/admin/roster/update", seq),
              std::vector<std::string>{withToken(
                  R"({"sid":"2024101","name":"孙悦","college":"信息工程学院","major":"信息安全",)"
                  R"("className":"安全2401","classCode":"","sex":"男"})")});
    ASSERT_TRUE(waitLine1("stu", "2024101", L"孙悦"));

    // Banned after the confirmation; No sends nothing.
    seq = devserverJournalSeq();
    // Both answers are given under the same `seq`. The single body found after the second one
    // therefore proves that No sent nothing.
    AnsweredBox box = confirmRowCommand("stu", "2024101", 3, IDNO); // 编辑, 删除, 封禁
    EXPECT_EQ(box.caption, L"封禁账号");
    EXPECT_EQ(box.text, L"确认封禁 孙悦？该账号将被踢下线。");
    EXPECT_TRUE(box.yesNo);
    EXPECT_EQ(box.icon, kWarningIcon);
    box = confirmRowCommand("stu", "2024101", 3, IDYES);
    EXPECT_EQ(box.text, L"确认封禁 孙悦？该账号将被踢下线。");
    EXPECT_EQ(bodiesOf("/admin/ban", seq),
              std::vector<std::string>{withToken(R"({"sid":"2024101"})")});
    // The next step relies on this wait: the third menu item turns into 解除封禁 only when the
    // reloaded row is shown as banned.
    ASSERT_TRUE(waitLine1("stu", "2024101", L"孙悦（已封禁）"));

    // Unbanned at once, without a question.
    seq = devserverJournalSeq();
    rowMenu("stu", "2024101", 3); // now 解除封禁
    EXPECT_EQ(bodiesOf("/admin/unban", seq),
              std::vector<std::string>{withToken(R"({"sid":"2024101"})")});
    // Looked for after the request has been recorded, so a box raised along with the command would
    // be found as well.
    EXPECT_TRUE(noBox());
    ASSERT_TRUE(waitLine1("stu", "2024101", L"孙悦"));

    // Registered as a compute machine after a question with a line break.
    seq = devserverJournalSeq();
    box = confirmRowCommand("stu", "2024101", 4, IDYES);
    EXPECT_EQ(box.caption, L"转算力机");
    EXPECT_EQ(box.text,
              L"确认把 孙悦（2024101）登记为算力机账号？\n学生身份保留，额外挂载算力角色。");
    EXPECT_TRUE(box.yesNo);
    // A question mark and not the warning sign: this command adds a role and takes nothing away.
    EXPECT_EQ(box.icon, kQuestionIcon);
    EXPECT_EQ(bodiesOf("/admin/compute/promote", seq),
              std::vector<std::string>{withToken(R"({"sid":"2024101"})")});
    // The new row has the student's number as its key but stands under "comp". The student's own
    // row remains, and the next step deletes it.
    ASSERT_TRUE(waitFor([&] { return indexOf(rows(), "comp", "2024101") >= 0; }, kAdminWait));

    // Deleted after the confirmation.
    seq = devserverJournalSeq();
    box = confirmRowCommand("stu", "2024101", 2, IDYES);
    // Deleting uses the section's title as its caption, unlike the two commands before it, which
    // show their own names.
    EXPECT_EQ(box.caption, L"名单管理");
    EXPECT_EQ(box.text, L"确认删除成员 孙悦（2024101）？删除后不可恢复。");
    EXPECT_EQ(box.icon, kWarningIcon);
    EXPECT_EQ(bodiesOf("/admin/roster/delete", seq),
              std::vector<std::string>{withToken(R"({"sid":"2024101"})")});
    // A negative index means that no such row exists. Only the "stu" row is waited for; what
    // becomes of the compute row is not checked here.
    ASSERT_TRUE(waitFor([&] { return indexOf(rows(), "stu", "2024101") < 0; }, kAdminWait));
}

TEST_F(AdminRosterTest, ABannedStudentsQuestionsShowTheRowAsDisplayed) {
    const int seq = devserverJournalSeq();
    // The questions quote the row's first line as it stands, so the ban mark comes between the
    // name and the number in its brackets.
    AnsweredBox box = confirmRowCommand("stu", "2024006", 2, IDNO);
    EXPECT_EQ(box.text, L"确认删除成员 赵磊（已封禁）（2024006）？删除后不可恢复。");
    box = confirmRowCommand("stu", "2024006", 4, IDNO);
    EXPECT_EQ(
        box.text,
        L"确认把 赵磊（已封禁）（2024006）登记为算力机账号？\n学生身份保留，额外挂载算力角色。");
    // Unbanning asks nothing.
    rowMenu("stu", "2024006", 3);
    EXPECT_EQ(bodiesOf("/admin/unban", seq),
              std::vector<std::string>{withToken(R"({"sid":"2024006"})")});
    // Checked after the unban request has been recorded: anything sent by either No would have
    // been made earlier and would be in the journal by now.
    EXPECT_TRUE(journalFor("/admin/roster/delete", seq).empty());
    EXPECT_TRUE(journalFor("/admin/compute/promote", seq).empty());
    ASSERT_TRUE(waitLine1("stu", "2024006", L"赵磊"));
}

TEST_F(AdminRosterTest, ACanteenWindowIsAddedEditedBannedUnbannedAndDeleted) {
    int seq = devserverJournalSeq();
    headerMenu(2);
    HWND dialog = waitDialog(L"ZelCanteenDlg");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(textOf(dialog), L"建档食堂窗口");
    // The window number in field 102 is left empty, which the dialog accepts because a name is
    // given.
    setControlText(dialog, 101, L"66");
    setControlText(dialog, 103, L"三食堂 煎饼");
    setControlText(dialog, 104, L"jb6666");
    pressOk(dialog, kOtherOk);
    ASSERT_TRUE(dialogGone(dialog));
    // The empty window number is still sent under its key, so the server receives all four fields.
    EXPECT_EQ(bodiesOf("/admin/canteen/add", seq),
              std::vector<std::string>{withToken(
                  R"({"sid":"66","window":"","label":"三食堂 煎饼","password":"jb6666"})")});
    ASSERT_TRUE(waitLine1("cant", "66", L"【食堂】三食堂 煎饼"));

    // Edited by a left press.
    seq = devserverJournalSeq();
    pressRow("cant", "66", false);
    dialog = waitDialog(L"ZelCanteenDlg");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(textOf(dialog), L"编辑食堂窗口");
    EXPECT_EQ(controlText(dialog, 101), L"66");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 101)));
    // The password comes back from the server with the record and fills the masked field, so an
    // edit that does not touch it sends the same one again.
    EXPECT_EQ(controlText(dialog, 104), L"jb6666");
    setControlText(dialog, 102, L"9");
    pressOk(dialog, kOtherOk);
    ASSERT_TRUE(dialogGone(dialog));
    EXPECT_EQ(bodiesOf("/admin/canteen/update", seq),
              std::vector<std::string>{withToken(
                  R"({"sid":"66","window":"9","label":"三食堂 煎饼","password":"jb6666"})")});
    // The name is unchanged, so the first line cannot show that the reload took place; the window
    // number at the start of the second line can. rfind with position 0 tests for that beginning
    // alone.
    ASSERT_TRUE(
        waitFor([&] { return rowOf("cant", "66").line2.rfind(L"窗口 9 · ", 0) == 0; }, kAdminWait));

    // Banned after the confirmation, unbanned without one.
    seq = devserverJournalSeq();
    AnsweredBox box = confirmRowCommand("cant", "66", 3, IDYES); // 编辑建档, 删除建档, 封禁
    EXPECT_EQ(box.caption, L"封禁窗口");
    EXPECT_EQ(box.text, L"确认封禁窗口 【食堂】三食堂 煎饼？在线会话将被踢下线。");
    EXPECT_EQ(box.icon, kWarningIcon);
    // Bans for the different kinds share one path. A canteen window adds a category to the number,
    // whereas the student's body above had none.
    EXPECT_EQ(bodiesOf("/admin/ban", seq),
              std::vector<std::string>{withToken(R"({"category":"canteen","sid":"66"})")});
    ASSERT_TRUE(waitLine1("cant", "66", L"【食堂】三食堂 煎饼（已封禁）"));
    seq = devserverJournalSeq();
    rowMenu("cant", "66", 3);
    EXPECT_EQ(bodiesOf("/admin/unban", seq),
              std::vector<std::string>{withToken(R"({"category":"canteen","sid":"66"})")});
    EXPECT_TRUE(noBox());
    ASSERT_TRUE(waitLine1("cant", "66", L"【食堂】三食堂 煎饼"));

    // Its record deleted after the confirmation.
    seq = devserverJournalSeq();
    box = confirmRowCommand("cant", "66", 2, IDYES);
    EXPECT_EQ(box.caption, L"食堂窗口");
    EXPECT_EQ(box.text, L"确认删除窗口 【食堂】三食堂 煎饼？");
    // No category here: deleting has a path of its own for each kind, so the number is enough.
    EXPECT_EQ(bodiesOf("/admin/canteen/delete", seq),
              std::vector<std::string>{withToken(R"({"sid":"66"})")});
    ASSERT_TRUE(waitFor([&] { return indexOf(rows(), "cant", "66") < 0; }, kAdminWait));
}

TEST_F(AdminRosterTest, ATemporaryCanteenWindowOpensNoDialogAndOnlyBans) {
    const int seq = devserverJournalSeq();
    pressRow("cant", "48", false); // no record: a left press does nothing
    // Gives a dialog time to open, so that finding none means something.
    settle();
    EXPECT_EQ(findTopWindow(L"ZelCanteenDlg", GetCurrentProcessId()), nullptr);
    // With no record there is nothing to edit or delete, and the ban moves up from third place to
    // first.
    AnsweredBox box = confirmRowCommand("cant", "48", 1, IDYES); // its only item: 封禁
    EXPECT_EQ(box.text, L"确认封禁窗口 【食堂】48？在线会话将被踢下线。");
    EXPECT_EQ(bodiesOf("/admin/ban", seq),
              std::vector<std::string>{withToken(R"({"category":"canteen","sid":"48"})")});
    ASSERT_TRUE(waitLine1("cant", "48", L"【食堂】48（已封禁）"));
}

TEST_F(AdminRosterTest, AComputeMachineIsAddedEditedBannedUnbannedAndDeleted) {
    int seq = devserverJournalSeq();
    headerMenu(3);
    HWND dialog = waitDialog(L"ZelComputeDlg");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(textOf(dialog), L"新建算力机账号");
    setControlText(dialog, 101, L"gpu-09");
    setControlText(dialog, 102, L"图书馆 新主机");
    setControlText(dialog, 103, L"10.20.1.9");
    pressOk(dialog, kOtherOk); // the port left empty
    ASSERT_TRUE(dialogGone(dialog));
    // The empty port is passed on as it is; the dialog puts no default in its place.
    EXPECT_EQ(bodiesOf("/admin/compute/add", seq),
              std::vector<std::string>{withToken(
                  R"({"sid":"gpu-09","label":"图书馆 新主机","host":"10.20.1.9","port":""})")});
    ASSERT_TRUE(waitLine1("comp", "gpu-09", L"【算力】图书馆 新主机"));

    // Edited by a left press; the server filled in its default port.
    seq = devserverJournalSeq();
    pressRow("comp", "gpu-09", false);
    dialog = waitDialog(L"ZelComputeDlg");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(textOf(dialog), L"编辑算力机");
    EXPECT_EQ(controlText(dialog, 101), L"gpu-09");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 101)));
    EXPECT_EQ(controlText(dialog, 102), L"图书馆 新主机");
    EXPECT_EQ(controlText(dialog, 104), L"1234");
    setControlText(dialog, 102, L"图书馆 5090");
    setControlText(dialog, 104, L"8081");
    pressOk(dialog, kOtherOk);
    ASSERT_TRUE(dialogGone(dialog));
    // The port travels as a string, not as a JSON number, just as it was typed.
    EXPECT_EQ(bodiesOf("/admin/compute/update", seq),
              std::vector<std::string>{withToken(
                  R"({"sid":"gpu-09","label":"图书馆 5090","host":"10.20.1.9","port":"8081"})")});
    ASSERT_TRUE(waitLine1("comp", "gpu-09", L"【算力】图书馆 5090"));

    seq = devserverJournalSeq();
    AnsweredBox box = confirmRowCommand("comp", "gpu-09", 3, IDYES);
    EXPECT_EQ(box.caption, L"封禁算力机");
    EXPECT_EQ(box.text, L"确认封禁算力机 【算力】图书馆 5090？在线会话将被踢下线。");
    EXPECT_EQ(box.icon, kWarningIcon);
    EXPECT_EQ(bodiesOf("/admin/ban", seq),
              std::vector<std::string>{withToken(R"({"category":"compute","sid":"gpu-09"})")});
    // The request is an ordinary ban, but for a compute machine the list words the result as 已停用,
    // the same mark that a disabled node gets.
    ASSERT_TRUE(waitLine1("comp", "gpu-09", L"【算力】图书馆 5090（已停用）"));
    seq = devserverJournalSeq();
    rowMenu("comp", "gpu-09", 3);
    EXPECT_EQ(bodiesOf("/admin/unban", seq),
              std::vector<std::string>{withToken(R"({"category":"compute","sid":"gpu-09"})")});
    EXPECT_TRUE(noBox());
    ASSERT_TRUE(waitLine1("comp", "gpu-09", L"【算力】图书馆 5090"));

    seq = devserverJournalSeq();
    box = confirmRowCommand("comp", "gpu-09", 2, IDYES);
    EXPECT_EQ(box.caption, L"算力机");
    // The longer question tells the administrator that only the record goes and the machine's
    // heartbeat is left alone.
    EXPECT_EQ(box.text,
              L"确认删除算力机建档 【算力】图书馆 5090？仅删除台账登记，不影响在线心跳。");
    EXPECT_EQ(bodiesOf("/admin/compute/delete", seq),
              std::vector<std::string>{withToken(R"({"sid":"gpu-09"})")});
    ASSERT_TRUE(waitFor([&] { return indexOf(rows(), "comp", "gpu-09") < 0; }, kAdminWait));
}

TEST_F(AdminRosterTest, AComputeMachineWithoutARecordIsDisabledAndEnabled) {
    int seq = devserverJournalSeq();
    pressRow("comp", "hb-lab7", false); // no record: a left press does nothing
    settle();
    EXPECT_EQ(findTopWindow(L"ZelComputeDlg", GetCurrentProcessId()), nullptr);
    // A machine without a record is not banned but switched through a path of its own, which takes
    // `id` instead of `sid` and a true or false value. No confirmation comes first.
    rowMenu("comp", "hb-lab7", 1); // 停用节点
    EXPECT_EQ(bodiesOf("/admin/compute/node", seq),
              std::vector<std::string>{withToken(R"({"id":"hb-lab7","disabled":true})")});
    EXPECT_TRUE(noBox());
    // Waited for before the menu is opened again: the same item sends the opposite value depending
    // on the state the row shows.
    ASSERT_TRUE(waitLine1("comp", "hb-lab7", L"【算力】实验室7号机（已停用）"));
    seq = devserverJournalSeq();
    rowMenu("comp", "hb-lab7", 1); // now 启用节点
    // `seq` was renewed after the first switch, so this list holds the second request alone.
    EXPECT_EQ(bodiesOf("/admin/compute/node", seq),
              std::vector<std::string>{withToken(R"({"id":"hb-lab7","disabled":false})")});
    ASSERT_TRUE(waitLine1("comp", "hb-lab7", L"【算力】实验室7号机"));
}

TEST_F(AdminRosterTest, ADeviceIsKickedAtOnceAndBannedByName) {
    int seq = devserverJournalSeq();
    EXPECT_EQ(rowOf("dev", "dev-lib-01").line2, L"dev-lib-01 · 已授权");
    // A kick names the device by its identifier, while the ban further down goes by its name.
    rowMenu("dev", "dev-lib-01", 2); // 远程桌面, 踢下线, 封禁设备
    EXPECT_EQ(bodiesOf("/admin/device/kick", seq),
              std::vector<std::string>{withToken(R"({"deviceId":"dev-lib-01"})")});
    EXPECT_TRUE(noBox());
    // The kicked device keeps its row and loses only its authorisation, so the second line is the
    // place to see the effect.
    ASSERT_TRUE(waitFor([&] { return rowOf("dev", "dev-lib-01").line2 == L"dev-lib-01 · 未授权"; },
                        kAdminWait));

    seq = devserverJournalSeq();
    AnsweredBox box = confirmRowCommand("dev", "dev-lib-01", 3, IDYES);
    EXPECT_EQ(box.caption, L"封禁设备");
    EXPECT_EQ(box.text, L"确认封禁设备 【设备】图书馆检索机？该设备将无法再次注册。");
    EXPECT_EQ(box.icon, kWarningIcon);
    // The question shows the row's text with its 【设备】 mark, but the body carries the bare name.
    EXPECT_EQ(bodiesOf("/admin/ban", seq), std::vector<std::string>{withToken(
                                               R"({"category":"device","name":"图书馆检索机"})")});
    ASSERT_TRUE(waitLine1("dev", "dev-lib-01", L"【设备】图书馆检索机（已封禁）"));

    seq = devserverJournalSeq();
    // This device is banned from the start, so its third item already lifts the ban.
    rowMenu("dev", "dev-x9", 3); // banned: 解除封禁, no question
    // Both decorations of the row, the mark in front and （已封禁） behind, are missing from the name
    // that is sent.
    EXPECT_EQ(
        bodiesOf("/admin/unban", seq),
        std::vector<std::string>{withToken(R"({"category":"device","name":"来路不明的设备"})")});
    EXPECT_TRUE(noBox());
    ASSERT_TRUE(waitLine1("dev", "dev-x9", L"【设备】来路不明的设备"));
}

TEST_F(AdminRosterTest, AnErrorIsShownAndNothingIsReloaded) {
    // The server refuses a student number that exists.
    const int seq = devserverJournalSeq();
    headerMenu(1);
    HWND dialog = waitDialog(L"ZelRosterDlg");
    ASSERT_NE(dialog, nullptr);
    // The number belongs to 张伟 in the list. The dialog itself finds nothing wrong with it, so the
    // refusal has to come from the server.
    setControlText(dialog, 101, L"2024001");
    setControlText(dialog, 102, L"重名");
    setControlText(dialog, 104, L"软件工程");
    setControlText(dialog, 105, L"软工2401");
    SendMessageW(GetDlgItem(dialog, 107), CB_SETCURSEL, 1, 0);
    pressOk(dialog, kRosterOk);
    AnsweredBox box = answerBox(IDOK);
    EXPECT_EQ(box.caption, L"名单管理");
    EXPECT_EQ(box.text, L"学号已存在");
    EXPECT_EQ(box.icon, kWarningIcon);
    // The request did go out once, which shows that the message was the server's answer and not
    // one of the dialog's own checks.
    EXPECT_EQ(bodiesOf("/admin/roster/add", seq).size(), 1u);

    // No reload followed: the next list request is the refresh's own.
    ASSERT_TRUE(settle());
    // Pressed only after things have settled: a reload caused by the failed request would already
    // be in the journal, and the count below would be two instead of one.
    pressButton(frame_, zel::kMainRefreshButton);
    ASSERT_TRUE(
        waitFor([&] { return !journalFor("/admin/accounts-all", seq).empty(); }, kAdminWait));
    ASSERT_TRUE(settle());
    EXPECT_EQ(journalFor("/admin/accounts-all", seq).size(), 1u);
    // The refused name 重名 has not found its way into the list.
    EXPECT_EQ(rowOf("stu", "2024001").line1, L"张伟");

    // A forced failure of a command without a dialog is shown the same way.
    const int before = devserverJournalSeq();
    // Makes the server answer this path with a failure of the test's choosing; the text under
    // "error" is what the box must show word for word.
    devserverForce(
        R"({"path":"/admin/compute/node","body":{"ok":false,"error":"节点正忙，稍后再试"}})");
    rowMenu("comp", "hb-old", 1); // 启用节点
    box = answerBox(IDOK);
    EXPECT_EQ(box.caption, L"名单管理");
    EXPECT_EQ(box.text, L"节点正忙，稍后再试");
    EXPECT_EQ(journalFor("/admin/compute/node", before).size(), 1u);
    ASSERT_TRUE(settle());
    // No refresh is pressed this time, so not a single list request may have followed the failed
    // command.
    EXPECT_TRUE(journalFor("/admin/accounts-all", before).empty());
}

TEST_F(AdminRosterTest, TheCloseBoxOfADialogSendsNothing) {
    // Taken once for the whole test, so the checks at its end cover all three dialogs.
    const int seq = devserverJournalSeq();
    // A new student typed in full, then the close box.
    headerMenu(1);
    HWND dialog = waitDialog(L"ZelRosterDlg");
    ASSERT_NE(dialog, nullptr);
    setControlText(dialog, 101, L"2024102");
    setControlText(dialog, 102, L"周杰");
    setControlText(dialog, 104, L"物联网工程");
    setControlText(dialog, 105, L"物联2401");
    // Completes the record: OK would accept it now, so nothing but the close box keeps it from
    // being sent.
    SendMessageW(GetDlgItem(dialog, 107), CB_SETCURSEL, 1, 0);
    EXPECT_FALSE(IsWindowEnabled(frame_));
    // Posted, so the test thread does not wait inside the call and can go on to watch for the
    // dialog to disappear.
    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(dialogGone(dialog));
    EXPECT_TRUE(IsWindowEnabled(frame_));

    // An edit closed the same way, and one cancelled.
    pressRow("cant", "21", false);
    dialog = waitDialog(L"ZelCanteenDlg");
    ASSERT_NE(dialog, nullptr);
    // A real change, which would show up in an update request if closing were taken for
    // confirming.
    setControlText(dialog, 103, L"改了名字");
    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(dialogGone(dialog));
    pressRow("comp", "gpu-01", false);
    dialog = waitDialog(L"ZelComputeDlg");
    ASSERT_NE(dialog, nullptr);
    // 106 is the cancel button of the dialogs with four fields. The message is the one a click on
    // it sends to its parent, with the identifier in the low word and the notification in the high
    // one.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(106, BN_CLICKED), 0);
    ASSERT_TRUE(dialogGone(dialog));
    EXPECT_TRUE(IsWindowEnabled(frame_));

    // A command sent afterwards is the only request since.
    rowMenu("comp", "hb-lab7", 1);
    // A command known to reach the server serves as the counter-check: the journal is recording,
    // so the empty results below are not due to a broken connection.
    ASSERT_EQ(bodiesOf("/admin/compute/node", seq).size(), 1u);
    ASSERT_TRUE(settle());
    // One path for each dialog closed above: the new student, the edited canteen window and the
    // edited compute machine.
    for (const char* path : {"/admin/roster/add", "/admin/canteen/update", "/admin/compute/update"})
        EXPECT_TRUE(journalFor(path, seq).empty()) << path;
}

// docs/admin-roster.png (only when ZEL_SCREENSHOT_DIR is set).
TEST_F(AdminRosterTest, Screenshot) {
    const std::string folder = screenshotFolder();
    // The main window is already open at this point, because SetUp runs before the test can decide
    // to skip.
    if (folder.empty()) GTEST_SKIP() << "ZEL_SCREENSHOT_DIR not set";
    const SIZE saved = saveClientPng(frame_, folder + "/admin-roster.png");
    RECT rc;
    GetClientRect(frame_, &rc);
    // The client rectangle begins at (0, 0), so right and bottom are its width and height, and the
    // picture must match them exactly.
    EXPECT_EQ(saved.cx, rc.right);
    EXPECT_EQ(saved.cy, rc.bottom);
}

} // namespace
