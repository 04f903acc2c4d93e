// The executable's version resource carries the version the check sends, and
// the reader of a downloaded image finds the version Windows finds.
#include "update/build_version.h"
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
    // Mapping the file as data means the program's code never runs and its imports aren't loaded,
    // while the image-resource flag still lets the resource functions below find their way through
    // it.
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return false;
    bool found = false;
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
    const auto* bytes = static_cast<const unsigned char*>(loaded ? LockResource(loaded) : nullptr);
    const DWORD size = info ? SizeofResource(module, info) : 0;
    // The fixed block follows a header and a padded key string, so it is searched for by its
    // signature in steps of four bytes, the alignment it has inside the resource. The bound leaves
    // room for a whole structure, so the copy cannot run past the resource. With no resource,
    // bytes is null and the loop is skipped.
    for (DWORD i = 0; bytes && i + sizeof out <= size; i += 4) {
        DWORD signature = 0;
        std::memcpy(&signature, bytes + i, sizeof signature);
        if (signature == 0xFEEF04BD) {
            std::memcpy(&out, bytes + i, sizeof out);
            found = true;
            break;
        }
    }
    // out already holds a copy, so nothing points into the mapping once it is released.
    FreeLibrary(module);
    return found;
}

TEST(VersionResource, MatchesTheCurrentVersion) {
    VS_FIXEDFILEINFO info{};
    ASSERT_TRUE(fixedFileInfo(buildPath("zelwall.exe"), info));
    // Each 32-bit field packs two 16-bit numbers. For 1.8.8 the MS field is 0x00010008, giving 1
    // and 8, and the high word of LS gives the last 8. The fourth number is left out.
    const std::string file = std::to_string(HIWORD(info.dwFileVersionMS)) + "." +
                             std::to_string(LOWORD(info.dwFileVersionMS)) + "." +
                             std::to_string(HIWORD(info.dwFileVersionLS));
    const std::string product = std::to_string(HIWORD(info.dwProductVersionMS)) + "." +
                                std::to_string(LOWORD(info.dwProductVersionMS)) + "." +
                                std::to_string(HIWORD(info.dwProductVersionLS));
    EXPECT_EQ(file, currentVersion);
    EXPECT_EQ(product, currentVersion);
    // The literal pins the constant itself, so a version bump has to change this line and the
    // first row of the table in the next test.
    EXPECT_EQ(currentVersion, "1.8.8");
}

// What readImageFileVersion reads from an image's bytes is what the system's
// own resource functions find in the same file.
TEST(VersionResource, ReadFromTheBytesAsWindowsReadsIt) {
    struct Case {
        const char* file;
        BuildVersion want;
    };
    const Case cases[] = {
        {"zelwall.exe", {1, 8, 8, 0}},
        {"update_standin.exe", {1, 9, 0, 0}},
        {"update_standin_old.exe", {1, 8, 7, 0}},
    };
    for (const Case& c : cases) {
        VS_FIXEDFILEINFO info{};
        ASSERT_TRUE(fixedFileInfo(buildPath(c.file), info)) << c.file;
        const BuildVersion system = {HIWORD(info.dwFileVersionMS), LOWORD(info.dwFileVersionMS),
                                     HIWORD(info.dwFileVersionLS), LOWORD(info.dwFileVersionLS)};
        std::string bytes;
        ASSERT_TRUE(readBytes(buildPath(c.file), bytes)) << c.file;
        BuildVersion read{};
        ASSERT_TRUE(readImageFileVersion(bytes, read)) << c.file;
        // The first comparison ties the reader to the system's answer; the second ties it to known
        // numbers, so the two can't pass by agreeing on a wrong version.
        EXPECT_EQ(read, system) << c.file;
        EXPECT_EQ(read, c.want) << c.file;
    }
    // A program without a version resource: this test program.
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::string bytes;
    ASSERT_TRUE(readBytes(self, bytes));
    BuildVersion read{};
    EXPECT_FALSE(readImageFileVersion(bytes, read));
}

} // namespace
