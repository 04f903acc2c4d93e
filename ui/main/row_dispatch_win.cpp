#include "ui/main/row_dispatch_win.h"

#include "ui/access_rules.h"
#include "ui/admin/admin_dispatch_win.h"
#include "ui/lists/list_panel_win.h"
#include "ui/lists/lists_and_chats_win.h"
#include "ui/main/shell_win.h"
#include "ui/rdp/device_desktop_win.h"
#include "ui/replays/replay_win.h"
#include "ui/rooms/rooms_and_match_win.h"
#include "ui/row_actions.h"
#include "ui/schedule/timetable_commands_win.h"
#include "ui/update/update_commands_win.h"

#include <optional>

namespace zel {

namespace {

// Lets UniqueMenu destroy the menu on each way out of chooseFromMenu.
struct MenuDeleter {
    void operator()(HMENU menu) const {
        if (menu) DestroyMenu(menu);
    }
};
using UniqueMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter>;

// A menu at the cursor, or at `anchor` when it was opened from the keyboard:
// then its commands show their access keys too.
RowCommand chooseFromMenu(HWND frame, const std::vector<RowMenuItem>& items,
                          const std::optional<POINT>& anchor) {
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return RowCommand::None;
    for (const RowMenuItem& item : items) {
        if (item.separator())
            AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuW(menu.get(), MF_STRING, static_cast<UINT_PTR>(item.id),
                        anchor ? labelWithAccessKey(item.text).c_str() : item.text.c_str());
    }
    POINT pt;
    if (anchor)
        pt = *anchor;
    else
        GetCursorPos(&pt);
    // Without the foreground, the menu would stay open when the user clicks in another program's
    // window.
    SetForegroundWindow(frame);
    // TPM_RETURNCMD makes the call return the chosen id instead of posting WM_COMMAND. A dismissed
    // menu returns 0, which menuCommand turns into None.
    const int chosen = TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                      pt.x, pt.y, 0, frame, nullptr);
    return menuCommand(items, chosen);
}

// `anchor`: where a menu the command opens goes when the keyboard asked for it.
void runRowCommand(FrameState& f, const RowAction& a, RowCommand command,
                   const std::optional<POINT>& anchor) {
    switch (command) {
    case RowCommand::OpenPrivateChat:
        openPrivateChat(f.frame, a.row.key);
        break;
    case RowCommand::OpenRoomChat:
        openRoomChat(f, a.row.key, a.row.line1);
        break;
    case RowCommand::NewRoom:
        fetchCandidates(f, false, "");
        break;
    case RowCommand::InviteMembers:
        fetchCandidates(f, true, a.row.key);
        break;
    case RowCommand::NewCourse:
        editCourse(f, Course{}, false);
        break;
    case RowCommand::EditCourse:
        editCourse(f, courseFromRow(a.row), true);
        break;
    case RowCommand::MuteCourse:
    case RowCommand::UnmuteCourse:
        toggleCourseMute(f, a.row, command == RowCommand::UnmuteCourse);
        break;
    case RowCommand::DeleteCourse:
        deleteCourse(f, a.row);
        break;
    case RowCommand::UploadTimetablePicture:
        uploadTimetablePictures(f);
        break;
    case RowCommand::CaptureTimetable:
        captureTimetable(f);
        break;
    case RowCommand::ClearTimetable:
        clearTimetable(f);
        break;
    case RowCommand::PlayReplay:
        playReplay(f.frame, a.row, f.administrator);
        break;
    case RowCommand::DeleteReplay:
        deleteReplay(f.frame, a.row, f.administrator, anchor ? &*anchor : nullptr);
        break;
    case RowCommand::ComingLater: {
        FrameState* live = &f;
        frameMessageBox(live, L"该功能将在后续版本接入", L"泽澜墙", MB_OK);
        break;
    }
    case RowCommand::OpenDeviceDesktop:
        openDeviceDesktop(f, a.deviceId, a.deviceLabel);
        break;
    case RowCommand::CheckUpdate:
        checkForUpdate(f);
        break;
    default:
        runAdminCommand(f, a, command);
        break;
    }
}

} // namespace

void onRowAction(FrameState& f, int row, int press) {
    RowLists lists{f.contactRows, f.userRows, f.adminRows};
    // The keys of the list act as right presses: the menu key opens the same
    // menu (at the row), Delete runs that menu's delete command.
    RowAction a = rowAction(f.currentId, f.administrator, row,
                            press == kListLeftPress ? RowPress::Left : RowPress::Right, lists);
    RowCommand command = a.command;
    // From the keyboard a menu opens at the row, the one a command opens too
    // (a replay's delete).
    std::optional<POINT> anchor;
    POINT at{};
    HWND list = listPanelOf(f);
    if ((press == kListMenuKey || press == kListDeleteKey) && list &&
        listPanelMenuPoint(list, row, at))
        anchor = at;
    if (press == kListDeleteKey) {
        command = deleteKeyCommand(a.command, a.menu);
    } else if (command == RowCommand::ShowMenu) {
        FrameWatch watch(f);
        command = chooseFromMenu(f.frame, a.menu, anchor);
        if (!watch.frame()) return;
    }
    runRowCommand(f, a, command, anchor);
}

} // namespace zel
