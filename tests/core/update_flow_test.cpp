/*
 * Checks how a running download is shown in a subtitle, how often its percentage is reported, and
 * how the answer to an update check is read. The progress is text added to the subtitle, so
 * subtitleWithProgress has to recognise its own earlier output and subtitleWithoutProgress has to
 * take it off exactly. UpdateProgressSteps turns byte counts into percentages and remembers the
 * last one between calls. readUpdateCheck turns one HttpResult into an outcome.
 */
#include "ui/update/update_flow.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zel;

namespace {

TEST(UpdateProgressLine, FollowsTheSubtitle) {
    struct Case {
        const char* subtitle;
        int percent;
        const char* want;
    };
    // An empty subtitle gets no separator, so 5 gives the progress text alone. The two ends
    // differ: 250 is held at 100%, while -7 reads as the unknown state, not as 0%.
    const Case cases[] = {
        {"算力节点与直属设备", 37, "算力节点与直属设备  ·  正在下载更新 37%"},
        {"算力节点与直属设备", 0, "算力节点与直属设备  ·  正在下载更新 0%"},
        {"算力节点与直属设备", 100, "算力节点与直属设备  ·  正在下载更新 100%"},
        {"算力节点与直属设备", kUpdateProgressUnknown, "算力节点与直属设备  ·  正在下载更新…"},
        {"", 5, "正在下载更新 5%"},
        {"", kUpdateProgressUnknown, "正在下载更新…"},
        // A later step replaces the earlier one instead of adding to it.
        {"算力节点与直属设备  ·  正在下载更新…", 12, "算力节点与直属设备  ·  正在下载更新 12%"},
        {"算力节点与直属设备  ·  正在下载更新 12%", 13, "算力节点与直属设备  ·  正在下载更新 13%"},
        {"正在下载更新 12%", 99, "正在下载更新 99%"},
        // Another section was opened meanwhile: its subtitle gets the progress.
        {"进程托管", 40, "进程托管  ·  正在下载更新 40%"},
        // Out of range values stay readable.
        {"进程托管", 250, "进程托管  ·  正在下载更新 100%"},
        {"进程托管", -7, "进程托管  ·  正在下载更新…"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(subtitleWithProgress(c.subtitle, c.percent), c.want)
            << c.subtitle << " " << c.percent;
}

TEST(UpdateProgressLine, EndRestoresTheSubtitle) {
    struct Case {
        const char* shown;
        const char* want;
    };
    // The progress is recognised with or without a separator before it; standing alone, it leaves
    // an empty subtitle.
    const Case cases[] = {
        {"算力节点与直属设备  ·  正在下载更新 100%", "算力节点与直属设备"},
        {"算力节点与直属设备  ·  正在下载更新…", "算力节点与直属设备"},
        {"正在下载更新 3%", ""},
        {"正在下载更新…", ""},
        // Nothing of the download on show: left as it is.
        {"算力节点与直属设备", "算力节点与直属设备"},
        {"", ""},
        {"多人聊天", "多人聊天"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(subtitleWithoutProgress(c.shown), c.want) << c.shown;
    // Every step comes off again.
    for (const char* subtitle : {"查看 / 重置密码", "", "钉钉 / 学习通 / 微信"})
        for (int percent : {kUpdateProgressUnknown, 0, 50, 100})
            EXPECT_EQ(subtitleWithoutProgress(subtitleWithProgress(subtitle, percent)), subtitle);
}

TEST(UpdateProgressLine, EachPercentIsReportedOnce) {
    UpdateProgressSteps steps;
    std::vector<int> posted;
    const std::uint64_t total = 1000;
    auto feed = [&](std::uint64_t got, std::uint64_t of) {
        // If next returned true without setting percent, -5 would show up in posted.
        int percent = -5;
        if (steps.next(got, of, percent)) posted.push_back(percent);
    };
    // Percentages round down: 9 of 1000 is still 0, 19 is still 1, and 999 is 99, so 100 appears
    // only once every byte is there.
    for (std::uint64_t got : {0, 1, 5, 9, 10, 11, 19, 20, 500, 999, 1000})
        feed(got, total);
    EXPECT_EQ(posted, (std::vector<int>{0, 1, 2, 50, 99, 100}));

    // Without an announced length the unknown state is reported once.
    UpdateProgressSteps unknown;
    posted.clear();
    // feed holds steps by reference, so assigning a fresh object clears what was already reported.
    steps = unknown;
    feed(10, 0);
    feed(20, 0);
    // A length that becomes known later ends the unknown state: 20 of 40 is reported as 50.
    feed(20, 40);
    EXPECT_EQ(posted, (std::vector<int>{kUpdateProgressUnknown, 50}));
}

// A check that got no answer, or an answer that is no check's, says so: it
// never reads as "up to date".
TEST(UpdateCheckAnswer, OnlyAWholeCheckAnswerCounts) {
    struct Case {
        const char* what;
        HttpResult r;
        bool answered, loginEnds, hasUpdate;
        const char* error;
    };
    // The 500 row expects its status in the message although its last value is false, as in the
    // network error rows, so the status has to be judged first. 401 and 403 carry no error text;
    // only loginEnds tells them apart.
    const Case cases[] = {
        {"no update",
         {200, R"({"ok":true,"hasUpdate":false,"latest":"1.8.8"})", true},
         true,
         false,
         false,
         ""},
        {"an update",
         {200, R"({"hasUpdate":true,"latest":"1.9.0","notes":"n"})", true},
         true,
         false,
         true,
         ""},
        {"no answer", {0, "", false}, false, false, false, "检查更新失败：网络错误"},
        {"cut short",
         {200, R"({"hasUpdate":fal)", false},
         false,
         false,
         false,
         "检查更新失败：网络错误"},
        {"500", {500, "", false}, false, false, false, "检查更新失败：服务器返回状态 500"},
        {"not JSON",
         {200, "<html>502</html>", true},
         false,
         false,
         false,
         "检查更新失败：应答无效"},
        {"empty", {200, "", true}, false, false, false, "检查更新失败：应答无效"},
        {"a filler",
         {200, R"({"pad":"xxxx"})", true},
         false,
         false,
         false,
         "检查更新失败：应答无效"},
        {"a refusal",
         {200, R"({"ok":false,"error":"渠道不存在"})", true},
         false,
         false,
         false,
         "检查更新失败：渠道不存在"},
        {"401", {401, "", false}, false, true, false, ""},
        {"403", {403, "", false}, false, true, false, ""},
    };
    for (const Case& c : cases) {
        const UpdateCheckOutcome o = readUpdateCheck(c.r);
        EXPECT_EQ(o.answered, c.answered) << c.what;
        EXPECT_EQ(o.loginEnds, c.loginEnds) << c.what;
        // Rows without a valid answer expect false here too, even the one cut off inside its
        // hasUpdate value.
        EXPECT_EQ(o.info.hasUpdate, c.hasUpdate) << c.what;
        EXPECT_EQ(o.error, c.error) << c.what;
    }
}

} // namespace
