/*
 * Checks the rules for signing in without a window or a network: the line shown for a saved
 * account, the checks before sending, the request bodies, and the reading of replies. A login
 * passes through them in that order: the input is checked, a body is built from it, and the reply
 * is turned into an outcome holding either an account or an error text. Student and administrator
 * logins have separate body and reply functions. The current time is handed in as a number, so
 * results can be compared exactly.
 */
#include "core/json.h"
#include "ui/login/login_rules.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

// Builds an account with only the values the line depends on; the token is a filler.
SavedAccount account(std::string sid, std::string name, bool admin) {
    SavedAccount a;
    a.sid = std::move(sid);
    a.name = std::move(name);
    a.token = "t";
    a.isAdmin = admin;
    return a;
}

TEST(LoginList, LineShowsNameRoleAndSid) {
    EXPECT_EQ(savedLoginLine(account("2024001", "张伟", false)), "张伟 · 2024001");
    EXPECT_EQ(savedLoginLine(account("admin", "admin", true)), "admin（管理员） · admin");
    // Without a name the sid stands in front as well.
    EXPECT_EQ(savedLoginLine(account("2024009", "", false)), "2024009 · 2024009");
}

// An empty result means that the login may be sent; otherwise it is the text to show. Only the
// administrator needs a second field.
TEST(LoginChecks, StatusTextsBeforeSending) {
    struct Case {
        const char* account;
        const char* secret;
        bool admin;
        std::string_view expected;
    } cases[] = {
        {"", "", false, kLoginNoAccount},
        {"", "pw", true, kLoginNoAccount}, // the account is checked first
        {"admin", "", true, kLoginNoAdminPassword},
        {"2024001", "", false, ""}, // a student may leave the second field empty
        {"admin", "pw", true, ""},
        {" ", "", false, ""}, // not trimmed
    };
    for (const Case& c : cases)
        EXPECT_EQ(newLoginProblem(c.account, c.secret, c.admin), c.expected)
            << c.account << "/" << c.secret << "/" << c.admin;
}

// The whole text is compared, so the order of the fields counts too. The student's name is sent
// twice, as name and as password.
TEST(LoginBodies, StudentBodyHasFixedFieldsInOrder) {
    EXPECT_EQ(studentLoginBody("2024001", "张伟", "dev-1", "PC-1"),
              R"({"sid":"2024001","name":"张伟","password":"张伟","client":"desktop",)"
              R"("os":"windows","deviceId":"dev-1","deviceName":"PC-1"})");
}

TEST(LoginBodies, SecretsAreEscaped) {
    // A quote and a backslash in the input must not end or alter the JSON string. Reading the
    // password back below gives the original text again.
    const std::string body = studentLoginBody("s\"1", "a\"b\\c", "", "");
    EXPECT_EQ(body, R"({"sid":"s\"1","name":"a\"b\\c","password":"a\"b\\c","client":"desktop",)"
                    R"("os":"windows","deviceId":"","deviceName":""})");
    EXPECT_EQ(jsonString(body, "password"), "a\"b\\c");
    EXPECT_EQ(adminLoginBody("root", "p\"w\\"), R"({"user":"root","pass":"p\"w\\"})");
}

TEST(LoginAnswers, StudentSuccessCopiesTokenAndProfileName) {
    LoginOutcome o = readStudentLogin(
        R"({"ok":true,"token":"T1","admin":false,"profile":{"sid":"2024001","name":"张伟"}})",
        "2024001", 1700000000);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.account.sid, "2024001");
    EXPECT_EQ(o.account.name, "张伟");
    EXPECT_EQ(o.account.token, "T1");
    EXPECT_EQ(o.account.adminToken, "T1"); // no admin token: the user token in both
    EXPECT_FALSE(o.account.isAdmin);
    EXPECT_EQ(o.account.savedAt, 1700000000);
}

TEST(LoginAnswers, StudentWithAdminRightsAndNoProfileName) {
    // The profile's sid "x" differs from the one passed in, which shows that the fallback for the
    // name is the passed one.
    LoginOutcome o = readStudentLogin(R"({"ok":true,"token":"T","adminToken":"A","admin":true,)"
                                      R"("profile":{"sid":"x"}})",
                                      "2024002", 5);
    ASSERT_TRUE(o.ok);
    EXPECT_TRUE(o.account.isAdmin);
    EXPECT_EQ(o.account.adminToken, "A");
    EXPECT_EQ(o.account.name, "2024002"); // the sid stands in for a missing name
}

// A login needs both ok and a token: the fourth reply has a token but ok is false, and still
// fails. The server's reason is shown if it has one; a missing or empty reason gives the general
// text.
TEST(LoginAnswers, StudentFailures) {
    struct Case {
        const char* reply;
        const char* error;
    } cases[] = {
        {"", "登录失败"},                                  // network failure, non-200
        {R"({"ok":true})", "登录失败"},                    // neither token
        {R"({"ok":true,"error":"稍后再试"})", "稍后再试"}, // neither token, with a reason
        {R"({"ok":false,"token":"T","error":"姓名或密码错误"})", "姓名或密码错误"},
        {R"({"ok":false,"error":""})", "登录失败"},
    };
    for (const Case& c : cases) {
        LoginOutcome o = readStudentLogin(c.reply, "2024001", 0);
        EXPECT_FALSE(o.ok) << c.reply;
        EXPECT_EQ(o.error, c.error) << c.reply;
    }
}

// The admin reply holds no profile, so the passed user name serves as both sid and name, and the
// admin token fills both token fields.
TEST(LoginAnswers, AdminSuccessAndFailures) {
    LoginOutcome o = readAdminLogin(R"({"ok":true,"adminToken":"A9","admin":true})", "admin", 7);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.account.sid, "admin");
    EXPECT_EQ(o.account.name, "admin");
    EXPECT_EQ(o.account.token, "A9");
    EXPECT_EQ(o.account.adminToken, "A9");
    EXPECT_TRUE(o.account.isAdmin);
    EXPECT_EQ(o.account.savedAt, 7);

    EXPECT_EQ(readAdminLogin("", "admin", 0).error, "管理员登录失败");
    // An ordinary token does not make an administrator login: without adminToken it fails even
    // though ok is true.
    EXPECT_EQ(readAdminLogin(R"({"ok":true,"token":"T"})", "admin", 0).error, "管理员登录失败");
    EXPECT_EQ(readAdminLogin(R"({"ok":false,"error":"管理员账号或密码错误"})", "admin", 0).error,
              "管理员账号或密码错误");
}

} // namespace
