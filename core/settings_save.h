// The outcome of writing a file whole (the settings file, a download), and
// the line the local services panel shows when saving the settings failed.
#pragma once

#include <cstdint>
#include <string>

namespace zel {

enum class SaveFailure {
    None,
    NoFolder,         // the folder for the file is unknown or cannot be made
    SecretProtection, // a secret could not be protected: nothing was written
    KeepCopy,         // a file that was not fully read could not be kept aside first
    FileBusy,         // another program holds the file (a reader without delete sharing)
    AccessDenied,     // this user may not write there
    DiskFull,
    System, // any other system error (systemError says which)
};

struct SaveResult {
    SaveFailure failure = SaveFailure::None;
    std::uint32_t systemError = 0; // the system's error number, 0 when none applies
    explicit operator bool() const { return failure == SaveFailure::None; }
};

// How a system error number of a failed open, write or rename reads.
// `targetBusy`: the file being replaced could not be opened for deletion
// because another program holds it.
SaveFailure saveFailureFor(std::uint32_t systemError, bool targetBusy);

// "保存失败：" and the reason; "" for a save that succeeded.
std::string saveFailureText(const SaveResult& result);

} // namespace zel
