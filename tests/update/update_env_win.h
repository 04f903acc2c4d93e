// Shared helpers of the update tests: the test keys and the signed stand-in
// made by the build (update-keys), folders of their own under the build
// folder, and whole-file reads and listings.
#pragma once

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text.h"

namespace zeltest {

inline std::wstring buildPath(const std::string& relative) {
    std::wstring path = zel::toWide("Z:" ZEL_BINARY_DIR "/" + relative);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

inline bool readBytes(const std::wstring& path, std::string& out) {
    out.clear();
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    char buf[65536];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(h, buf, sizeof buf, &got, nullptr) != 0) && got > 0)
        out.append(buf, got);
    CloseHandle(h);
    return ok;
}

inline std::string readText(const std::wstring& path) {
    std::string text;
    readBytes(path, text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

inline bool writeBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD wrote = 0;
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    CloseHandle(h);
    return ok && wrote == bytes.size();
}

// Names in a folder, sorted (without "." and "..").
inline std::vector<std::wstring> listFolder(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(h, &data));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

inline void removeTree(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        for (const std::wstring& name : listFolder(path))
            removeTree(path + L"\\" + name);
        RemoveDirectoryW(path.c_str());
    } else {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
    }
}

// The entries of a file's DACL ("<type> <flags> <mask> <SID>", inherited or
// not alike); "no DACL" when it has none, "unreadable" when it cannot be read.
inline std::vector<std::string> daclEntries(const std::wstring& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
        return {"unreadable"};
    std::vector<std::string> entries;
    if (!dacl) entries.push_back("no DACL");
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) break;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        std::string entry = std::to_string(header->AceType) + " " +
                            std::to_string(header->AceFlags & ~INHERITED_ACE);
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE ||
            header->AceType == ACCESS_DENIED_ACE_TYPE) {
            const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
            wchar_t* sid = nullptr;
            entry += " " + std::to_string(allowed->Mask);
            if (ConvertSidToStringSidW(const_cast<DWORD*>(&allowed->SidStart), &sid)) {
                entry += " " + zel::toUtf8(sid);
                LocalFree(sid);
            }
        }
        entries.push_back(entry);
    }
    LocalFree(sd);
    return entries;
}

// An empty folder under the build folder's "updatetest" folder.
inline std::wstring freshFolder(const std::string& name) {
    CreateDirectoryW(buildPath("updatetest").c_str(), nullptr);
    std::wstring folder = buildPath("updatetest/" + name);
    removeTree(folder);
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// The throwaway keys and the signed stand-ins of this build.
struct UpdateKeys {
    std::string releaseKey; // Base64 SPKI the test executables trust
    std::string otherKey;   // another pair's public key
    std::string standin;    // bytes of update_standin.exe
    std::string releaseSig; // its signature by the release key
    std::string otherSig;   // its signature by the other key
    std::string older;      // bytes of update_standin_old.exe (version 1.8.7)
    std::string olderSig;   // its signature by the release key

    static UpdateKeys load() {
        UpdateKeys k;
        k.releaseKey = readText(buildPath("update-keys/release.pub.b64"));
        k.otherKey = readText(buildPath("update-keys/other.pub.b64"));
        readBytes(buildPath("update_standin.exe"), k.standin);
        k.releaseSig = readText(buildPath("update-keys/update_standin.release.sig"));
        k.otherSig = readText(buildPath("update-keys/update_standin.other.sig"));
        readBytes(buildPath("update_standin_old.exe"), k.older);
        k.olderSig = readText(buildPath("update-keys/update_standin_old.release.sig"));
        return k;
    }
    bool complete() const {
        return !releaseKey.empty() && !otherKey.empty() && standin.size() > 1000 &&
               releaseSig.size() == 88 && otherSig.size() == 88 && older.size() > 1000 &&
               olderSig.size() == 88;
    }
};

} // namespace zeltest
