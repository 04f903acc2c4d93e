/*
 * Lets one instance run at a time: a second one finds the named mutex, brings the first one's
 * window forward and exits, while the first settles which server base URL is in effect.
 */
#include "core/app.h"

#include "core/endpoint.h"
#include "core/settings_store.h"
#include "core/text.h"

#include <windows.h>

namespace zel {

namespace {

std::string environmentBaseUrl() {
    wchar_t buf[2048];
    DWORD n = GetEnvironmentVariableW(L"ZEL_BASE_URL", buf, 2048);
    // A result of 2048 or more is the size needed, not a length copied, so buf holds nothing
    // usable.
    if (n == 0 || n >= 2048) return {};
    return toUtf8(std::wstring_view(buf, n));
}

} // namespace

int runApplication() {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\ZEL_WALL_MASTER_SINGLE_INSTANCE");
    // GetLastError has to be read before another API call can overwrite it.
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        HWND running = FindWindowW(L"ZelWallMain", nullptr);
        if (running) {
            ShowWindow(running, SW_RESTORE);
            SetForegroundWindow(running);
        }
        CloseHandle(mutex);
        return 0;
    }

    applyDeploymentDefaults();
    setServerBaseUrl(resolveBaseUrl({}, environmentBaseUrl()));
    loadSettings();
    setServerBaseUrl(resolveBaseUrl(settings().baseUrl, environmentBaseUrl()));

    if (mutex) CloseHandle(mutex);
    return 0;
}

} // namespace zel
