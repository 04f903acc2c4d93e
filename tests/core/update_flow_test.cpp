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
        int percent = -5;
        if (steps.next(got, of, percent)) posted.push_back(percent);
    };
    for (std::uint64_t got : {0, 1, 5, 9, 10, 11, 19, 20, 500, 999, 1000})
        feed(got, total);
    EXPECT_EQ(posted, (std::vector<int>{0, 1, 2, 50, 99, 100}));

    // Without an announced length the unknown state is reported once.
    UpdateProgressSteps unknown;
    posted.clear();
    steps = unknown;
    feed(10, 0);
    feed(20, 0);
    feed(20, 40);
    EXPECT_EQ(posted, (std::vector<int>{kUpdateProgressUnknown, 50}));
}

} // namespace
