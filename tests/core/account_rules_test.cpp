/*
 * Checks the rules behind the account dialog without opening a window: the layout of its three
 * modes, the list rows, the password check, the request bodies and the effect of a reply. Server
 * answers go in as raw JSON text and come out as rows or as an outcome that tells the dialog what
 * to show, reload or clear. A row's key is what a later request sends back, such as a device's
 * token or an account's sid. Texts and sizes are compared exactly, so a change of wording, spacing
 * or position has to be made here too.
 */
#include "ui/login/account_rules.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

// Counts copies, not bytes: 22 copies of a three-byte UTF-8 character make 66 bytes. The length
// cases below depend on that difference. Zero or a negative n gives an empty string.
std::string repeat(std::string_view unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += unit;
    return out;
}

// The result points into the caller's vector, so the layout must stay alive and unchanged while it
// is used. That is why the test keeps each layout in a local variable. An id that is not in the
// layout gives nullptr.
const AccControl* findControl(const std::vector<AccControl>& layout, int id) {
    for (const AccControl& c : layout)
        if (c.id == id) return &c;
    return nullptr;
}

TEST(AccDialog, ModesAndLayouts) {
    struct Case {
        AccMode mode;
        const char* title;
        int w, h;
        std::size_t controls;
    };
    const Case cases[] = {
        {AccMode::Devices, "已登录设备", 480, 290, 5},
        {AccMode::Password, "账号密码", 360, 290, 9},
        {AccMode::Accounts, "账号密码管理", 540, 360, 6},
    };
    for (const Case& c : cases) {
        AccModeSpec s = accModeSpec(c.mode);
        EXPECT_EQ(s.title, c.title);
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
        std::vector<AccControl> layout = accDialogLayout(c.mode);
        // The count makes a control added to or dropped from a mode show up here, even if the
        // checks by id below don't look for it.
        EXPECT_EQ(layout.size(), c.controls) << c.title;
        for (const AccControl& ctl : layout) {
            EXPECT_LE(ctl.x + ctl.width, c.w) << ctl.id; // inside the dialog's width
            EXPECT_LE(ctl.y + ctl.height, c.h) << ctl.id;
        }
    }

    auto devices = accDialogLayout(AccMode::Devices);
    const AccControl* logout = findControl(devices, kAccLogoutButton);
    // ASSERT rather than EXPECT: it ends the test before the pointer is read.
    ASSERT_NE(logout, nullptr);
    EXPECT_EQ(logout->text, "踢出选中设备");
    EXPECT_EQ(logout->kind, AccControlKind::PrimaryButton);
    // The device list is filled from a server reply, so the message line starts with the loading
    // text. Password mode has no list to wait for and starts with an empty line.
    EXPECT_EQ(findControl(devices, kAccMessageLine)->text, "加载中…");
    EXPECT_EQ(findControl(devices, kAccList)->height, 170);

    auto password = accDialogLayout(AccMode::Password);
    EXPECT_EQ(findControl(password, kAccNewLabel)->text, "新密码（4–64 位）");
    EXPECT_EQ(findControl(password, kAccConfirmBox)->kind, AccControlKind::PasswordEdit);
    EXPECT_EQ(findControl(password, kAccMessageLine)->text, "");
    EXPECT_EQ(findControl(password, kAccSaveButton)->y, 206);

    auto accounts = accDialogLayout(AccMode::Accounts);
    EXPECT_EQ(findControl(accounts, kAccSelectionLabel)->text, "选中账号：");
    // Unlike the confirm box of password mode, the reset box is a plain edit field, so the typed
    // password can be read on screen.
    EXPECT_EQ(findControl(accounts, kAccResetBox)->kind, AccControlKind::Edit);
    EXPECT_EQ(findControl(accounts, kAccResetButton)->x, 390);
    EXPECT_EQ(findControl(accounts, kAccCloseButton)->kind, AccControlKind::CloseButton);
}

// A row reads name, dot, client/os. An empty name falls back to the raw client code, so t2 shows
// "web" before the dot and the translated client after it. With neither name nor client, as in t3,
// a fixed text stands in and nothing precedes the slash. An unknown client such as "watch" is
// shown as it came, and only "current":true adds the mark for this machine.
TEST(AccDevices, Rows) {
    std::string reply =
        R"({"devices":[)"
        R"({"token":"t1","deviceName":"宿舍电脑","client":"desktop","os":"Windows 10","current":true},)"
        R"({"token":"t2","deviceName":"","client":"web","os":"Chrome"},)"
        R"({"token":"t3","os":"Android"},)"
        R"({"token":"t4","deviceName":"平板","client":"app","os":"iPadOS","current":false},)"
        R"({"token":"t5","deviceName":"x","client":"watch","os":"wearos"}]})";
    std::vector<AccListRow> rows = parseDeviceRows(reply);
    const std::pair<const char*, const char*> want[] = {
        {"宿舍电脑 · 桌面/Windows 10（本机）", "t1"},
        {"web · 网页/Chrome", "t2"},
        {"未命名设备 · /Android", "t3"},
        {"平板 · 手机/iPadOS", "t4"},
        {"x · watch/wearos", "t5"},
    };
    // The loop indexes the wanted rows by the parsed ones, so the sizes must match before it
    // starts.
    ASSERT_EQ(rows.size(), std::size(want));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].text, want[i].first);
        EXPECT_EQ(rows[i].key, want[i].second);
    }
    EXPECT_EQ(accListLoadedMessage(AccMode::Devices, rows.size()), "");
    EXPECT_TRUE(parseDeviceRows("").empty());
    // Only device mode has a text for an empty list; account mode leaves the line empty.
    EXPECT_EQ(accListLoadedMessage(AccMode::Devices, 0), "暂无在线设备");
    EXPECT_EQ(accListLoadedMessage(AccMode::Accounts, 0), "");
}

// The accounts list says whether a password is set and never shows it.
TEST(AccAccounts, RowsHidePasswords) {
    // The password field comes in three forms: set, empty and missing; the last two both read as
    // not set. The device count is the length of the array, whatever its items hold, and a missing
    // array counts as 0.
    std::string reply =
        R"({"accounts":[)"
        R"({"sid":"2024001","name":"张三","password":"hunter22","devices":[{"t":1},{"t":2}]},)"
        R"({"sid":"2024002","name":"李四","password":"","devices":[]},)"
        R"({"sid":"2024003","name":"王五"}]})";
    std::vector<AccListRow> rows = parseAccountRows(reply);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "2024001  张三  在线 2 台  密码：已设");
    EXPECT_EQ(rows[0].text.find("hunter22"), std::string::npos);
    EXPECT_EQ(rows[0].key, "2024001");
    EXPECT_EQ(rows[1].text, "2024002  李四  在线 0 台  密码：未设");
    EXPECT_EQ(rows[2].text, "2024003  王五  在线 0 台  密码：未设");
    EXPECT_EQ(accSelectionText("2024002"), "选中账号：2024002");
    // A reply with an error and no accounts array gives no rows.
    EXPECT_TRUE(parseAccountRows(R"({"error":"x"})").empty());
}

// Length means bytes of UTF-8, with 4 and 64 both allowed: "中a" is two characters but 3 + 1 = 4
// bytes, so it passes. The confirmation must match exactly, down to case and trailing blanks. The
// old password takes no part here.
TEST(AccPassword, Validation) {
    struct Case {
        std::string pw;
        std::string confirm;
        const char* error;
    };
    const char* kLength = "新密码长度需为 4–64 位";
    const char* kMismatch = "两次输入的新密码不一致";
    const Case cases[] = {
        {"abcd", "abcd", ""},
        {"abc", "abc", kLength},
        {"", "", kLength},
        {repeat("a", 64), repeat("a", 64), ""},
        {repeat("a", 65), repeat("a", 65), kLength},
        {repeat("中", 21), repeat("中", 21), ""},      // 63 bytes
        {repeat("中", 22), repeat("中", 22), kLength}, // 66 bytes
        {"中a", "中a", ""},                            // 4 bytes
        {"中", "中", kLength},                         // 3 bytes
        {"Secret1", "secret1", kMismatch},             // letter case counts
        {"abcd", "abcd ", kMismatch},
        {"abcd", "", kMismatch},
        {"abc", "xyz", kLength}, // the length is checked first
    };
    for (const Case& c : cases)
        EXPECT_EQ(passwordChangeError(c.pw, c.confirm), c.error) << c.pw << " / " << c.confirm;
}

TEST(AccRequests, Bodies) {
    // In these raw strings the backslash is part of the expected text: a quote in a token must
    // arrive escaped or it would end the JSON string early.
    EXPECT_EQ(logoutDeviceBody("t\"1"), R"({"targetToken":"t\"1"})");
    // An empty old password is still sent as a field, and so is an empty new one in a reset below.
    EXPECT_EQ(changePasswordBody("", "newpass"), R"({"oldPassword":"","newPassword":"newpass"})");
    EXPECT_EQ(changePasswordBody("o\\ld", "n\"ew"),
              R"({"oldPassword":"o\\ld","newPassword":"n\"ew"})");
    EXPECT_EQ(resetPasswordBody("2024001", ""), R"({"sid":"2024001","password":""})");
    EXPECT_EQ(kAccResetPath, "/admin/account/reset");
    EXPECT_EQ(kAccLogoutDevicePath, "/account/logout-device");
}

// Success needs "ok":true and no error text; an error wins even beside "ok":true, as in the last
// case. A failure shows the server's error, or a general text if there is none, which also covers
// an empty reply. Only a success on a list entry reloads the list, and only a successful reset
// also empties the reset box.
TEST(AccRequests, OperationOutcomes) {
    struct Case {
        AccOperation op;
        const char* reply;
        bool ok;
        const char* message;
        bool reload;
        bool clearReset;
    };
    const Case cases[] = {
        {AccOperation::LogoutDevice, R"({"ok":true})", true, "操作成功", true, false},
        {AccOperation::ResetPassword, R"({"ok":true})", true, "操作成功", true, true},
        {AccOperation::ChangePassword, R"({"ok":true})", true, "密码已保存", false, false},
        {AccOperation::ChangePassword, R"({"ok":false,"error":"原密码错误"})", false, "原密码错误",
         false, false},
        {AccOperation::ResetPassword, "", false, "操作失败", false, false},
        {AccOperation::LogoutDevice, R"({"ok":false})", false, "操作失败", false, false},
        {AccOperation::LogoutDevice, R"({"ok":true,"error":"设备不存在"})", false, "设备不存在",
         false, false},
    };
    for (const Case& c : cases) {
        AccOperationOutcome o = accOperationOutcome(c.op, c.reply);
        EXPECT_EQ(o.ok, c.ok) << c.reply;
        EXPECT_EQ(o.message, c.message) << c.reply;
        EXPECT_EQ(o.reloadList, c.reload) << c.reply;
        EXPECT_EQ(o.clearResetBox, c.clearReset) << c.reply;
    }
}

} // namespace
