/*
 * Builds the login request bodies and turns the server's answers into an account to remember or a
 * text for the status line. An administrator and a student login have separate bodies and readers
 * but share the LoginOutcome shape and the failure path. The caller passes in the typed account
 * and the time, so nothing here reads a clock or settings.
 */
#include "ui/login/login_rules.h"

#include "core/json.h"
#include "core/json_writer.h"

namespace zel {

namespace {

// ok keeps its default of false, and the account stays empty. The server's own text wins over the
// fallback.
LoginOutcome failure(std::string_view reply, std::string_view fallback) {
    LoginOutcome out;
    out.error = jsonString(reply, "error");
    if (out.error.empty()) out.error = std::string(fallback);
    return out;
}

} // namespace

std::string savedLoginLine(const SavedAccount& account) {
    // Name "Li" with sid "2023" gives "Li · 2023"; with an empty name the sid stands on both
    // sides, "2023 · 2023".
    std::string line = account.name.empty() ? account.sid : account.name;
    if (account.isAdmin) line += "（管理员）";
    line += " · ";
    line += account.sid;
    return line;
}

std::string_view newLoginProblem(std::string_view account, std::string_view secret,
                                 bool administrator) {
    if (account.empty()) return kLoginNoAccount;
    if (administrator && secret.empty()) return kLoginNoAdminPassword;
    return {};
}

std::string adminLoginBody(std::string_view account, std::string_view password) {
    return JsonObject().str("user", account).str("pass", password).text();
}

std::string studentLoginBody(std::string_view account, std::string_view secret,
                             std::string_view deviceId, std::string_view deviceName) {
    return JsonObject()
        .str("sid", account)
        .str("name", secret)
        .str("password", secret)
        .str("client", "desktop")
        .str("os", "windows")
        .str("deviceId", deviceId)
        .str("deviceName", deviceName)
        .text();
}

LoginOutcome readAdminLogin(std::string_view reply, std::string_view account,
                            std::int64_t nowSeconds) {
    std::string adminToken = jsonString(reply, "adminToken");
    // "ok" alone is not enough: without a token there would be nothing to remember.
    if (!jsonBool(reply, "ok") || adminToken.empty()) return failure(reply, kLoginAdminFailed);
    LoginOutcome out;
    out.ok = true;
    out.account.sid = std::string(account);
    out.account.name = std::string(account);
    // The one token fills both fields.
    out.account.token = adminToken;
    out.account.adminToken = adminToken;
    out.account.isAdmin = true;
    out.account.savedAt = nowSeconds;
    return out;
}

LoginOutcome readStudentLogin(std::string_view reply, std::string_view account,
                              std::int64_t nowSeconds) {
    std::string token = jsonString(reply, "token");
    std::string adminToken = jsonString(reply, "adminToken");
    // Either token will do; the login fails only when both are missing.
    if (!jsonBool(reply, "ok") || (token.empty() && adminToken.empty()))
        return failure(reply, kLoginStudentFailed);
    LoginOutcome out;
    out.ok = true;
    out.account.sid = std::string(account);
    out.account.token = token;
    // With only token "A" both fields hold "A"; with only an adminToken, token stays empty.
    out.account.adminToken = adminToken.empty() ? token : adminToken;
    // Taken from the reply's flag, not from the presence of an adminToken.
    out.account.isAdmin = jsonBool(reply, "admin");
    out.account.name = jsonString(jsonObjectText(reply, "profile"), "name");
    if (out.account.name.empty()) out.account.name = std::string(account);
    out.account.savedAt = nowSeconds;
    return out;
}

} // namespace zel
