/*
 * Checks how a command chosen on an admin row becomes a plan: either a request with path, body and
 * an optional question, or a record dialog with its starting values. Most tests hand
 * adminCommandPlan a ready row, whose key, shown text and newline-separated tag supply the sid,
 * the wording and the record fields. Two others walk the whole chain: adminSectionResult turns a
 * server answer into rows, rowAction finds the menu of a pressed row, menuCommand maps the item id
 * to a command, and adminCommandPlan builds the plan. The plan also names the message for a
 * finished request, which differs between roster and online rows.
 */
#include "core/text.h"
#include "ui/admin/admin_actions.h"
#include "ui/admin/admin_rows.h"
#include "ui/messages.h"
#include "ui/row_actions.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

using C = RowCommand;

// The tag holds kind, name, college, major, class, class code, sex and a last flag that is 1 on
// the banned row below. The sid is not in it; it is the row's key.
const ListRow kStudent{"2024001", L"张伟", L"",
                       "stu\n张伟\n信息学院\n软件工程\n软工2401\nRG01\n男\n0"};
// Only the shown text carries the banned mark; the name in the tag is plain. The class code is
// empty, yet its line break stays, so sex remains at its place in the tag.
const ListRow kBannedStudent{"2024006", L"赵磊（已封禁）", L"",
                             "stu\n赵磊\n信息学院\n网络工程\n网工2401\n\n男\n1"};
// The edit dialog takes the window's sid, number, name and password from the four pieces after the
// kind.
const ListRow kCanteen{"21", L"【食堂】二食堂 麻辣烫", L"",
                       "cant\n21\n3\n二食堂 麻辣烫\npw12\n0\n1\n1"};
// Counted from 0, host, port and name are pieces 6, 7 and 8 of a compute tag, behind the status
// numbers. The name comes last here but second in ComputeRecord.
const ListRow kCompute{"gpu-01", L"【算力】机房 4090", L"",
                       "comp\ngpu-01\n5\n0\n1\n1\n10.0.0.8\n1234\n机房 4090"};
// The port is empty: its piece is kept so that the name is still piece 8.
const ListRow kNode{"hb-7", L"【算力】实验室主机（已停用）", L"",
                    "comp\nhb-7\n0\n1\n1\n0\nlab-pc\n\n实验室主机"};
// A device has two identities: the key, sent when it is kicked, and the plain name in the tag,
// sent when it is banned or unbanned. The shown text has a prefix and would not do as that name.
const ListRow kDevice{"dev-a1", L"【设备】教室电脑", L"", "dev\ndev-a1\n教室电脑\n0"};
// An online row has no record in its tag; banning needs only the key for the body and the shown
// text for the question.
const ListRow kOnline{"2024002", L"李娜", L"", "ban0"};

// One command on one row with the plan it must give. Where confirm is empty, caption and icon are
// not compared, so their values in such rows mean nothing.
struct Case {
    const char* what;
    RowCommand command;
    const ListRow* row;
    const char* path;
    const char* body;
    const char* confirm; // "" for none
    const char* caption;
    ConfirmIcon icon;
    unsigned done;
};

// The message ids a plan can name for a finished request: the first for roster commands, the
// second for the two account commands of the online list.
constexpr unsigned R = MsgRosterDone::id;
constexpr unsigned O = MsgOnlineDone::id;
constexpr ConfirmIcon W = ConfirmIcon::Warning;

// Deleting, banning and promoting ask first; unbanning, kicking and switching a node do not. All
// bans share one path, so the body must tell the kinds apart: a sid alone for people, a category
// beside it for the rest. The same canteen, compute and device rows serve both ban and unban, as
// the plan follows the command and leaves it to the menu to offer the fitting one.
const Case kCases[] = {
    {"delete student", C::DeleteStudent, &kStudent, "/admin/roster/delete", R"({"sid":"2024001"})",
     "确认删除成员 张伟（2024001）？删除后不可恢复。", "名单管理", W, R},
    {"delete banned student", C::DeleteStudent, &kBannedStudent, "/admin/roster/delete",
     R"({"sid":"2024006"})", "确认删除成员 赵磊（已封禁）（2024006）？删除后不可恢复。", "名单管理",
     W, R},
    {"ban student", C::BanStudent, &kStudent, "/admin/ban", R"({"sid":"2024001"})",
     "确认封禁 张伟？该账号将被踢下线。", "封禁账号", W, R},
    {"unban student", C::UnbanStudent, &kBannedStudent, "/admin/unban", R"({"sid":"2024006"})", "",
     "", W, R},
    {"promote", C::PromoteToCompute, &kStudent, "/admin/compute/promote", R"({"sid":"2024001"})",
     "确认把 张伟（2024001）登记为算力机账号？\n学生身份保留，额外挂载算力角色。", "转算力机",
     ConfirmIcon::Question, R},
    {"delete canteen", C::DeleteCanteen, &kCanteen, "/admin/canteen/delete", R"({"sid":"21"})",
     "确认删除窗口 【食堂】二食堂 麻辣烫？", "食堂窗口", W, R},
    {"ban canteen", C::BanCanteen, &kCanteen, "/admin/ban", R"({"category":"canteen","sid":"21"})",
     "确认封禁窗口 【食堂】二食堂 麻辣烫？在线会话将被踢下线。", "封禁窗口", W, R},
    {"unban canteen", C::UnbanCanteen, &kCanteen, "/admin/unban",
     R"({"category":"canteen","sid":"21"})", "", "", W, R},
    {"delete compute", C::DeleteCompute, &kCompute, "/admin/compute/delete", R"({"sid":"gpu-01"})",
     "确认删除算力机建档 【算力】机房 4090？仅删除台账登记，不影响在线心跳。", "算力机", W, R},
    {"ban compute", C::BanCompute, &kCompute, "/admin/ban",
     R"({"category":"compute","sid":"gpu-01"})",
     "确认封禁算力机 【算力】机房 4090？在线会话将被踢下线。", "封禁算力机", W, R},
    {"unban compute", C::UnbanCompute, &kCompute, "/admin/unban",
     R"({"category":"compute","sid":"gpu-01"})", "", "", W, R},
    {"disable node", C::DisableNode, &kCompute, "/admin/compute/node",
     R"({"id":"gpu-01","disabled":true})", "", "", W, R},
    {"enable node", C::EnableNode, &kNode, "/admin/compute/node",
     R"({"id":"hb-7","disabled":false})", "", "", W, R},
    {"kick device", C::KickDevice, &kDevice, "/admin/device/kick", R"({"deviceId":"dev-a1"})", "",
     "", W, R},
    {"ban device", C::BanDevice, &kDevice, "/admin/ban",
     R"({"category":"device","name":"教室电脑"})",
     "确认封禁设备 【设备】教室电脑？该设备将无法再次注册。", "封禁设备", W, R},
    {"unban device", C::UnbanDevice, &kDevice, "/admin/unban",
     R"({"category":"device","name":"教室电脑"})", "", "", W, R},
    {"ban account", C::BanAccount, &kOnline, "/admin/ban", R"({"sid":"2024002"})",
     "确认封禁 李娜？该账号将被踢下线。", "封禁账号", W, O},
    {"unban account", C::UnbanAccount, &kOnline, "/admin/unban", R"({"sid":"2024002"})", "", "", W,
     O},
};

TEST(AdminCommandPlan, EveryCommandWithoutADialog) {
    for (const Case& c : kCases) {
        std::optional<AdminCommandPlan> p = adminCommandPlan(c.command, *c.row);
        // An empty optional must not be read, so this ends the test instead of going on to the
        // next case.
        ASSERT_TRUE(p) << c.what;
        EXPECT_EQ(p->dialog, RecordDialog::None) << c.what;
        EXPECT_EQ(p->path, c.path) << c.what;
        EXPECT_EQ(p->body, c.body) << c.what;
        EXPECT_EQ(p->doneMessage, c.done) << c.what;
        // No question means an empty optional, not a question with empty text. The rest of the
        // loop reads p->confirm and has to be skipped.
        if (*c.confirm == '\0') {
            EXPECT_FALSE(p->confirm) << c.what;
            continue;
        }
        ASSERT_TRUE(p->confirm) << c.what;
        EXPECT_EQ(p->confirm->text, c.confirm) << c.what;
        EXPECT_EQ(p->confirm->caption, c.caption) << c.what;
        EXPECT_EQ(p->confirm->icon, c.icon) << c.what;
    }
}

// These plans open a dialog instead of sending at once. The body stays empty because it depends on
// what the user types, and the dialog itself takes the place of a question.
TEST(AdminCommandPlan, DialogCommands) {
    struct DialogCase {
        RowCommand command;
        const ListRow* row;
        RecordDialog dialog;
        bool edit;
        const char* path;
    };
    // The commands for a new record need nothing from a row, so a default one is enough.
    const ListRow header;
    const DialogCase cases[] = {
        {C::NewStudent, &header, RecordDialog::Student, false, "/admin/roster/add"},
        {C::NewCanteen, &header, RecordDialog::Canteen, false, "/admin/canteen/add"},
        {C::NewCompute, &header, RecordDialog::Compute, false, "/admin/compute/add"},
        {C::EditStudent, &kStudent, RecordDialog::Student, true, "/admin/roster/update"},
        {C::EditCanteen, &kCanteen, RecordDialog::Canteen, true, "/admin/canteen/update"},
        {C::EditCompute, &kCompute, RecordDialog::Compute, true, "/admin/compute/update"},
    };
    for (const DialogCase& c : cases) {
        std::optional<AdminCommandPlan> p = adminCommandPlan(c.command, *c.row);
        ASSERT_TRUE(p) << c.path;
        EXPECT_EQ(p->dialog, c.dialog) << c.path;
        EXPECT_EQ(p->editMode, c.edit) << c.path;
        EXPECT_EQ(p->path, c.path);
        EXPECT_FALSE(p->confirm) << c.path;
        EXPECT_EQ(p->body, "") << c.path;
        EXPECT_EQ(p->doneMessage, MsgRosterDone::id) << c.path;
    }
    // Editing starts from the row's values: a student's sid comes from the key and the other
    // fields from the tag.
    EXPECT_EQ(adminCommandPlan(C::EditStudent, kStudent)->student,
              (StudentRecord{"2024001", "张伟", "信息学院", "软件工程", "软工2401", "RG01", "男"}));
    EXPECT_EQ(adminCommandPlan(C::EditCanteen, kCanteen)->canteen,
              (CanteenRecord{"21", "3", "二食堂 麻辣烫", "pw12"}));
    EXPECT_EQ(adminCommandPlan(C::EditCompute, kCompute)->compute,
              (ComputeRecord{"gpu-01", "机房 4090", "10.0.0.8", "1234"}));
    // A new record starts with all fields empty.
    EXPECT_EQ(adminCommandPlan(C::NewStudent, header)->student, StudentRecord{});
}

// An empty result tells the caller that the command is not handled by a plan. The device row is
// valid for other commands, so here it is the command that decides.
TEST(AdminCommandPlan, OtherCommandsAreNotRecordCommands) {
    for (RowCommand c : {C::None, C::ShowMenu, C::OpenDeviceDesktop, C::CheckUpdate, C::PlayReplay,
                         C::DeleteReplay, C::EditCourse, C::OpenPrivateChat})
        EXPECT_FALSE(adminCommandPlan(c, kDevice)) << static_cast<int>(c);
}

TEST(AdminCommandPlan, ANameWithADoubleQuoteIsDeletedBySidAlone) {
    // Parsing turns \" into a plain quote, so the key is 20"24. The body has to escape it again,
    // while the question shows it as it is.
    ListRow r = adminStudentRow(R"({"sid":"20\"24","name":"张\"伟","major":"m","className":"k",)"
                                R"("sex":"男","banned":false})");
    std::optional<AdminCommandPlan> p = adminCommandPlan(C::DeleteStudent, r);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->body, R"({"sid":"20\"24"})");
    EXPECT_EQ(p->confirm->text, "确认删除成员 张\"伟（20\"24）？删除后不可恢复。");
}

// From the server's answer through the row menu to the request.
TEST(AdminCommandPlan, FromTheAnswerThroughTheMenu) {
    const char* answer =
        R"({"ok":true,"students":[{"sid":"2024006","name":"赵磊","college":"信息学院",)"
        R"("major":"网络工程","className":"网工2401","classCode":"","sex":"男","online":false,)"
        R"("banned":true}],"canteen":[],"compute":[{"id":"hb-7","name":"实验室主机","label":"",)"
        R"("host":"lab-pc","port":"","online":true,"disabled":true,"archived":false,)"
        R"("priority":0,"kind":"llama"}],"devices":[{"deviceId":"dev-a1","name":"教室电脑",)"
        R"("authed":true,"banned":false}]})";
    std::vector<ListRow> admin = adminSectionResult("roster", {answer}).rows;
    // Rows follow the sections: with no canteens in the answer, row 0 is the student, row 1 the
    // machine and row 2 the device.
    ASSERT_EQ(admin.size(), 3u);
    const std::vector<ListRow> none;
    RowLists lists{none, none, admin};

    // Presses the right button on a row and picks a menu item by id. The same id means different
    // commands on different rows: 303 unbans the banned student but bans the device, so the id
    // must be looked up in the menu of that very row.
    auto choose = [&](int row, int item) {
        RowAction a = rowAction("roster", true, row, RowPress::Right, lists);
        return adminCommandPlan(menuCommand(a.menu, item), a.row);
    };
    // A banned student: 303 unbans without a question.
    std::optional<AdminCommandPlan> unban = choose(0, 303);
    ASSERT_TRUE(unban);
    EXPECT_EQ(unban->path, "/admin/unban");
    EXPECT_FALSE(unban->confirm);
    // A student's delete question shows both the banned mark and the sid.
    EXPECT_EQ(choose(0, 302)->confirm->text,
              "确认删除成员 赵磊（已封禁）（2024006）？删除后不可恢复。");
    // A disabled machine without a record: 301 enables it.
    EXPECT_EQ(choose(1, 301)->body, R"({"id":"hb-7","disabled":false})");
    // Banning a device sends its name, kicking it its id.
    EXPECT_EQ(choose(2, 303)->body, R"({"category":"device","name":"教室电脑"})");
    EXPECT_EQ(choose(2, 302)->body, R"({"deviceId":"dev-a1"})");
    EXPECT_FALSE(choose(2, 302)->confirm);
    // A left press on the student edits it.
    RowAction left = rowAction("roster", true, 0, RowPress::Left, lists);
    std::optional<AdminCommandPlan> edit = adminCommandPlan(left.command, left.row);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->dialog, RecordDialog::Student);
    EXPECT_EQ(edit->student.sid, "2024006");
    // The answer's empty class code reaches the dialog as an empty text.
    EXPECT_EQ(edit->student.classCode, "");
}

TEST(AdminCommandPlan, OnlineRowsBanOrUnbanBySid) {
    const char* answer =
        R"({"list":[{"sid":"2024002","name":"李娜"},{"sid":"2024006","name":"赵磊"}],)"
        R"("banned":[{"sid":"2024006"}]})";
    std::vector<ListRow> admin = adminSectionResult("online", {answer}).rows;
    const std::vector<ListRow> none;
    RowLists lists{none, none, admin};
    // Both rows use item 301. The answer's banned list holds only the second sid, so the first
    // row's menu bans, with a question, and the second's unbans without one.
    for (int i : {0, 1}) {
        RowAction a = rowAction("online", true, i, RowPress::Right, lists);
        std::optional<AdminCommandPlan> p = adminCommandPlan(menuCommand(a.menu, 301), a.row);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->doneMessage, MsgOnlineDone::id);
        EXPECT_EQ(p->path, i == 0 ? "/admin/ban" : "/admin/unban");
        EXPECT_EQ(p->confirm.has_value(), i == 0);
    }
}

TEST(AdminBodies, Helpers) {
    EXPECT_EQ(sidBody("a\"b\\c"), R"({"sid":"a\"b\\c"})");
    EXPECT_EQ(categoryBanBody("canteen", "21"), R"({"category":"canteen","sid":"21"})");
    // An empty name is still written as a field rather than left out.
    EXPECT_EQ(deviceBanBody(""), R"({"category":"device","name":""})");
    // The state is a JSON boolean without quotes.
    EXPECT_EQ(nodeStateBody("x", true), R"({"id":"x","disabled":true})");
    // The input has a real line break; the expected raw string has a backslash and an n, as JSON
    // requires.
    EXPECT_EQ(deviceKickBody("d\n1"), R"({"deviceId":"d\n1"})");
}

} // namespace
