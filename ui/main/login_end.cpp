/*
 * Maps the expiry and ban flags to one parameter, and that parameter to its message.
 */
#include "ui/main/login_end.h"

namespace zel {

std::optional<int> loginEndParameter(bool expired, bool banned) {
    if (banned) return 1;
    if (expired) return 0;
    return std::nullopt;
}

std::string_view loginEndText(int parameter) {
    return parameter == 1 ? "账号已被管理员封禁，即将返回登录窗。" : "登录状态已过期，请重新登录。";
}

} // namespace zel
