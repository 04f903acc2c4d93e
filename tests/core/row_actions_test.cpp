/*
 * Passes a view name, login kind, row index and mouse button to rowAction and compares the
 * command, row and menu that come back. The view, and for replays the login kind, decides which of
 * the three lists the index refers to. Tags hold fields separated by line feeds; for roster rows
 * the first field picks the kind and later ones switch menu entries, for example between ban and
 * unban. When the action is a menu, menuCommand turns the chosen id into the command to run.
 */
#include "ui/row_actions.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

using C = RowCommand;

// The third field stays empty because no check here reads it.
ListRow row(std::string key, std::wstring line1, std::string tag) {
    return ListRow{std::move(key), std::move(line1), L"", std::move(tag)};
}

// Items as (id, text, command); separators as {0, L"", None}.
struct Item {
    int id;
    const wchar_t* text;
    RowCommand command;
};

// A failed ASSERT leaves only this function, and the calling test goes on. The size is checked
// first because the loop indexes a.menu by the expected items; the last argument tells in a
// failure which menu was meant.
void expectMenu(const RowAction& a, const std::vector<Item>& want, const char* what) {
    ASSERT_EQ(a.command, C::ShowMenu) << what;
    ASSERT_EQ(a.menu.size(), want.size()) << what;
    std::size_t i = 0;
    for (const Item& w : want) {
        EXPECT_EQ(a.menu[i].id, w.id) << what << " item " << i;
        EXPECT_EQ(a.menu[i].text, w.text) << what << " item " << i;
        EXPECT_EQ(a.menu[i].command, w.command) << what << " item " << i;
        // Id 0 is kept for separators, and menuCommand answers None for it, so no real item may
        // use it.
        EXPECT_EQ(a.menu[i].separator(), w.id == 0) << what << " item " << i;
        ++i;
    }
}

struct Lists {
    std::vector<ListRow> contacts, user, admin;
    // The lists share one type and are filled in by position; swapping two of them would still
    // compile.
    RowLists view() const { return {contacts, user, admin}; }
};

TEST(RowActions, HeaderButtonByView) {
    Lists l;
    // Index -1 stands for the header button. The lists are empty here, so its command cannot
    // depend on a row.
    const std::pair<const char*, RowCommand> cases[] = {
        {"tt", C::NewCourse},       {"rooms", C::NewRoom},     {"contacts", C::ComingLater},
        {"ext", C::ComingLater},    {"live", C::ComingLater},  {"servers", C::ComingLater},
        {"online", C::ComingLater}, {"group", C::ComingLater}, {"", C::ComingLater},
    };
    for (const auto& [view, command] : cases) {
        RowAction a = rowAction(view, false, -1, RowPress::Left, l.view());
        EXPECT_EQ(a.command, command) << view;
        EXPECT_EQ(a.rowIndex, -1) << view;
    }
    expectMenu(rowAction("roster", true, -1, RowPress::Left, l.view()),
               {{301, L"新建学生", C::NewStudent},
                {302, L"建档食堂窗口", C::NewCanteen},
                {303, L"新建算力机账号", C::NewCompute}},
               "roster header");
}

TEST(RowActions, IndexesOutsideTheListAreIgnored) {
    Lists l;
    l.contacts = {row("li", L"li", "")};
    l.user = {row("r1", L"room", ""), row("r2", L"room2", "")};
    struct Case {
        const char* view;
        int index;
    };
    // Index -1 is absent because it means the header; other negative values must not be taken for
    // it. Index 2 is the first one past the two user rows, and "online" and "roster" already fail
    // at 0 because the admin list is empty.
    const Case cases[] = {
        {"contacts", 1}, {"contacts", -2}, {"rooms", 2},  {"rooms", -5},  {"tt", 2},
        {"live", 2},     {"online", 0},    {"roster", 0}, {"servers", 0}, {"ext", 0},
        {"group", 0},    {"p2p", 0},       {"room", 0},   {"devrdp", 0},  {"contacts", 1000},
    };
    for (const Case& c : cases)
        for (RowPress press : {RowPress::Left, RowPress::Right}) {
            RowAction a = rowAction(c.view, false, c.index, press, l.view());
            EXPECT_EQ(a.command, C::None) << c.view << " " << c.index;
            EXPECT_TRUE(a.menu.empty());
        }
}

TEST(RowActions, ContactsOpenThePrivateChatOnEitherPress) {
    Lists l;
    l.contacts = {row("li", L"li", ""), row("wang", L"wang", "")};
    l.user = {row("r1", L"x", "")};
    for (RowPress press : {RowPress::Left, RowPress::Right}) {
        // Index 1 shows that the contacts are used: the user list has a single row, so the same
        // index would find nothing there.
        RowAction a = rowAction("contacts", false, 1, press, l.view());
        EXPECT_EQ(a.command, C::OpenPrivateChat);
        EXPECT_EQ(a.rowIndex, 1);
        EXPECT_EQ(a.row.key, "wang");
    }
}

TEST(RowActions, Rooms) {
    Lists l;
    l.user = {row("r7", L"周末学习", "")};
    RowAction open = rowAction("rooms", false, 0, RowPress::Left, l.view());
    EXPECT_EQ(open.command, C::OpenRoomChat);
    EXPECT_EQ(open.row.key, "r7");
    EXPECT_EQ(open.row.line1, L"周末学习");
    RowAction menu = rowAction("rooms", false, 0, RowPress::Right, l.view());
    expectMenu(menu, {{301, L"邀请成员", C::InviteMembers}}, "room");
    // The action carries the row along with the menu, so the command chosen later still knows its
    // room.
    EXPECT_EQ(menu.row.key, "r7");
}

TEST(RowActions, TimetableMenuFollowsTheMuteFlag) {
    Lists l;
    // The mute flag is field 6, counted from zero. The empty fields of the second tag count as
    // well: six line feeds come before its "1".
    l.user = {row("c1", L"数据结构", "3\n第1-2节\n08:00\n09:35\nA101\n王\n0"),
              row("c2", L"体育", "5\n\n\n\n\n\n1"), row("c3", L"x", "1\n2")};
    EXPECT_EQ(rowAction("tt", false, 0, RowPress::Left, l.view()).command, C::EditCourse);
    // Ids do not follow the order on screen: 306 stands before 305, and the separator takes a
    // place without a number of its own. A choice therefore has to be looked up by id, not worked
    // out from its position.
    expectMenu(rowAction("tt", false, 0, RowPress::Right, l.view()),
               {{301, L"编辑", C::EditCourse},
                {302, L"静音", C::MuteCourse},
                {303, L"删除", C::DeleteCourse},
                {0, L"", C::None},
                {304, L"上传课表图", C::UploadTimetablePicture},
                {306, L"截屏识课", C::CaptureTimetable},
                {305, L"清空全部", C::ClearTimetable}},
               "not muted");
    RowAction muted = rowAction("tt", false, 1, RowPress::Right, l.view());
    // Seven entries include the separator; the size must hold before menu[1] is read.
    ASSERT_EQ(muted.menu.size(), 7u);
    EXPECT_EQ(muted.menu[1].text, L"取消静音");
    EXPECT_EQ(muted.menu[1].command, C::UnmuteCourse);
    // A short tag has no mute flag.
    EXPECT_EQ(rowAction("tt", false, 2, RowPress::Right, l.view()).menu[1].text, L"静音");
}

TEST(RowActions, ReplaysUseTheListOfTheLoginKind) {
    Lists l;
    // One user row against two admin rows: index 1 gives nothing for a user login and "a2" for an
    // admin.
    l.user = {row("u1", L"user replay", "a.mp4\nvideo/mp4\nme")};
    l.admin = {row("a1", L"admin replay", ""), row("a2", L"admin replay 2", "")};
    RowAction play = rowAction("live", false, 0, RowPress::Left, l.view());
    EXPECT_EQ(play.command, C::PlayReplay);
    EXPECT_EQ(play.row.key, "u1");
    EXPECT_EQ(rowAction("live", false, 1, RowPress::Left, l.view()).command, C::None);
    RowAction del = rowAction("live", true, 1, RowPress::Right, l.view());
    // A right press leads to deletion directly, with no menu in between.
    EXPECT_EQ(del.command, C::DeleteReplay);
    EXPECT_EQ(del.row.key, "a2");
}

TEST(RowActions, OnlineAccountsOfferBanOrUnban) {
    Lists l;
    // The tag is tested for how it starts: "ban10" counts as banned, while "xban1" does not,
    // although it contains "ban1".
    l.admin = {row("1", L"a", "ban1"), row("2", L"b", "ban0"), row("3", L"c", ""),
               row("4", L"d", "ban10"), row("5", L"e", "xban1")};
    const std::pair<int, Item> cases[] = {
        {0, {301, L"解除封禁", C::UnbanAccount}}, {1, {301, L"封禁", C::BanAccount}},
        {2, {301, L"封禁", C::BanAccount}},       {3, {301, L"解除封禁", C::UnbanAccount}},
        {4, {301, L"封禁", C::BanAccount}},
    };
    for (const auto& [index, item] : cases) {
        expectMenu(rowAction("online", true, index, RowPress::Right, l.view()), {item}, "online");
        EXPECT_EQ(rowAction("online", true, index, RowPress::Left, l.view()).command, C::None);
    }
}

TEST(RowActions, RosterRowsByKind) {
    struct Case {
        const char* tag;
        RowCommand left;
        std::vector<Item> menu;
    };
    // The ban flag sits at a different place for each kind, counted from zero: field 7 for stu, 5
    // for cant, 3 for comp and dev. In the cant rows fields 6 and 7 are both 1 or both 0, in the
    // comp rows fields 4 and 5. With zeros there, edit and delete disappear and a left press does
    // nothing. A comp row then uses field 3 to choose between enabling and disabling the node
    // instead of ban and unban.
    const Case cases[] = {
        {"stu\n张三\n学院\n专业\n班\n001\n男\n0",
         C::EditStudent,
         {{301, L"编辑", C::EditStudent},
          {302, L"删除", C::DeleteStudent},
          {303, L"封禁", C::BanStudent},
          {304, L"设为算力机账号", C::PromoteToCompute}}},
        {"stu\n张三\n学院\n专业\n班\n001\n\n1",
         C::EditStudent,
         {{301, L"编辑", C::EditStudent},
          {302, L"删除", C::DeleteStudent},
          {303, L"解除封禁", C::UnbanStudent},
          {304, L"设为算力机账号", C::PromoteToCompute}}},
        {"stu\n张三",
         C::EditStudent, // no banned field: not banned
         {{301, L"编辑", C::EditStudent},
          {302, L"删除", C::DeleteStudent},
          {303, L"封禁", C::BanStudent},
          {304, L"设为算力机账号", C::PromoteToCompute}}},
        {"cant\nc01\n1号窗口\n面食\npw\n0\n1\n1",
         C::EditCanteen,
         {{301, L"编辑建档", C::EditCanteen},
          {302, L"删除建档", C::DeleteCanteen},
          {303, L"封禁", C::BanCanteen}}},
        {"cant\nc01\n1号窗口\n面食\npw\n1\n0\n0", C::None, {{303, L"解除封禁", C::UnbanCanteen}}},
        {"comp\nm1\n5\n1\n1\n1\nhost\n80\n机器",
         C::EditCompute,
         {{301, L"编辑建档", C::EditCompute},
          {302, L"删除建档", C::DeleteCompute},
          {303, L"解除封禁", C::UnbanCompute}}},
        {"comp\nm1\n5\n0\n1\n1\nhost\n80\n机器",
         C::EditCompute,
         {{301, L"编辑建档", C::EditCompute},
          {302, L"删除建档", C::DeleteCompute},
          {303, L"封禁", C::BanCompute}}},
        {"comp\nm1\n5\n1\n0\n0\nhost\n80\n机器", C::None, {{301, L"启用节点", C::EnableNode}}},
        {"comp\nm1\n5\n0\n0\n0\nhost\n80\n机器", C::None, {{301, L"停用节点", C::DisableNode}}},
        {"dev\nd-1\n教室电脑\n0",
         C::OpenDeviceDesktop,
         {{301, L"远程桌面", C::OpenDeviceDesktop},
          {302, L"踢下线", C::KickDevice},
          {303, L"封禁设备", C::BanDevice}}},
        {"dev\nd-1\n教室电脑\n1",
         C::OpenDeviceDesktop,
         {{301, L"远程桌面", C::OpenDeviceDesktop},
          {302, L"踢下线", C::KickDevice},
          {303, L"解除封禁", C::UnbanDevice}}},
    };
    for (const Case& c : cases) {
        Lists l;
        // Key and title are the same for each case, so the differences in command and menu come
        // from the tag alone.
        l.admin = {row("k", L"【设备】教室电脑", c.tag)};
        EXPECT_EQ(rowAction("roster", true, 0, RowPress::Left, l.view()).command, c.left) << c.tag;
        expectMenu(rowAction("roster", true, 0, RowPress::Right, l.view()), c.menu, c.tag);
    }
    // Unknown kinds (compared exactly) do nothing.
    for (const char* tag : {"", "STU\nx", "prov\nx", "student\nx"}) {
        Lists l;
        l.admin = {row("k", L"x", tag)};
        EXPECT_EQ(rowAction("roster", true, 0, RowPress::Left, l.view()).command, C::None) << tag;
        EXPECT_EQ(rowAction("roster", true, 0, RowPress::Right, l.view()).command, C::None) << tag;
    }
}

TEST(RowActions, RosterDeviceOpensWithTheIdFromItsTag) {
    Lists l;
    // The key differs from the id in the tag, so taking the key for the device id would fail here.
    // The label is the row's first line with its prefix, not the bare name in the tag.
    l.admin = {row("sid-not-device", L"【设备】教室电脑", "dev\nd-42\n教室电脑\n0")};
    for (RowPress press : {RowPress::Left, RowPress::Right}) {
        RowAction a = rowAction("roster", true, 0, press, l.view());
        EXPECT_EQ(a.deviceId, "d-42");
        EXPECT_EQ(a.deviceLabel, L"【设备】教室电脑");
    }
}

TEST(RowActions, ServersProvidersAndDevices) {
    Lists l;
    l.admin = {row("p1", L"【算力】A", "prov\np1"), row("d1", L"机房", "dev\nd1"),
               row("d2", L"没有换行", "prov")};
    // A provider row has no desktop to open, so a left press does nothing and its menu lacks the
    // second entry.
    EXPECT_EQ(rowAction("servers", true, 0, RowPress::Left, l.view()).command, C::None);
    expectMenu(rowAction("servers", true, 0, RowPress::Right, l.view()),
               {{301, L"检查更新", C::CheckUpdate}}, "provider");

    RowAction open = rowAction("servers", true, 1, RowPress::Left, l.view());
    EXPECT_EQ(open.command, C::OpenDeviceDesktop);
    EXPECT_EQ(open.deviceId, "d1");
    EXPECT_EQ(open.deviceLabel, L"机房");
    RowAction menu = rowAction("servers", true, 1, RowPress::Right, l.view());
    expectMenu(menu, {{301, L"检查更新", C::CheckUpdate}, {302, L"远程桌面", C::OpenDeviceDesktop}},
               "device");
    // The device id is already set on the menu action, so choosing 302 needs no second look at the
    // tag.
    EXPECT_EQ(menu.deviceId, "d1");

    // "prov" without its line feed is a device row.
    EXPECT_EQ(rowAction("servers", true, 2, RowPress::Left, l.view()).command,
              C::OpenDeviceDesktop);
}

TEST(RowActions, MenuChoice) {
    Lists l;
    l.user = {row("c1", L"x", "1\n\n\n\n\n\n1")};
    RowAction a = rowAction("tt", false, 0, RowPress::Right, l.view());
    // This course is muted, so 302 means unmute; for one that is not muted the same id means mute.
    // The id has to be looked up in the menu that was shown.
    EXPECT_EQ(menuCommand(a.menu, 302), C::UnmuteCourse);
    EXPECT_EQ(menuCommand(a.menu, 306), C::CaptureTimetable);
    EXPECT_EQ(menuCommand(a.menu, 305), C::ClearTimetable);
    EXPECT_EQ(menuCommand(a.menu, 0), C::None); // dismissed
    EXPECT_EQ(menuCommand(a.menu, 999), C::None);
    // Without a menu even an id in common use gives no command.
    EXPECT_EQ(menuCommand({}, 301), C::None);
}

TEST(RowTag, FieldsCountFromZero) {
    // Line feeds separate fields, so an empty one between two of them still counts, and "a\nb\n"
    // has an empty field 2. A field past the end is also empty, which a caller cannot tell from
    // one present but blank; an empty tag gives an empty field 0.
    const std::tuple<const char*, std::size_t, const char*> cases[] = {
        {"stu\nname\ncollege", 0, "stu"},
        {"stu\nname\ncollege", 2, "college"},
        {"stu\nname\ncollege", 3, ""},
        {"a\n\nc", 1, ""},
        {"a\nb\n", 2, ""},
        {"", 0, ""},
        {"only", 0, "only"},
        {"only", 1, ""},
    };
    for (const auto& [tag, n, want] : cases)
        EXPECT_EQ(tagField(tag, n), want) << tag << " #" << n;
}

} // namespace
