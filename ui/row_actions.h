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
#include "ui/row_command.h"
#include "ui/row_tags.h"

namespace zel {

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

} // namespace zel
