// The main window's side of the self-update: the record the check and the
// download post (MsgUpdateResult), the progress line the window shows while
// a download runs (MsgUpdateProgress), and the texts of what can go wrong
// between the download and the swap. Pure functions; the windows and
// workers belong to ui/update/update_commands_win.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/http.h"
#include "update/update_check.h"

namespace zel {

// Posted with MsgUpdateResult: first parameter kUpdateResultInfo with the
// check's `info`, or kUpdateResultError with the `error` text to show.
struct UpdateMessage {
    UpdateInfo info;
    std::string error; // UTF-8
};

// The check's answer: the update it announces, or why there is nothing to
// tell. Only a whole JSON object naming "hasUpdate" answers the check; no
// answer, another status or any other text is a failed check
// ("检查更新失败：" + "网络错误", "服务器返回状态 N", "应答无效" or the
// server's "error"), never "up to date". A 401 or 403 ends the login, which
// says so: nothing to show.
struct UpdateCheckOutcome {
    bool answered = false;
    bool loginEnds = false;
    UpdateInfo info;   // when answered
    std::string error; // UTF-8, when not answered and the login goes on
};
UpdateCheckOutcome readUpdateCheck(const HttpResult& r);
inline constexpr std::string_view kUpdateCheckFailedPrefix = "检查更新失败：";

// The new build could not take the running executable's place: the running
// build stays, and the verified download is deleted.
inline constexpr std::string_view kUpdateSwapFailedText = "无法替换主控程序，已取消更新";
// No worker could be started for the download.
inline constexpr std::string_view kUpdateNotStartedText = "无法开始下载更新，请稍后重试";

// The progress of MsgUpdateProgress: a percent 0..100, or this while the
// length of the download is not known.
inline constexpr int kUpdateProgressUnknown = -1;

// The percents a download reports, each once: next() gives the percent to
// post for (got, total), or nothing when it is the one posted last.
class UpdateProgressSteps {
  public:
    bool next(std::uint64_t got, std::uint64_t total, int& percent);

  private:
    int last_ = -2; // nothing posted yet
};

// The subtitle with the download's progress after it:
// "<subtitle>  ·  正在下载更新 37%" ("正在下载更新…" while the length is
// unknown; the progress alone when the subtitle is empty). A progress
// already there is replaced, so the line follows the section on show.
std::string subtitleWithProgress(std::string_view subtitle, int percent);
// The subtitle without the progress (unchanged when it shows none).
std::string subtitleWithoutProgress(std::string_view subtitle);

} // namespace zel
