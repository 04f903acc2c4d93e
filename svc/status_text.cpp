/*
 * Builds the status and error texts purely from the values passed in, with no shared state.
 */
#include "svc/status_text.h"

namespace zel::svc {

std::string statusLine(const StatusFacts& f) {
    // Tested first, so adoption wins whatever the other facts say.
    if (f.reusedExternal) return std::string(kStatusAdopted);
    if (!f.launched) return std::string(kStatusNotStarted);
    if (f.exitCodeRead && f.queriedExitCode == kStillActive)
        return "运行中 · PID " + std::to_string(f.processId);
    std::uint32_t code = f.exitCodeRead ? f.queriedExitCode : f.recordedExitCode;
    // The signed cast shows 0xC0000005 as -1073741819; the recorded code serves when the query
    // failed.
    return "已退出 · 码 " + std::to_string(static_cast<std::int32_t>(code));
}

std::string launchErrorText(std::uint32_t error) {
    return "启动失败 · Win32 错误 " + std::to_string(error);
}

std::string restartLimitText(std::int32_t limit) {
    return "连续退出 " + std::to_string(limit) + " 次，已停止自动重启";
}

std::string statusWithReason(std::string_view status, std::string_view lastError) {
    std::string line(status);
    if (!lastError.empty()) {
        line += "（";
        line += lastError;
        line += "）";
    }
    return line;
}

} // namespace zel::svc
