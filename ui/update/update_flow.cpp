/*
 * Decides when a download's progress is worth posting and edits it into or out of the subtitle
 * text. The subtitle itself is the only record of the progress on show: adding one first strips
 * the old.
 */
#include "ui/update/update_flow.h"

namespace zel {

namespace {

constexpr std::string_view kProgressLead = "正在下载更新";
constexpr std::string_view kSeparator = "  ·  ";

// "正在下载更新 37%", or "正在下载更新…" while the length is unknown.
std::string progressText(int percent) {
    if (percent < 0) return updateProgressText(0, 0);
    // Passed as a part of 100, so 37 stays 37; anything above is held at 100.
    return updateProgressText(static_cast<std::uint64_t>(percent > 100 ? 100 : percent), 100);
}

} // namespace

bool UpdateProgressSteps::next(std::uint64_t got, std::uint64_t total, int& percent) {
    const int now = updateProgressPercent(got, total);
    // percent is left untouched when nothing is due.
    if (now == last_) return false;
    last_ = now;
    percent = now;
    return true;
}

std::string subtitleWithoutProgress(std::string_view subtitle) {
    if (subtitle.substr(0, kProgressLead.size()) == kProgressLead) return {};
    std::string marker(kSeparator);
    marker += kProgressLead;
    // Searches from the end and cuts there: "A  ·  正在下载更新 37%" becomes "A".
    const std::size_t at = subtitle.rfind(marker);
    if (at == std::string_view::npos) return std::string(subtitle);
    return std::string(subtitle.substr(0, at));
}

std::string subtitleWithProgress(std::string_view subtitle, int percent) {
    std::string base = subtitleWithoutProgress(subtitle);
    if (base.empty()) return progressText(percent);
    return base + std::string(kSeparator) + progressText(percent);
}

} // namespace zel
