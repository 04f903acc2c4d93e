#include "core/settings_save.h"

namespace zel {

namespace {

// System error numbers (the values are fixed by the platform).
constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint32_t kSharingViolation = 32;
constexpr std::uint32_t kLockViolation = 33;
constexpr std::uint32_t kHandleDiskFull = 39;
constexpr std::uint32_t kDiskFull = 112;

} // namespace

SaveFailure saveFailureFor(std::uint32_t systemError, bool targetBusy) {
    if (targetBusy) return SaveFailure::FileBusy;
    switch (systemError) {
    case kSharingViolation:
    case kLockViolation:
        return SaveFailure::FileBusy;
    case kAccessDenied:
        return SaveFailure::AccessDenied;
    case kHandleDiskFull:
    case kDiskFull:
        return SaveFailure::DiskFull;
    case kFileNotFound:
    case kPathNotFound:
        return SaveFailure::NoFolder;
    default:
        return SaveFailure::System;
    }
}

std::string saveFailureText(const SaveResult& result) {
    std::string reason;
    switch (result.failure) {
    case SaveFailure::None:
        return std::string();
    case SaveFailure::NoFolder:
        reason = "找不到存放设置的文件夹";
        break;
    case SaveFailure::SecretProtection:
        reason = "无法用 Windows 数据保护加密登录凭据和密钥";
        break;
    case SaveFailure::KeepCopy:
        reason = "无法先备份未能读取的设置文件";
        break;
    case SaveFailure::FileBusy:
        reason = "设置文件正被其他程序占用，请稍后再试";
        break;
    case SaveFailure::AccessDenied:
        reason = "没有写入设置文件的权限";
        break;
    case SaveFailure::DiskFull:
        reason = "磁盘空间不足";
        break;
    case SaveFailure::System:
        reason = "Win32 错误 " + std::to_string(result.systemError);
        break;
    }
    return "保存失败：" + reason;
}

} // namespace zel
