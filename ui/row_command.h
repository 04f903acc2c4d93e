// The commands a press on a row of the list panel can carry out, and the
// items of a row's menu. The sections' tables (ui/row_actions.h) and
// the features that carry the commands out share this vocabulary.
#pragma once

#include <string>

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

} // namespace zel
