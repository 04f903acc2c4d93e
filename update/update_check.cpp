/*
 * Builds the version request, reads its answer and picks the texts to show. An answer goes through
 * readUpdateInfo to updatePrompt, which chooses between error, question and up-to-date message;
 * progress text is worked out separately from two byte counts. Nothing here keeps state between
 * calls.
 */
#include "update/update_check.h"

#include "core/json.h"
#include "core/text.h"
#include "update/version.h"

namespace zel {

std::string updateCheckPath() {
    return "/admin/version?channel=master&current=" + urlEncode(currentVersion);
}

UpdateInfo readUpdateInfo(std::string_view body) {
    UpdateInfo info;
    info.hasUpdate = jsonBool(body, "hasUpdate");
    info.latest = jsonString(body, "latest");
    info.notes = jsonString(body, "notes");
    info.signature = jsonString(body, "signature");
    return info;
}

std::string updateQuestionText(const UpdateInfo& info) {
    return "发现新版本 v" + info.latest + "\n" + info.notes + "\n是否立即下载更新并重启？";
}

std::string upToDateText() {
    return "当前已是最新版本 v" + std::string(currentVersion);
}

UpdatePrompt updatePrompt(int resultKind, const UpdateInfo& info, std::string_view error) {
    UpdatePrompt p;
    // An error is settled without looking at info, which need not hold an answer then.
    if (resultKind == kUpdateResultError) {
        p.kind = UpdatePromptKind::Warning;
        p.caption = kUpdateCheckCaption;
        p.text = error;
    } else if (resultKind == kUpdateResultInfo && info.hasUpdate) {
        p.kind = UpdatePromptKind::Question;
        p.caption = kUpdateQuestionCaption;
        p.text = updateQuestionText(info);
    } else if (resultKind == kUpdateResultInfo) {
        p.kind = UpdatePromptKind::Information;
        p.caption = kUpdateCheckCaption;
        p.text = upToDateText();
    }
    return p;
}

int updateProgressPercent(std::uint64_t got, std::uint64_t total) {
    if (total == 0) return -1;
    // Also caps a transfer that outruns the announced length, and guarantees got < total for the
    // loop below.
    if (got >= total) return 100;
    // floor(100 * got / total) without the product: add got a hundred times,
    // keeping the remainder below total.
    int percent = 0;
    std::uint64_t rest = 0;
    for (int i = 0; i < 100; ++i) {
        // Same as rest + got >= total, but that sum could overflow. For 3 of 8 the loop carries 37
        // times and leaves rest at 4, as 300 = 37 * 8 + 4.
        if (got >= total - rest) {
            rest = got - (total - rest);
            ++percent;
        } else {
            rest += got;
        }
    }
    return percent;
}

std::string updateProgressText(std::uint64_t got, std::uint64_t total) {
    int percent = updateProgressPercent(got, total);
    if (percent < 0) return "正在下载更新…";
    return "正在下载更新 " + std::to_string(percent) + "%";
}

} // namespace zel
