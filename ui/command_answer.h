// How the answer to a command the user gave (a record action, a timetable
// change, a room, a delete) is read: the command went through only when the
// server answered it whole, with status 200 and a JSON object whose "ok" is
// true and whose "error" is empty. Anything else is a failure, told with the
// server's own "error" text when it gave one, and otherwise with the reason
// no answer counts: no answer at all (or one cut short), another status, or
// a whole answer that is not the command's (not JSON, empty, or an object
// without "ok"); a refusal without a text says only that the server refused.
//
// A 401 or 403 ends the login; the main window says so, so the command's own
// failure then shows nothing.
#pragma once

#include <string>
#include <string_view>

#include "net/http.h"
#include "ui/list_row.h"

namespace zel {

struct CommandAnswer {
    bool done = false;
    bool loginEnds = false; // 401 or 403: nothing more to show
    bool refused = false;   // the server said no, in its own words (`text`)
    // The server's "error" when it refused; otherwise why the answer does
    // not count: "网络错误", "服务器返回状态 N", "应答无效" or
    // "服务器拒绝" ("ok" false without an "error"). Empty when done.
    std::string text;
};

CommandAnswer readCommandAnswer(const HttpResult& r);

// The text a failed command shows: the server's refusal as it stands, or
// `prefix` followed by the reason ("操作失败：网络错误"). Empty when the
// command went through or the login ends.
std::string commandFailureText(const CommandAnswer& a, std::string_view prefix = "操作失败：");

// The result a main-window command posts: failed exactly when not done,
// with its failure text, and a reload of the list when the server did not
// say whether the change was made. `again` (the command once more, its
// dialog filled as typed) is kept only for a failure that is shown.
ActionResult actionResultOf(const CommandAnswer& a, std::function<void()> again = {});

inline constexpr std::string_view kNoAnswerText = "网络错误";
inline constexpr std::string_view kInvalidAnswerText = "应答无效";
inline constexpr std::string_view kRefusedText = "服务器拒绝";
// "服务器返回状态 " + status.
std::string statusText(int status);

} // namespace zel
