// The watchdog's rule: a 401 or 403 answer to any request ends the login.
#pragma once

#include <optional>
#include <string_view>

namespace zel {

// The parameter of MSG_LOGIN_END for the current flags: 1 when banned (the
// ban wins over the expiry), 0 when expired, nothing when neither is set.
std::optional<int> loginEndParameter(bool expired, bool banned);

// The message shown when the login ends (UTF-8).
std::string_view loginEndText(int parameter);

} // namespace zel
