// What a press in the list panel means, by what the content area shows.
//
// rowAction turns (current view, row index or the header button, left or
// right press, the frame's row lists) into one command, or into a popup menu
// whose items each carry their command. The window shows the menu, runs the
// chosen item's command, and does nothing when the menu is dismissed.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "ui/list_row.h"

namespace zel {

enum class RowCommand {
    None,
    ShowMenu,    // open `menu` at the cursor
    ComingLater, // message box "该功能将在后续版本接入", caption "泽澜墙"
    // contacts and rooms
    OpenPrivateChat, // with row.key
    OpenRoomChat,    // with row.key, titled row.line1
    NewRoom,
    InviteMembers, // into the room row.key
    // timetable
    NewCourse,
    EditCourse,
    MuteCourse,
    UnmuteCourse,
    DeleteCourse,
    UploadTimetablePicture,
    CaptureTimetable,
    ClearTimetable,
    // replays
    PlayReplay,
    DeleteReplay,
    // administration: new records from the roster's header button
    NewStudent,
    NewCanteen,
    NewCompute,
    // administration: roster rows
    EditStudent,
    DeleteStudent,
    BanStudent,
    UnbanStudent,
    PromoteToCompute,
    EditCanteen,
    DeleteCanteen,
    BanCanteen,
    UnbanCanteen,
    EditCompute,
    DeleteCompute,
    BanCompute,
    UnbanCompute,
    EnableNode,
    DisableNode,
    OpenDeviceDesktop, // deviceId, titled deviceLabel
    KickDevice,
    BanDevice,
    UnbanDevice,
    // administration: online accounts
    BanAccount,
    UnbanAccount,
    // administration: servers
    CheckUpdate,
};

enum class RowPress { Left = 0, Right = 1 };

struct RowMenuItem {
    int id = 0;        // command number; 0 for a separator
    std::wstring text; // empty for a separator
    RowCommand command = RowCommand::None;
    bool separator() const { return id == 0; }
};

struct RowAction {
    RowCommand command = RowCommand::None;
    std::vector<RowMenuItem> menu; // ShowMenu
    int rowIndex = -1;             // the row acted on, -1 for the header button
    ListRow row;                   // copy of that row
    std::string deviceId;          // OpenDeviceDesktop (also offered by menus)
    std::wstring deviceLabel;
};

// The frame's lists, as last loaded.
struct RowLists {
    const std::vector<ListRow>& contactRows;
    const std::vector<ListRow>& userRows;
    const std::vector<ListRow>& adminRows;
};

// rowIndex -1 is the header button; any other negative index, and an index
// not below the length of the list the view uses, gives None.
RowAction rowAction(std::string_view currentId, bool adminLogin, int rowIndex, RowPress press,
                    const RowLists& lists);

// The command of the menu item with `chosenId`, None when the menu was
// dismissed (0) or offered no such item.
RowCommand menuCommand(const std::vector<RowMenuItem>& menu, int chosenId);

// A row's tag: line-feed separated fields. Inside a field a backslash is
// written "\\" and a line feed "\n", so a text holding either (a name pasted
// with a line break, say) reads back as the same field and never shifts the
// fields after it.
std::string joinTag(std::initializer_list<std::string_view> fields);

// Field n of a row's tag (0 is the kind), unescaped. The text after the last
// line feed is a field too, even when empty; a missing field reads as "".
std::string tagField(std::string_view tag, std::size_t n);

} // namespace zel
