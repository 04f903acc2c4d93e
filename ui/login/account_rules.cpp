/*
 * Supplies the account dialog's contents and decisions as data. A mode selects the title, size and
 * control table; a server reply becomes list rows; a row's key goes back out in a request body;
 * and the answer to that request becomes an outcome that says what to show and refresh. Nothing is
 * remembered between calls, so the caller holds the rows and the current mode.
 */
#include "ui/login/account_rules.h"

#include "core/json.h"
#include "core/json_writer.h"

namespace zel {

namespace {} // namespace

AccModeSpec accModeSpec(AccMode mode) {
    switch (mode) {
    case AccMode::Devices:
        return {"已登录设备", 480, 290};
    case AccMode::Password:
        return {"账号密码", 360, 290};
    case AccMode::Accounts:
        return {"账号密码管理", 540, 360};
    }
    // Reached only for a value outside the three enumerators. With no default label, a compiler
    // can warn when a new mode has no case here.
    return {"", 0, 0};
}

std::vector<AccControl> accDialogLayout(AccMode mode) {
    using K = AccControlKind;
    switch (mode) {
    case AccMode::Devices:
        // The three buttons fill the width of the list with gaps of 10: 20+150=170, 180+120=300,
        // and 310+150=460, which is also the list's right edge (20+440).
        return {
            {kAccList, K::List, "", 20, 16, 440, 170},
            {kAccLogoutButton, K::PrimaryButton, "踢出选中设备", 20, 196, 150, 32},
            {kAccPasswordButton, K::PrimaryButton, "修改密码", 180, 196, 120, 32},
            {kAccCloseButton, K::CloseButton, "关闭", 310, 196, 150, 32},
            {kAccMessageLine, K::MessageLine, std::string(kAccLoadingText), 20, 236, 440, 24},
        };
    case AccMode::Password:
        return {
            {kAccOldLabel, K::Label, "原密码（未设密码可留空）", 20, 18, 300, 22},
            {kAccOldBox, K::PasswordEdit, "", 20, 42, 300, 26},
            {kAccNewLabel, K::Label, "新密码（4–64 位）", 20, 80, 300, 22},
            {kAccNewBox, K::PasswordEdit, "", 20, 104, 300, 26},
            {kAccConfirmLabel, K::Label, "确认新密码", 20, 142, 300, 22},
            {kAccConfirmBox, K::PasswordEdit, "", 20, 166, 300, 26},
            {kAccSaveButton, K::PrimaryButton, "保存", 20, 206, 150, 34},
            {kAccCloseButton, K::CloseButton, "关闭", 190, 206, 150, 34},
            {kAccMessageLine, K::MessageLine, "", 20, 246, 300, 24},
        };
    case AccMode::Accounts:
        // The reset row lines up with the list in the same way: label 20 to 220, box 230 to 380,
        // button 390 to 500, where the list ends too.
        return {
            {kAccList, K::List, "", 20, 16, 480, 220},
            {kAccSelectionLabel, K::Label, "选中账号：", 20, 252, 200, 22},
            {kAccResetBox, K::Edit, "", 230, 250, 150, 26},
            {kAccResetButton, K::PrimaryButton, "重置密码", 390, 248, 110, 30},
            {kAccCloseButton, K::CloseButton, "关闭", 20, 290, 150, 30},
            {kAccMessageLine, K::MessageLine, std::string(kAccLoadingText), 190, 294, 310, 24},
        };
    }
    return {};
}

std::string deviceClientLabel(std::string_view client) {
    if (client == "app") return "手机";
    if (client == "web") return "网页";
    if (client == "desktop") return "桌面";
    return std::string(client);
}

std::vector<AccListRow> parseDeviceRows(std::string_view reply) {
    std::vector<AccListRow> rows;
    // Kept in a local because the item views in the loop refer to text that must outlive them.
    std::string devices = jsonArrayText(reply, "devices");
    for (std::string_view item : jsonArrayItemViews(devices)) {
        std::string client = jsonString(item, "client");
        std::string name = jsonString(item, "deviceName");
        // The fallback uses the raw client word, not its label: a nameless "app" on "android"
        // reads "app · 手机/android". The fixed text appears only when both fields are empty.
        if (name.empty()) name = client;
        if (name.empty()) name = "未命名设备";
        std::string text =
            name + " \xC2\xB7 " + deviceClientLabel(client) + "/" + jsonString(item, "os");
        if (jsonBool(item, "current")) text += "（本机）";
        rows.push_back({std::move(text), jsonString(item, "token")});
    }
    return rows;
}

std::vector<AccListRow> parseAccountRows(std::string_view reply) {
    std::vector<AccListRow> rows;
    std::string accounts = jsonArrayText(reply, "accounts");
    for (std::string_view item : jsonArrayItemViews(accounts)) {
        std::string sid = jsonString(item, "sid");
        // Only the count leaves this expression, so the temporary array text may end with it.
        std::size_t deviceCount = jsonArrayItemViews(jsonArrayText(item, "devices")).size();
        bool hasPassword = !jsonString(item, "password").empty();
        std::string text = sid + "  " + jsonString(item, "name") + "  在线 " +
                           std::to_string(deviceCount) + " 台  密码：" +
                           (hasPassword ? "已设" : "未设");
        // sid is moved only here, after the text above has been built from it.
        rows.push_back({std::move(text), std::move(sid)});
    }
    return rows;
}

std::string accListLoadedMessage(AccMode mode, std::size_t rowCount) {
    if (mode == AccMode::Devices && rowCount == 0) return "暂无在线设备";
    return {};
}

std::string accSelectionText(std::string_view sid) {
    return "选中账号：" + std::string(sid);
}

std::string logoutDeviceBody(std::string_view targetToken) {
    return JsonObject().str("targetToken", targetToken).text();
}

std::string changePasswordBody(std::string_view oldPassword, std::string_view newPassword) {
    return JsonObject().str("oldPassword", oldPassword).str("newPassword", newPassword).text();
}

std::string resetPasswordBody(std::string_view sid, std::string_view password) {
    return JsonObject().str("sid", sid).str("password", password).text();
}

std::string passwordChangeError(std::string_view newPassword, std::string_view confirmation) {
    // Size counts UTF-8 bytes, not characters. A common Chinese character takes 3, so 21 of them
    // (63 bytes) pass and 22 (66) do not. Length is tested before equality, so a short password
    // that also differs gets the length message.
    if (newPassword.size() < kPasswordMinBytes || newPassword.size() > kPasswordMaxBytes)
        return "新密码长度需为 4–64 位";
    if (confirmation != newPassword) return "两次输入的新密码不一致";
    return {};
}

AccOperationOutcome accOperationOutcome(AccOperation op, std::string_view reply) {
    AccOperationOutcome out;
    std::string error = jsonString(reply, "error");
    // Both conditions are needed: a reply with "ok" true and an error text still counts as failed.
    out.ok = jsonBool(reply, "ok") && error.empty();
    if (!out.ok) {
        out.message = error.empty() ? "操作失败" : error;
        return out;
    }
    switch (op) {
    case AccOperation::LogoutDevice:
        out.message = "操作成功";
        out.reloadList = true;
        break;
    // No reload is requested, since the password layout has no list.
    case AccOperation::ChangePassword:
        out.message = "密码已保存";
        break;
    case AccOperation::ResetPassword:
        out.message = "操作成功";
        out.reloadList = true;
        out.clearResetBox = true;
        break;
    }
    return out;
}

} // namespace zel
