// The version check: its request, the reading of its answer, and every text
// the check and the download show. Pure functions; the requests and the
// message boxes belong to the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

// What the check learnt. `signature` is the Base64 ECDSA P-256 signature
// (r||s, 64 bytes) of the announced file; "" when the answer had none.
struct UpdateInfo {
    bool hasUpdate = false;
    std::string latest;
    std::string notes;
    std::string signature;
};

inline constexpr std::string_view kUpdateCheckCaption = "检查更新";
inline constexpr std::string_view kUpdateQuestionCaption = "更新主控";
inline constexpr std::string_view kUpdateNetworkErrorText = "更新包下载失败：网络错误";
inline constexpr std::string_view kUpdateWriteErrorText = "无法写入更新文件";
inline constexpr std::string_view kUpdateSignatureErrorText = "更新包签名校验失败，已取消更新";
inline constexpr std::string_view kUpdateNotNewerText = "更新包版本不高于当前版本，已取消更新";
inline constexpr std::string_view kUpdateTooLargeText = "更新包下载失败：文件过大";
// A second Yes while a download runs.
inline constexpr std::string_view kUpdateBusyText = "更新正在下载中";

// No build of this program comes near this size: a longer download (or one
// announced longer) is refused.
inline constexpr std::uint64_t kUpdateSizeLimit = 256ull * 1024 * 1024;

// Path of the download, for adminGet (which adds the admin token).
inline constexpr std::string_view kUpdateDownloadPath = "/admin/download/master";

// "/admin/version?channel=master&current=" + the encoded current version;
// adminGet appends "&adminToken=…".
std::string updateCheckPath();

// The check answer; an empty or unusable body reads as no update.
UpdateInfo readUpdateInfo(std::string_view body);

// "发现新版本 v<latest>\n<notes>\n是否立即下载更新并重启？"
std::string updateQuestionText(const UpdateInfo& info);
// "当前已是最新版本 v" + currentVersion
std::string upToDateText();

// What MSG_UPDATE_RESULT shows. kind 0 carries a check result, kind 2 an
// error text; any other kind shows nothing.
enum class UpdatePromptKind { None, Warning, Question, Information };
struct UpdatePrompt {
    UpdatePromptKind kind = UpdatePromptKind::None;
    std::string caption;
    std::string text;
};
inline constexpr int kUpdateResultInfo = 0;
inline constexpr int kUpdateResultError = 2;
UpdatePrompt updatePrompt(int resultKind, const UpdateInfo& info, std::string_view error);

// Share of the announced length received, 0..100; -1 when no length was
// announced.
int updateProgressPercent(std::uint64_t got, std::uint64_t total);
// The main window's line while the download runs: "正在下载更新 37%", or
// "正在下载更新…" while the length is unknown.
std::string updateProgressText(std::uint64_t got, std::uint64_t total);

} // namespace zel
