// Libraries loaded by name once the console runs: never from the program's
// folder or the current one.
#include "app/library_search_win.h"
#include "core/text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

std::wstring besideThisProgram(const wchar_t* name) {
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 4);
    std::wstring p(buf, n);
    return p.substr(0, p.find_last_of(L"\\/") + 1) + name;
}

// zel_probe_library.dll is built beside the test programs; another user of
// the computer could put a library of any name there or in the current folder.
TEST(LibrarySearch, NothingLoadedByNameComesFromTheProgramsOrTheCurrentFolder) {
    const std::wstring probe = besideThisProgram(L"zel_probe_library.dll");
    ASSERT_NE(GetFileAttributesW(probe.c_str()), INVALID_FILE_ATTRIBUTES);
    // Windows' own order would take it from beside the program.
    HMODULE before = LoadLibraryW(L"zel_probe_library.dll");
    ASSERT_NE(before, nullptr) << GetLastError();
    FreeLibrary(before);

    wchar_t current[MAX_PATH * 4];
    GetCurrentDirectoryW(MAX_PATH * 4, current);
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring folder =
        std::wstring(temp) + L"zel-library-search-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring copy = folder + L"\\zel_probe_copy.dll";
    ASSERT_TRUE(CopyFileW(probe.c_str(), copy.c_str(), FALSE));
    SetCurrentDirectoryW(folder.c_str());

    ASSERT_TRUE(zel::restrictLibrarySearch());
    EXPECT_EQ(LoadLibraryW(L"zel_probe_library.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadLibraryW(L"zel_probe_copy.dll"), nullptr);
    // The system's own libraries still load, and a library named by its full path.
    HMODULE system = LoadLibraryW(L"version.dll");
    EXPECT_NE(system, nullptr);
    if (system) FreeLibrary(system);
    HMODULE full = LoadLibraryW(copy.c_str());
    EXPECT_NE(full, nullptr);
    if (full) FreeLibrary(full);

    SetCurrentDirectoryW(current);
    DeleteFileW(copy.c_str());
    RemoveDirectoryW(folder.c_str());
}

} // namespace
