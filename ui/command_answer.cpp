#include "ui/command_answer.h"

#include "core/json.h"
#include "core/json_check.h"

namespace zel {

std::string statusText(int status) {
    return "服务器返回状态 " + std::to_string(status);
}

CommandAnswer readCommandAnswer(const HttpResult& r) {
    CommandAnswer a;
    if (r.status == 401 || r.status == 403) {
        a.loginEnds = true;
        return a;
    }
    if (r.status == 0 || (r.status == 200 && !r.complete)) {
        a.text = kNoAnswerText;
        return a;
    }
    if (r.status != 200) {
        a.text = statusText(r.status);
        return a;
    }
    if (!jsonIsObject(r.body)) {
        a.text = kInvalidAnswerText;
        return a;
    }
    std::string error = jsonString(r.body, "error");
    if (!error.empty()) {
        a.refused = true;
        a.text = std::move(error);
        return a;
    }
    if (!jsonBool(r.body, "ok")) {
        // "ok" false without a word, or no "ok" at all: not the command's answer.
        a.text = jsonFindKey(r.body, "ok") == kNotFound ? kInvalidAnswerText : kRefusedText;
        return a;
    }
    a.done = true;
    return a;
}

std::string commandFailureText(const CommandAnswer& a, std::string_view prefix) {
    if (a.done || a.loginEnds) return {};
    if (a.refused) return a.text;
    return std::string(prefix) + a.text;
}

ActionResult actionResultOf(const CommandAnswer& a, std::function<void()> again) {
    ActionResult r;
    r.error = commandFailureText(a);
    r.reload = !a.done && !a.loginEnds && !a.refused;
    if (!a.done && !a.loginEnds) r.again = std::move(again);
    return r;
}

} // namespace zel
