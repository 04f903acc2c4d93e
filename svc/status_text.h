// The one-line status of a supervised program and the notices kept in its
// record's last error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel::svc {

inline constexpr std::string_view kStatusNotStarted = "未启动";
inline constexpr std::string_view kStatusAdopted = "已在运行 · 复用外部实例";
inline constexpr std::string_view kEmptyPathError = "程序路径为空";

// Exit code the platform reports for a process that is still running.
inline constexpr std::uint32_t kStillActive = 259;

// What the status line is made from, read under the record's lock.
struct StatusFacts {
    bool reusedExternal = false;
    bool launched = false;
    bool exitCodeRead = false;         // the exit-code query succeeded
    std::uint32_t queriedExitCode = 0; // its answer
    std::uint32_t recordedExitCode = 0;
    std::uint32_t processId = 0;
};

// "已在运行 · 复用外部实例", "运行中 · PID n", "已退出 · 码 n" (the code as a
// signed 32-bit number) or "未启动".
std::string statusLine(const StatusFacts& facts);

// "启动失败 · Win32 错误 " + the error number in decimal.
std::string launchErrorText(std::uint32_t error);

// "连续退出 " + limit + " 次，已停止自动重启".
std::string restartLimitText(std::int32_t limit);

// A service's status line with the record's last failure in brackets.
std::string statusWithReason(std::string_view status, std::string_view lastError);

} // namespace zel::svc
