/*
 * Turns a press in the list panel into a command or a popup menu, without touching any window. A
 * press enters through rowAction, which answers the header button at once; otherwise it finds the
 * list behind the current view, checks the index and hands the row to the rules of that view.
 * Those rules read flags out of the row's tag by field number, so the numbers must agree with the
 * code that builds the tags. When the result is a menu, the id the user picks goes through
 * menuCommand to obtain its command.
 */
#include "ui/row_actions.h"

namespace zel {

// 0 stands for a dismissed menu and is also the id of separators, so it is answered before the
// search. Ids are compared within the one menu passed in, which is why different menus can reuse
// 301 and up for different commands.
RowCommand menuCommand(const std::vector<RowMenuItem>& menu, int chosenId) {
    if (chosenId == 0) return RowCommand::None;
    for (const RowMenuItem& item : menu)
        if (item.id == chosenId) return item.command;
    return RowCommand::None;
}

namespace {

using Menu = std::vector<RowMenuItem>;

RowAction command(RowCommand c) {
    RowAction a;
    a.command = c;
    return a;
}

RowAction menuAction(Menu items) {
    RowAction a;
    a.command = RowCommand::ShowMenu;
    a.menu = std::move(items);
    return a;
}

// A field missing from the tag reads as empty and so counts as not set; the exact text "1" is
// required for true.
bool flag(const ListRow& row, std::size_t n) {
    return tagField(row.tag, n) == "1";
}

// substr clamps the length, so a text shorter than the prefix compares unequal instead of being
// read past its end.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

RowAction headerAction(std::string_view currentId) {
    if (currentId == "roster")
        return menuAction({{301, L"新建学生", RowCommand::NewStudent},
                           {302, L"建档食堂窗口", RowCommand::NewCanteen},
                           {303, L"新建算力机账号", RowCommand::NewCompute}});
    if (currentId == "tt") return command(RowCommand::NewCourse);
    if (currentId == "rooms") return command(RowCommand::NewRoom);
    return command(RowCommand::ComingLater);
}

RowAction courseAction(const ListRow& row, RowPress press) {
    if (press == RowPress::Left) return command(RowCommand::EditCourse);
    // Field 6 is the mute state, which courseTag writes after day, period, start, end, place and
    // teacher.
    bool muted = flag(row, 6);
    return menuAction({{301, L"编辑", RowCommand::EditCourse},
                       {302, muted ? L"取消静音" : L"静音",
                        muted ? RowCommand::UnmuteCourse : RowCommand::MuteCourse},
                       {303, L"删除", RowCommand::DeleteCourse},
                       {0, L"", RowCommand::None},
                       {304, L"上传课表图", RowCommand::UploadTimetablePicture},
                       {306, L"截屏识课", RowCommand::CaptureTimetable},
                       {305, L"清空全部", RowCommand::ClearTimetable}});
}

// Field 0 of the tag is the kind of row and decides what the later numbers mean: the ban flag is
// field 7 for "stu", 5 for "cant" and 3 for "dev". An unknown kind gives None, which rowAction
// turns into an empty action.
RowAction rosterAction(const ListRow& row, RowPress press) {
    const std::string kind = tagField(row.tag, 0);
    const bool left = press == RowPress::Left;
    if (kind == "stu") {
        if (left) return command(RowCommand::EditStudent);
        bool banned = flag(row, 7);
        return menuAction({{301, L"编辑", RowCommand::EditStudent},
                           {302, L"删除", RowCommand::DeleteStudent},
                           {303, banned ? L"解除封禁" : L"封禁",
                            banned ? RowCommand::UnbanStudent : RowCommand::BanStudent},
                           {304, L"设为算力机账号", RowCommand::PromoteToCompute}});
    }
    if (kind == "cant") {
        bool record = flag(row, 7);
        if (left) return command(record ? RowCommand::EditCanteen : RowCommand::None);
        bool banned = flag(row, 5);
        Menu menu;
        // A row without a record has nothing to edit or delete, so its menu shrinks to the ban
        // item, which keeps id 303 in both forms.
        if (record) {
            menu.push_back({301, L"编辑建档", RowCommand::EditCanteen});
            menu.push_back({302, L"删除建档", RowCommand::DeleteCanteen});
        }
        menu.push_back({303, banned ? L"解除封禁" : L"封禁",
                        banned ? RowCommand::UnbanCanteen : RowCommand::BanCanteen});
        return menuAction(std::move(menu));
    }
    if (kind == "comp") {
        bool record = flag(row, 5);
        if (left) return command(record ? RowCommand::EditCompute : RowCommand::None);
        // Field 3 drives both menus below: when it is "1", a row without a record is offered
        // EnableNode and one with a record UnbanCompute.
        bool disabled = flag(row, 3);
        if (!record)
            return menuAction({{301, disabled ? L"启用节点" : L"停用节点",
                                disabled ? RowCommand::EnableNode : RowCommand::DisableNode}});
        return menuAction({{301, L"编辑建档", RowCommand::EditCompute},
                           {302, L"删除建档", RowCommand::DeleteCompute},
                           {303, disabled ? L"解除封禁" : L"封禁",
                            disabled ? RowCommand::UnbanCompute : RowCommand::BanCompute}});
    }
    if (kind == "dev") {
        RowAction a;
        if (left) {
            a = command(RowCommand::OpenDeviceDesktop);
        } else {
            bool banned = flag(row, 3);
            a = menuAction({{301, L"远程桌面", RowCommand::OpenDeviceDesktop},
                            {302, L"踢下线", RowCommand::KickDevice},
                            {303, banned ? L"解除封禁" : L"封禁设备",
                             banned ? RowCommand::UnbanDevice : RowCommand::BanDevice}});
        }
        a.deviceId = tagField(row.tag, 1);
        a.deviceLabel = row.line1;
        return a;
    }
    return command(RowCommand::None);
}

RowAction serverAction(const ListRow& row, RowPress press) {
    // The line feed is part of the prefix, so a longer first field that merely begins with "prov"
    // does not match.
    const bool provider = startsWith(row.tag, "prov\n");
    RowAction a;
    if (press == RowPress::Left) {
        a = command(provider ? RowCommand::None : RowCommand::OpenDeviceDesktop);
    } else {
        Menu menu{{301, L"检查更新", RowCommand::CheckUpdate}};
        if (!provider) menu.push_back({302, L"远程桌面", RowCommand::OpenDeviceDesktop});
        a = menuAction(std::move(menu));
    }
    if (!provider) {
        a.deviceId = row.key;
        a.deviceLabel = row.line1;
    }
    return a;
}

// Which of the frame's lists a view's rows come from; null when its rows take no action.
const std::vector<ListRow>* listOf(std::string_view currentId, bool adminLogin,
                                   const RowLists& lists) {
    if (currentId == "contacts") return &lists.contactRows;
    if (currentId == "rooms" || currentId == "tt") return &lists.userRows;
    if (currentId == "live") return adminLogin ? &lists.adminRows : &lists.userRows;
    if (currentId == "online" || currentId == "roster" || currentId == "servers")
        return &lists.adminRows;
    return nullptr;
}

} // namespace

RowAction rowAction(std::string_view currentId, bool adminLogin, int rowIndex, RowPress press,
                    const RowLists& lists) {
    if (rowIndex == -1) return headerAction(currentId);
    // -1 was handled above; the other negatives must go before the cast to size_t, which would
    // turn them into huge indexes.
    if (rowIndex < 0) return {};
    const std::vector<ListRow>* list = listOf(currentId, adminLogin, lists);
    if (!list || static_cast<std::size_t>(rowIndex) >= list->size()) return {};
    const ListRow& row = (*list)[static_cast<std::size_t>(rowIndex)];
    const bool left = press == RowPress::Left;

    RowAction a;
    if (currentId == "contacts") {
        a = command(RowCommand::OpenPrivateChat);
    } else if (currentId == "rooms") {
        a = left ? command(RowCommand::OpenRoomChat)
                 : menuAction({{301, L"邀请成员", RowCommand::InviteMembers}});
    } else if (currentId == "tt") {
        a = courseAction(row, press);
    } else if (currentId == "live") {
        // A right press yields DeleteReplay directly, with no menu in between.
        a = command(left ? RowCommand::PlayReplay : RowCommand::DeleteReplay);
    } else if (currentId == "online") {
        if (left) return {};
        bool banned = startsWith(row.tag, "ban1");
        a = menuAction({{301, banned ? L"解除封禁" : L"封禁",
                         banned ? RowCommand::UnbanAccount : RowCommand::BanAccount}});
    } else if (currentId == "roster") {
        a = rosterAction(row, press);
    } else {
        // listOf gave null for unknown views, so the view left here is "servers".
        a = serverAction(row, press);
    }
    if (a.command == RowCommand::None) return {};
    a.rowIndex = rowIndex;
    // RowLists holds references to the frame's lists, so the action takes its own copy and stays
    // usable after a list is reloaded.
    a.row = row;
    return a;
}

} // namespace zel
