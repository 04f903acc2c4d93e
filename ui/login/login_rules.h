// What the login window decides, without the window: the lines of the saved
// login list, the checks before a new login, the request bodies and the
// reading of the server's answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings.h"

namespace zel {

// Status-line texts of the login window (UTF-8).
inline constexpr std::string_view kLoginNoSelection = "请先选择一个账号";
inline constexpr std::string_view kLoginNoAccount = "请填写账号";
inline constexpr std::string_view kLoginNoAdminPassword = "请填写管理员密码";
inline constexpr std::string_view kLoginAdminFailed = "管理员登录失败";
inline constexpr std::string_view kLoginStudentFailed = "登录失败";

// One line of the saved-login list: the name (or the sid when the name is
// empty), "（管理员）" for an administrator login, then " · " and the sid.
std::string savedLoginLine(const SavedAccount& account);

// The status text that stops a new login before it is sent, or "" to go on.
// A student may leave the second field empty; an administrator may not.
std::string_view newLoginProblem(std::string_view account, std::string_view secret,
                                 bool administrator);

// {"user":…,"pass":…}
std::string adminLoginBody(std::string_view account, std::string_view password);
// {"sid":…,"name":…,"password":…,"client":"desktop","os":"windows","deviceId":…,"deviceName":…}
// The secret travels both as the name and as the password.
std::string studentLoginBody(std::string_view account, std::string_view secret,
                             std::string_view deviceId, std::string_view deviceName);

// The outcome of a login answer: the account to remember, or the status text.
struct LoginOutcome {
    bool ok = false;
    SavedAccount account; // when ok
    std::string error;    // when not ok: the server's "error", else the fixed text
};

// An empty reply (network failure, non-200 status) fails with the fixed text.
LoginOutcome readAdminLogin(std::string_view reply, std::string_view account,
                            std::int64_t nowSeconds);
LoginOutcome readStudentLogin(std::string_view reply, std::string_view account,
                              std::int64_t nowSeconds);

} // namespace zel
