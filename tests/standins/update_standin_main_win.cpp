// Stand-in for a new build of the console in update tests: when started it
// appends one line to a marker file, gives the sign a build gives once its
// first window shows (the console's own code for it) and ends, without any
// window. With ZEL_UPDATE_STANDIN_SILENT=1 it ends without the sign, as a
// build that dies at once. The marker is the file named by
// ZEL_UPDATE_STANDIN_MARKER, else "update-standin.marker" beside the
// executable. The line: "started <pid> <own path>", and " restored" when it
// was started again after a failed update.
#include <windows.h>

#include "update/update_signal_win.h"

#include <string>
#include <vector>

namespace {

std::wstring ownPath() {
    std::vector<wchar_t> buffer(32768);
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::wstring(buffer.data(), n < buffer.size() ? n : 0);
}

std::wstring markerPath(const std::wstring& self) {
    wchar_t given[32768];
    DWORD n = GetEnvironmentVariableW(L"ZEL_UPDATE_STANDIN_MARKER", given, 32768);
    if (n > 0 && n < 32768) return std::wstring(given, n);
    std::size_t slash = self.rfind(L'\\');
    std::wstring folder = slash == std::wstring::npos ? L"." : self.substr(0, slash);
    return folder + L"\\update-standin.marker";
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

} // namespace

bool silent() {
    wchar_t value[4] = {};
    return GetEnvironmentVariableW(L"ZEL_UPDATE_STANDIN_SILENT", value, 4) == 1 && value[0] == L'1';
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const bool restored = zel::takeRestoredNote();
    const std::wstring self = ownPath();
    HANDLE file = CreateFileW(markerPath(self).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    const std::string line = "started " + std::to_string(GetCurrentProcessId()) + " " + utf8(self) +
                             (restored ? " restored" : "") + "\r\n";
    DWORD wrote = 0;
    BOOL ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr);
    CloseHandle(file);
    if (!silent()) zel::signalUpdateStarted();
    return ok && wrote == line.size() ? 0 : 1;
}
