// The login window: the saved logins, or the form for a new login.
#pragma once

namespace zel {

// Control ids of the login window.
enum LoginControl : int {
    kLoginAccountEdit = 1001,
    kLoginSecretEdit = 1002,
    kLoginSubmitButton = 1003,
    kLoginStatus = 1004,
    kLoginAdminCheck = 1005,
    kLoginSavedList = 1006,
    kLoginEnterButton = 1007,
    kLoginOtherButton = 1008,
    kLoginBackButton = 1009,
};

// Shows the window and runs its message loop. True after a successful login
// or after entering a saved login (the Session is then set); false when the
// window was closed.
bool runLoginWindow();

} // namespace zel
