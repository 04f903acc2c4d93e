// Rules of the account dialog in its three modes (devices, password,
// accounts): titles, sizes and layouts as data, the device and account rows,
// the password validation, the request bodies and the texts of the message
// line. Pure functions; the window, its modal loop and the requests belong
// to the caller.
//
// Request bodies here carry no token: apiPost / adminPost append it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

enum class AccMode { Devices, Password, Accounts };

struct AccModeSpec {
    std::string title;
    int width; // outer size, 96-DPI units
    int height;
};
AccModeSpec accModeSpec(AccMode mode);

enum class AccControlKind {
    Label,       // smallFont, RGB(153,153,153)
    MessageLine, // smallFont, RGB(229,115,115)
    List,        // single selection, vertical scroll bar, sunken edge, bodyFont
    Edit,        // sunken edge, characters shown
    PasswordEdit,
    PrimaryButton, // filled RGB(37,99,235)
    CloseButton,   // filled RGB(42,42,42)
};

// Control ids of the dialog (one set for all modes).
enum AccControlId : int {
    kAccList = 100,           // device list or account list
    kAccLogoutButton = 101,   // "踢出选中设备"
    kAccPasswordButton = 102, // "修改密码"
    kAccCloseButton = 103,    // "关闭"
    kAccMessageLine = 104,
    kAccOldLabel = 110,
    kAccOldBox = 111,
    kAccNewLabel = 112,
    kAccNewBox = 113,
    kAccConfirmLabel = 114,
    kAccConfirmBox = 115,
    kAccSaveButton = 116,
    kAccSelectionLabel = 120,
    kAccResetBox = 121,
    kAccResetButton = 122,
};

struct AccControl {
    int id;
    AccControlKind kind;
    std::string text;        // initial text
    int x, y, width, height; // client area, 96-DPI units
};

std::vector<AccControl> accDialogLayout(AccMode mode);

// ---- Lists ------------------------------------------------------------------

inline constexpr std::string_view kAccDevicesPath = "/account/devices";
inline constexpr std::string_view kAccAccountsPath = "/admin/accounts";

struct AccListRow {
    std::string text; // UTF-8 display text
    std::string key;  // device token (devices) or account sid (accounts)
};

// "app" -> "手机", "web" -> "网页", "desktop" -> "桌面", anything else as is.
std::string deviceClientLabel(std::string_view client);

// name · client/os, with "（本机）" for this console's own session; the name
// falls back to the client, then to "未命名设备". Server order kept.
std::vector<AccListRow> parseDeviceRows(std::string_view reply);

// sid  name  在线 N 台  密码：已设 / 密码：未设. The password itself is never
// shown: the row only says whether the account has one.
std::vector<AccListRow> parseAccountRows(std::string_view reply);

// Message line after a load: "暂无在线设备" for an empty device list, "" otherwise.
std::string accListLoadedMessage(AccMode mode, std::size_t rowCount);

// "选中账号：" + sid.
std::string accSelectionText(std::string_view sid);

// ---- Operations -------------------------------------------------------------

inline constexpr std::string_view kAccLogoutDevicePath = "/account/logout-device";
inline constexpr std::string_view kAccPasswordPath = "/account/password";
inline constexpr std::string_view kAccResetPath = "/admin/account/reset";

std::string logoutDeviceBody(std::string_view targetToken); // {"targetToken":…}
std::string changePasswordBody(std::string_view oldPassword, std::string_view newPassword);
std::string resetPasswordBody(std::string_view sid,
                              std::string_view password); // {"sid":…,"password":…}

inline constexpr std::size_t kPasswordMinBytes = 4;
inline constexpr std::size_t kPasswordMaxBytes = 64;

// "新密码长度需为 4–64 位" when the new password has fewer than 4 or more
// than 64 bytes of UTF-8; else "两次输入的新密码不一致" when the
// confirmation differs in any byte; else "".
std::string passwordChangeError(std::string_view newPassword, std::string_view confirmation);

enum class AccOperation { LogoutDevice, ChangePassword, ResetPassword };

struct AccOperationOutcome {
    bool ok = false;
    std::string message;     // for the message line
    bool reloadList = false; // load the mode's list again
    bool clearResetBox = false;
};

// Success is "ok" true without an "error" text. Success: "操作成功" (log-out,
// reset) or "密码已保存"; a log-out reloads the devices, a reset reloads the
// accounts and empties the reset box. Failure: the "error" text, or
// "操作失败" without one (also for an empty reply).
AccOperationOutcome accOperationOutcome(AccOperation op, std::string_view reply);

inline constexpr std::string_view kAccLoadingText = "加载中…";
inline constexpr std::string_view kAccBusyText = "处理中…";
inline constexpr std::string_view kAccSelectDeviceText = "请先选择设备";
inline constexpr std::string_view kAccSelectAccountText = "请先选择账号";

} // namespace zel
