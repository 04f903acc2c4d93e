// The columns the administrator lists export and the cells each kind of
// record fills: the record's own fields in the column order, never its
// display lines, never a canteen window's password.
#include "core/format.h"
#include "core/text.h"
#include "ui/admin/admin_rows.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

using Cells = std::vector<std::string>;

TEST(AdminExportColumns, TheHeaderOfEachList) {
    EXPECT_EQ(adminExportColumns("roster"),
              (Cells{"类型", "编号", "名称", "学院", "专业", "班级", "班级代码", "性别", "窗口号",
                     "主机", "端口", "优先级", "节点类型", "在线", "状态", "建档", "授权"}));
    EXPECT_EQ(adminExportColumns("servers"), (Cells{"类型", "编号", "名称", "主机", "端口", "在线",
                                                    "在途", "负载", "模型", "授权", "上线时间"}));
    EXPECT_EQ(adminExportColumns("online"),
              (Cells{"账号", "姓名", "专业", "客户端", "系统", "被控", "上线时间", "状态"}));
    for (const char* other : {"live", "", "contacts", "Roster"})
        EXPECT_TRUE(adminExportColumns(other).empty()) << other;
}

TEST(AdminExportColumns, EveryKindOfRecordFillsItsOwnCells) {
    const std::string at = toUtf8(formatTimestampMs("1767000000000"));
    struct Case {
        const char* section;
        ListRow (*build)(std::string_view);
        const char* item;
        Cells cells;
    };
    const Case cases[] = {
        {"roster",
         adminStudentRow,
         R"({"sid":"2024001","name":"张伟","college":"信息工程学院","major":"计算机科学与技术",)"
         R"("className":"计科2401","classCode":"JK2401","sex":"男","online":true,"banned":true})",
         {"学生", "2024001", "张伟", "信息工程学院", "计算机科学与技术", "计科2401", "JK2401", "男",
          "", "", "", "", "", "在线", "已封禁", "", ""}},
        {"roster",
         adminCanteenRow,
         R"({"sid":"21","window":"3","label":"二食堂 麻辣烫","password":"mlt2024",)"
         R"("disabled":false,"online":true,"archived":true})",
         {"食堂窗口", "21", "二食堂 麻辣烫", "", "", "", "", "", "3", "", "", "", "", "在线",
          "正常", "已建档", ""}},
        {"roster",
         adminCanteenRow,
         R"({"sid":"48","window":"","label":"","password":"","disabled":true,"online":false,)"
         R"("archived":false})",
         {"食堂窗口", "48", "", "", "", "", "", "", "", "", "", "", "", "离线", "已封禁", "临时",
          ""}},
        {"roster",
         adminComputeRow,
         R"({"id":"gpu-03","name":"GPU-03","label":"宿舍楼 2080Ti","host":"10.20.5.3",)"
         R"("port":"1234","online":false,"disabled":true,"archived":true,"priority":-1,)"
         R"("kind":"llama"})",
         {"算力机", "gpu-03", "宿舍楼 2080Ti", "", "", "", "", "", "", "10.20.5.3", "1234", "-1",
          "llama", "离线", "已停用", "已建档", ""}},
        {"roster",
         adminComputeRow,
         R"({"id":"hb-lab7","name":"实验室7号机","label":"","host":"lab7","port":"",)"
         R"("online":true,"disabled":false,"archived":false,"priority":0,"kind":"agent"})",
         {"算力机", "hb-lab7", "实验室7号机", "", "", "", "", "", "", "lab7", "", "0", "agent",
          "在线", "正常", "临时", ""}},
        {"roster",
         adminDeviceRow,
         R"({"deviceId":"dev-x9","name":"来路不明的设备","authed":false,"banned":true})",
         {"设备", "dev-x9", "来路不明的设备", "", "", "", "", "", "", "", "", "", "", "", "已封禁",
          "", "未授权"}},
        {"servers",
         adminProviderRow,
         R"({"id":"gpu-01","name":"GPU-01","healthy":true,"host":"10.20.1.8","port":"1234",)"
         R"("busy":"1","load":"0.42","models":["qwen3-4b-instruct","bge-m3"]})",
         {"算力节点", "gpu-01", "GPU-01", "10.20.1.8", "1234", "在线", "1", "0.42",
          "qwen3-4b-instruct, bge-m3", "", ""}},
        {"servers",
         adminServerDeviceRow,
         R"({"deviceId":"dev-lib-01","name":"图书馆检索机","agentOnline":true,"authed":true,)"
         R"("onlineAt":"1767000000000"})",
         {"设备", "dev-lib-01", "图书馆检索机", "", "", "在线", "", "", "", "已授权", at}},
    };
    for (const Case& c : cases) {
        const ListRow row = c.build(c.item);
        EXPECT_EQ(row.cells, c.cells) << c.item;
        EXPECT_EQ(row.cells.size(), adminExportColumns(c.section).size()) << c.item;
    }
    // The password a canteen row carries for its edit dialog is not exported.
    for (const std::string& cell : adminCanteenRow(cases[1].item).cells)
        EXPECT_EQ(cell.find("mlt2024"), std::string::npos);
}

TEST(AdminExportColumns, OnlineAccountsAndWhatTheListsCarry) {
    const std::string answer =
        R"({"ok":true,"list":[{"sid":"2024002","name":"李娜","major":"软件工程",)"
        R"("agentOnline":false,"onlineAt":"1767000000000","os":["android","windows"],)"
        R"("clients":["app","web"]},{"sid":"2024006","name":"赵磊","major":"网络工程",)"
        R"("agentOnline":true,"onlineAt":"","os":["harmonyos"],"clients":["miniapp"]}],)"
        R"("banned":[{"sid":"2024006"}]})";
    const std::vector<ListRow> rows = adminOnlineRows(answer);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells,
              (Cells{"2024002", "李娜", "软件工程", "手机 App、网页", "Android、Windows", "离线",
                     toUtf8(formatTimestampMs("1767000000000")), "正常"}));
    EXPECT_EQ(rows[1].cells,
              (Cells{"2024006", "赵磊", "网络工程", "其他", "其他", "在线", "", "已封禁"}));
    // Every row of an exported list has one cell per column; the replays none.
    const std::string roster = R"({"students":[{"sid":"1","name":"a"}],"canteen":[{"sid":"12"}],)"
                               R"("compute":[{"id":"c"}],"devices":[{"deviceId":"d"}]})";
    for (const ListRow& r : adminSectionResult("roster", {roster}).rows)
        EXPECT_EQ(r.cells.size(), adminExportColumns("roster").size()) << r.key;
    const std::string live = R"({"list":[{"id":"lv1","name":"x","file":"f.mp4"}]})";
    EXPECT_TRUE(adminSectionResult("live", {live}).rows.at(0).cells.empty());
}

} // namespace
