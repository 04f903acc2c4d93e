// The account dialog (class ZelAccDlg) in its three modes: the signed-in
// user's devices, the user's own password, and (administrators) every
// account with a password reset. Modal: the owner is disabled while it is
// open; the password dialog opens over the devices dialog in turn.
#pragma once

#include <windows.h>

#include <string>

#include "ui/login/account_rules.h"

namespace zel {

// Shows the dialog (title, outer size in 96-DPI units) over `owner` and
// returns once it is closed. A quit message ends it and is posted again for
// the caller's loop.
void showAccountDialog(HWND owner, AccMode mode, const std::wstring& title, int width, int height);
// The same with the mode's own title and size.
void showAccountDialog(HWND owner, AccMode mode);

} // namespace zel
