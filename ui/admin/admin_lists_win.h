// The administrator's lists: each section's requests made on a worker with
// the administrator token, and its rows posted to the main window as
// MsgListLoaded with the section id "admin:" + id.
#pragma once

#include <windows.h>

#include <string>

namespace zel {

void loadAdminSection(HWND frame, const std::string& sectionId);

} // namespace zel
