#include "app/app_win.h"

#include "app/library_search_win.h"
#include "core/app_state.h"

#include "core/endpoint.h"
#include "core/handle_win.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "ui/login/login_window_win.h"
#include "ui/main/main_window_win.h"
#include "update/update_check.h"
#include "update/update_files.h"
#include "update/update_signal_win.h"
#include "update/update_swap_win.h"

#include <windows.h>

namespace zel {

namespace {

std::string environmentBaseUrl() {
    wchar_t buf[2048];
    DWORD n = GetEnvironmentVariableW(L"ZEL_BASE_URL", buf, 2048);
    if (n == 0 || n >= 2048) return {};
    return toUtf8(std::wstring_view(buf, n));
}

// A box about the update, with no window left (or yet) to own it.
void showUpdateNote(const std::wstring& text) {
    MessageBoxW(nullptr, text.c_str(), toWide(kUpdateCheckCaption).c_str(),
                MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

} // namespace

int runApplication() {
    // Before anything else can load a library by name.
    restrictLibrarySearch();
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    // The mutex lives until the run ends (an update then starts the new build).
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, L"Local\\ZEL_WALL_MASTER_SINGLE_INSTANCE"));
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        // Another console runs: bring its main window forward (it has none
        // while it shows its login window) and leave.
        if (HWND running = FindWindowW(L"ZelWallMain", nullptr)) {
            ShowWindow(running, SW_RESTORE);
            SetForegroundWindow(running);
        }
        return 0;
    }

    // A build put back after a failed update learns it here; a download cut
    // off by a crash leaves files that go now.
    const bool restored = takeRestoredNote();
    removeUpdateLeftovers();
    // A build started by an update is up once its first window shows: it
    // tells the old build, which then ends, and needs it no longer.
    setFirstWindowHook([] {
        signalUpdateStarted();
        removeSetAsideBuild();
    });
    if (restored) showUpdateNote(toWide(kUpdateRestoredText));
    applyDeploymentDefaults();
    const std::string deployedBaseUrl = deploymentDefaults().baseUrl;
    for (;;) {
        setServerBaseUrl(resolveBaseUrl({}, environmentBaseUrl(), deployedBaseUrl));
        loadSettings();
        if (!settings().baseUrl.empty()) setServerBaseUrl(settings().baseUrl);

        if (!runLoginWindow()) break;
        runMainWindow(consoleShellParts());
        if (quitRequested.load()) break;
        // Logged out, expired, banned or closed: back to the login window,
        // which offers the saved logins that remain or the form for a new one.
    }
    // An update swapped in during the run starts now, once the marker is free
    // for it; a swap that could not be undone is tried once more.
    mutex.reset();
    const std::string repair = repairPendingUpdate();
    if (!repair.empty()) showUpdateNote(toWide(repair));
    const PendingUpdateEnd update = startPendingUpdate();
    if (!update.text.empty()) showUpdateNote(toWide(update.text));
    return 0;
}

} // namespace zel
