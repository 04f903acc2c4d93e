// A helper of the installer check (tools/test_installer.sh), run under Wine:
//   file_rights_win PATH   prints the owner and every entry of the file's or
//                          folder's access list, one a line:
//                            owner SID
//                            allow|deny SID 0xMASK [OI] [CI] [IO] [ID]
//                          (generic rights mapped to the file rights they
//                          stand for); exit status 1 when it cannot be read.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <string>

namespace {

std::string sidText(PSID sid) {
    LPWSTR text = nullptr;
    if (!sid || !ConvertSidToStringSidW(sid, &text)) return "?";
    std::string out;
    for (const wchar_t* c = text; *c; ++c)
        out += static_cast<char>(*c);
    LocalFree(text);
    return out;
}

DWORD fileRights(DWORD mask) {
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                            FILE_ALL_ACCESS};
    MapGenericMask(&mask, &mapping);
    return mask;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: file_rights_win PATH\n");
        return 2;
    }
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const DWORD r = GetNamedSecurityInfoW(argv[1], SE_FILE_OBJECT,
                                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                          &owner, nullptr, &dacl, nullptr, &sd);
    if (r != ERROR_SUCCESS) {
        std::fprintf(stderr, "cannot read the rights: error %lu\n", r);
        return 1;
    }
    std::printf("owner %s\n", sidText(owner).c_str());
    if (!dacl) std::printf("allow S-1-1-0 0x%08lx\n", fileRights(GENERIC_ALL)); // no list: anyone
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) continue;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        const char* kind = header->AceType == ACCESS_ALLOWED_ACE_TYPE  ? "allow"
                           : header->AceType == ACCESS_DENIED_ACE_TYPE ? "deny"
                                                                       : nullptr;
        if (!kind) continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace); // same layout for deny
        std::string flags;
        if (header->AceFlags & OBJECT_INHERIT_ACE) flags += " OI";
        if (header->AceFlags & CONTAINER_INHERIT_ACE) flags += " CI";
        if (header->AceFlags & INHERIT_ONLY_ACE) flags += " IO";
        if (header->AceFlags & INHERITED_ACE) flags += " ID";
        std::printf("%s %s 0x%08lx%s\n", kind,
                    sidText(const_cast<DWORD*>(&allowed->SidStart)).c_str(),
                    fileRights(allowed->Mask), flags.c_str());
    }
    LocalFree(sd);
    return 0;
}
