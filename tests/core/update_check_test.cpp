#include "update/update_check.h"

#include "net/api.h"
#include "update/update_guard.h"
#include "update/version.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cstdint>

using namespace zel;

namespace {

TEST(UpdateCheck, VersionAndTargetWithTheAdminToken) {
    EXPECT_EQ(currentVersion, "1.8.8");
    EXPECT_EQ(updateCheckPath(), "/admin/version?channel=master&current=1.8.8");
    // adminGet adds the token with the same rule as every GET.
    struct Case {
        const char* token;
        const char* want;
    };
    const Case cases[] = {
        {"abc123", "/admin/version?channel=master&current=1.8.8&adminToken=abc123"},
        {"a b/+&=?\"中", "/admin/version?channel=master&current=1.8.8&adminToken="
                         "a%20b%2F%2B%26%3D%3F%22%E4%B8%AD"},
        {"", "/admin/version?channel=master&current=1.8.8&adminToken="},
    };
    // The path already has a query, so the token joins with & and is escaped on the way. An empty
    // token still leaves the parameter in place.
    for (const Case& c : cases)
        EXPECT_EQ(addQueryParam(updateCheckPath(), "adminToken", c.token), c.want) << c.token;
    EXPECT_EQ(kUpdateDownloadPath, "/admin/download/master");
}

TEST(UpdateCheck, ReadsTheAnswer) {
    // In the raw literal \n and \" reach the parser as JSON escapes, and the notes checked below
    // hold a real line break and real quotes.
    UpdateInfo info = readUpdateInfo(
        R"({"ok":true,"hasUpdate":true,"latest":"1.9.0","notes":"修复\n问题 \"A\"","signature":"c2ln"})");
    EXPECT_TRUE(info.hasUpdate);
    EXPECT_EQ(info.latest, "1.9.0");
    EXPECT_EQ(info.notes, "修复\n问题 \"A\"");
    EXPECT_EQ(info.signature, "c2ln");

    // No answer (network failure, refusal) and answers without the fields
    // read as no update; a missing signature reads as "".
    for (const char* body : {"", "not json", R"({"ok":false,"error":"x"})",
                             R"({"hasUpdate":"true","latest":"2.0"})"}) {
        // The last body has hasUpdate as the text "true", which does not count as the boolean.
        UpdateInfo none = readUpdateInfo(body);
        EXPECT_FALSE(none.hasUpdate) << body;
        EXPECT_EQ(none.signature, "") << body;
    }
}

TEST(UpdateCheck, QuestionTextKeepsItsLinesAlsoWithoutNotes) {
    struct Case {
        const char* latest;
        const char* notes;
        const char* want;
    };
    // Empty notes leave their line empty instead of removing it, so the question stays on the
    // third line.
    const Case cases[] = {
        {"1.9.0", "修复若干问题", "发现新版本 v1.9.0\n修复若干问题\n是否立即下载更新并重启？"},
        {"1.9.0", "", "发现新版本 v1.9.0\n\n是否立即下载更新并重启？"},
        {"2.0", "a\nb", "发现新版本 v2.0\na\nb\n是否立即下载更新并重启？"},
    };
    for (const Case& c : cases) {
        UpdateInfo info;
        info.hasUpdate = true;
        info.latest = c.latest;
        info.notes = c.notes;
        EXPECT_EQ(updateQuestionText(info), c.want);
    }
    EXPECT_EQ(upToDateText(), "当前已是最新版本 v1.8.8");
}

TEST(UpdateCheck, ResultMessageShowsOneOfThreeBoxes) {
    UpdateInfo newer;
    newer.hasUpdate = true;
    newer.latest = "1.9.0";
    UpdateInfo none = readUpdateInfo(""); // the check got no answer
    struct Case {
        int kind;
        const UpdateInfo* info;
        const char* error;
        UpdatePromptKind want;
        const char* caption;
        const char* text;
    };
    // The kind is looked at first: an error gives the warning even when info has a newer version.
    // For the info kind hasUpdate chooses between question and notice, and the unknown kind 1
    // gives no box and empty texts.
    const Case cases[] = {
        {kUpdateResultError, &none, "更新包下载失败：网络错误", UpdatePromptKind::Warning,
         "检查更新", "更新包下载失败：网络错误"},
        {kUpdateResultError, &newer, "无法写入更新文件", UpdatePromptKind::Warning, "检查更新",
         "无法写入更新文件"},
        {kUpdateResultInfo, &newer, "", UpdatePromptKind::Question, "更新主控",
         "发现新版本 v1.9.0\n\n是否立即下载更新并重启？"},
        {kUpdateResultInfo, &none, "", UpdatePromptKind::Information, "检查更新",
         "当前已是最新版本 v1.8.8"},
        {1, &newer, "", UpdatePromptKind::None, "", ""},
    };
    for (const Case& c : cases) {
        UpdatePrompt p = updatePrompt(c.kind, *c.info, c.error);
        EXPECT_EQ(p.kind, c.want) << c.kind << " " << c.text;
        EXPECT_EQ(p.caption, c.caption) << c.text;
        EXPECT_EQ(p.text, c.text);
    }
    EXPECT_EQ(kUpdateSignatureErrorText, "更新包签名校验失败，已取消更新");
}

TEST(UpdateCheck, ProgressIsAShareOfTheAnnouncedLength) {
    struct Case {
        std::uint64_t got, total;
        int percent;
        const char* text;
    };
    // A total of 0 means that no length was announced, hence -1 and a text without a number.
    // Shares are rounded down, so 1 of 3 is 33 and 100 appears only once everything has arrived.
    // In the last two rows got * 100 would not fit in 64 bits.
    const Case cases[] = {
        {0, 0, -1, "正在下载更新…"},
        {12345, 0, -1, "正在下载更新…"},
        {0, 100, 0, "正在下载更新 0%"},
        {1, 3, 33, "正在下载更新 33%"},
        {99, 100, 99, "正在下载更新 99%"},
        {100, 100, 100, "正在下载更新 100%"},
        {150, 100, 100, "正在下载更新 100%"}, // more than announced
        {UINT64_MAX - 1, UINT64_MAX, 99, "正在下载更新 99%"},
        {UINT64_MAX / 2, UINT64_MAX, 49, "正在下载更新 49%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(updateProgressPercent(c.got, c.total), c.percent) << c.got << "/" << c.total;
        EXPECT_EQ(updateProgressText(c.got, c.total), c.text);
    }
}

TEST(UpdateGuard, OneDownloadAtATime) {
    ASSERT_FALSE(updateDownloadRunning());
    std::shared_ptr<UpdateTicket> first = claimUpdateDownload();
    ASSERT_TRUE(first);
    EXPECT_TRUE(updateDownloadRunning());
    EXPECT_FALSE(claimUpdateDownload()); // a second Yes starts nothing
    EXPECT_FALSE(first->abandoned());
    first->finish(false); // failed: another may start
    EXPECT_FALSE(updateDownloadRunning());

    // A swap made: the claim stays (the program is about to end).
    std::shared_ptr<UpdateTicket> swapped = claimUpdateDownload();
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(swapped->commit());
    swapped->finish(true);
    EXPECT_TRUE(updateDownloadRunning());
    EXPECT_FALSE(claimUpdateDownload());
    abandonUpdateDownload(); // its window ends: nothing to wait for, and the claim goes
    EXPECT_FALSE(updateDownloadRunning());
}

// The window that started a download ends (a sign-out): a download that has
// not reached its swap is abandoned and frees the claim at once, before its
// worker has noticed; it can then no longer commit to the swap.
TEST(UpdateGuard, TheWindowsEndAbandonsADownloadBeforeItsSwap) {
    std::shared_ptr<UpdateTicket> running = claimUpdateDownload();
    ASSERT_TRUE(running);
    abandonUpdateDownload();
    EXPECT_TRUE(running->abandoned());
    EXPECT_FALSE(updateDownloadRunning());
    std::shared_ptr<UpdateTicket> next = claimUpdateDownload(); // a later Yes works at once
    ASSERT_TRUE(next);
    EXPECT_FALSE(running->commit());
    running->finish(false); // the abandoned worker's end does not free the new claim
    EXPECT_TRUE(updateDownloadRunning());
    EXPECT_FALSE(next->abandoned());
    next->finish(false);
    EXPECT_FALSE(updateDownloadRunning());
}

// A swap under way when the window ends is waited for: the window's end
// returns only once the worker has finished (the program then ends and starts
// the new build, instead of going back to the login window).
TEST(UpdateGuard, TheWindowsEndWaitsForASwapUnderWay) {
    std::shared_ptr<UpdateTicket> ticket = claimUpdateDownload();
    ASSERT_TRUE(ticket);
    ASSERT_TRUE(ticket->commit());
    std::atomic<bool> swapDone{false};
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        swapDone = true;
        ticket->finish(true);
    });
    abandonUpdateDownload();
    EXPECT_TRUE(swapDone.load());
    EXPECT_FALSE(ticket->abandoned());
    worker.join();
    EXPECT_FALSE(updateDownloadRunning());
}

} // namespace
