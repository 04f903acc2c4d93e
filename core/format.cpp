/*
 * Turns numeric text into display strings: each formatter parses the leading integer, prints it
 * into a fixed buffer with snprintf and widens the result. Text without a leading number parses as
 * 0 and is shown as zero would be.
 */
#include "core/format.h"

#include "core/json.h"

#include <cstdio>
#include <ctime>

namespace zel {

namespace {

std::wstring widenAscii(const char* s) {
    std::wstring w;
    for (; *s; ++s)
        w += static_cast<wchar_t>(static_cast<unsigned char>(*s));
    return w;
}

// Both variants fill the caller's struct instead of the C library's shared one, so threads don't
// overwrite each other's result.
bool localCalendar(std::time_t t, std::tm& out) {
#ifdef _WIN32
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

} // namespace

std::wstring formatTimestampMs(std::string_view ms) {
    int64_t v = parseInt64Prefix(ms);
    if (v <= 0) return {};
    std::tm tm{};
    if (!localCalendar(static_cast<std::time_t>(v / 1000), tm)) return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return widenAscii(buf);
}

std::wstring formatDuration(std::string_view seconds) {
    int32_t v = parseInt32Prefix(seconds);
    if (v < 0) v = 0;
    char buf[32];
    // Minutes aren't carried into hours: 3725 gives 62:05.
    std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(v / 60), static_cast<int>(v % 60));
    return widenAscii(buf);
}

std::wstring formatFileSize(std::string_view bytes) {
    int64_t v = parseInt64Prefix(bytes);
    if (v <= 0) return L"0 KB";
    char buf[48];
    // 1536 gives 1.5 KB and 1572864 gives 1.5 MB.
    if (v < 1048576)
        std::snprintf(buf, sizeof buf, "%.1f KB", static_cast<double>(v) / 1024.0);
    else
        std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(v) / 1048576.0);
    return widenAscii(buf);
}

} // namespace zel
