/*
 * Checks how a server's reply to a command becomes an outcome, a text for the user and a chance to
 * retry. Each HttpResult goes through readCommandAnswer first; commandFailureText then words the
 * failure, and actionResultOf decides whether the command is kept and the list reloaded. The
 * replies are literals, so no network is needed.
 */
#include "ui/command_answer.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

TEST(CommandAnswer, OnlyAWholeOkObjectIsDone) {
    struct Case {
        const char* what;
        HttpResult r;
        // At most one of these is true in a row. All three false means a failure for which the
        // server gave no reason of its own.
        bool done, loginEnds, refused;
        // Empty for success and also for an ended login, so an empty text doesn't prove that the
        // command went through.
        const char* shown; // commandFailureText with the default prefix
    };
    // The status is judged before the body and before the last HttpResult field: a 500 with false
    // there still names its status, while a 200 with false is a network error even if its JSON
    // looks whole. 401 and 403 end the login. Just a complete 200 is parsed, and it must be one
    // object with nothing after it.
    const Case cases[] = {
        {"ok", {200, R"({"ok":true})", true}, true, false, false, ""},
        {"ok with more", {200, R"({"ok":true,"roomId":"r9"})", true}, true, false, false, ""},
        {"refusal",
         {200, R"({"ok":false,"error":"学号已存在"})", true},
         false,
         false,
         true,
         "学号已存在"},
        // An "error" wins even beside "ok" true.
        {"error beside ok",
         {200, R"({"ok":true,"error":"部分失败"})", true},
         false,
         false,
         true,
         "部分失败"},
        {"refusal without a word",
         {200, R"({"ok":false})", true},
         false,
         false,
         false,
         "操作失败：服务器拒绝"},
        {"no answer", {0, "", false}, false, false, false, "操作失败：网络错误"},
        {"cut short", {200, R"({"ok":tr)", false}, false, false, false, "操作失败：网络错误"},
        {"cut short but whole-looking",
         {200, R"({"ok":true})", false},
         false,
         false,
         false,
         "操作失败：网络错误"},
        {"500", {500, "", false}, false, false, false, "操作失败：服务器返回状态 500"},
        {"404", {404, "", true}, false, false, false, "操作失败：服务器返回状态 404"},
        {"401", {401, "", false}, false, true, false, ""},
        {"403", {403, "", false}, false, true, false, ""},
        {"empty 200", {200, "", true}, false, false, false, "操作失败：应答无效"},
        {"not JSON",
         {200, "<html><body>502 Bad Gateway</body></html>", true},
         false,
         false,
         false,
         "操作失败：应答无效"},
        {"an array", {200, R"([{"ok":true}])", true}, false, false, false, "操作失败：应答无效"},
        {"object without ok",
         {200, R"({"pad":"xxxxxxxx"})", true},
         false,
         false,
         false,
         "操作失败：应答无效"},
        // A text that holds the key is not the key.
        {"ok as text",
         {200, R"({"pad":"\"ok\":true"})", true},
         false,
         false,
         false,
         "操作失败：应答无效"},
        {"trailing garbage",
         {200, R"({"ok":true} x)", true},
         false,
         false,
         false,
         "操作失败：应答无效"},
    };
    for (const Case& c : cases) {
        const CommandAnswer a = readCommandAnswer(c.r);
        EXPECT_EQ(a.done, c.done) << c.what;
        EXPECT_EQ(a.loginEnds, c.loginEnds) << c.what;
        EXPECT_EQ(a.refused, c.refused) << c.what;
        EXPECT_EQ(commandFailureText(a), c.shown) << c.what;
    }
}

TEST(CommandAnswer, TheRefusalStandsAloneThePrefixFollowsTheCaller) {
    // An "error" without any "ok" is already a refusal. The server's sentence is shown without the
    // caller's prefix, which goes before the built-in reasons alone.
    const CommandAnswer refused = readCommandAnswer({200, R"({"error":"房间不存在"})", true});
    EXPECT_EQ(commandFailureText(refused, "发送失败："), "房间不存在");
    const CommandAnswer none = readCommandAnswer({0, "", false});
    EXPECT_EQ(commandFailureText(none, "发送失败："), "发送失败：网络错误");
    EXPECT_EQ(commandFailureText(none, ""), "网络错误");
}

// A failure that is shown keeps the command to run once more, and a list
// the server said nothing about is loaded again; a command that went
// through, or a login that ends, keeps neither.
TEST(CommandAnswer, AShownFailureKeepsTheCommandToRunAgain) {
    struct Case {
        const char* what;
        HttpResult r;
        bool again, reload;
    };
    // A refusal can be run again but needs no reload, because the server did answer. With no
    // answer or an unreadable one, both are set.
    const Case cases[] = {
        {"done", {200, R"({"ok":true})", true}, false, false},
        {"refused", {200, R"({"ok":false,"error":"学号已存在"})", true}, true, false},
        {"no answer", {0, "", false}, true, true},
        {"not json", {200, "<html>", true}, true, true},
        {"login ends", {401, "", true}, false, false},
    };
    for (const Case& c : cases) {
        // The empty lambda stands for the command; it is never run here, and the test looks just
        // at whether it was kept.
        const ActionResult r = actionResultOf(readCommandAnswer(c.r), [] {});
        EXPECT_EQ(static_cast<bool>(r.again), c.again) << c.what;
        EXPECT_EQ(r.reload, c.reload) << c.what;
        // Without a command passed in there is nothing to keep, so even a shown failure leaves
        // again empty, and callers must test it before calling.
        EXPECT_FALSE(static_cast<bool>(actionResultOf(readCommandAnswer(c.r)).again)) << c.what;
    }
}

} // namespace
