// Display formatters for times, durations and sizes. They take text because
// callers pass values read with jsonString straight through.
#pragma once

#include <string>
#include <string_view>

namespace zel {

// "YYYY-MM-DD hh:mm:ss" in local time, or "" when the value is not positive.
std::wstring formatTimestampMs(std::string_view ms);
// "MM:SS" with minutes uncapped; negative values read as 0.
std::wstring formatDuration(std::string_view seconds);
// "0 KB", "%.1f KB" below 1 MiB, "%.1f MB" from there.
std::wstring formatFileSize(std::string_view bytes);

} // namespace zel
