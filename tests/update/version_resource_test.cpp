// The executable's version resource carries the version the check sends.
#include "update/version.h"

#include "update_env_win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace zel;
using namespace zeltest;

namespace {

// VS_FIXEDFILEINFO of an executable's version resource, read as data.
bool fixedFileInfo(const std::wstring& exe, VS_FIXEDFILEINFO& out) {
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return false;
    bool found = false;
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
    const auto* bytes = static_cast<const unsigned char*>(loaded ? LockResource(loaded) : nullptr);
    const DWORD size = info ? SizeofResource(module, info) : 0;
    for (DWORD i = 0; bytes && i + sizeof out <= size; i += 4) {
        DWORD signature = 0;
        std::memcpy(&signature, bytes + i, sizeof signature);
        if (signature == 0xFEEF04BD) {
            std::memcpy(&out, bytes + i, sizeof out);
            found = true;
            break;
        }
    }
    FreeLibrary(module);
    return found;
}

TEST(VersionResource, MatchesTheCurrentVersion) {
    VS_FIXEDFILEINFO info{};
    ASSERT_TRUE(fixedFileInfo(buildPath("zelwall.exe"), info));
    const std::string file = std::to_string(HIWORD(info.dwFileVersionMS)) + "." +
                             std::to_string(LOWORD(info.dwFileVersionMS)) + "." +
                             std::to_string(HIWORD(info.dwFileVersionLS));
    const std::string product = std::to_string(HIWORD(info.dwProductVersionMS)) + "." +
                                std::to_string(LOWORD(info.dwProductVersionMS)) + "." +
                                std::to_string(HIWORD(info.dwProductVersionLS));
    EXPECT_EQ(file, currentVersion);
    EXPECT_EQ(product, currentVersion);
    EXPECT_EQ(currentVersion, "1.8.8");
}

} // namespace
