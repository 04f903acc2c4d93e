/*
 * Gives the update a file beside the program that carries the program's own access rights, fills
 * it, lets it be read back, then renames it into place or deletes it. create copies the program's
 * DACL first and hands it to CreateFileW, so the rights are there from the file's first moment.
 * After that the handle is the object's state: write, flush, withContents and place fail once it
 * is closed, and place and discard are what close it. A file that was not placed is deleted when
 * its object is destroyed or assigned over.
 */
#include "update/held_download_win.h"

#include "core/handle_win.h"
#include "core/text.h"
#include "update/update_files.h"

#include <aclapi.h>
#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace zel {

namespace {

// The DACL of `exePath` as a DACL of its own: every entry, inherited ones
// included, made explicit, so the new file has exactly the program's rights
// and nothing the folder passes on changes them. `none` when the file system
// keeps no rights (then there are none to give).
struct ProgramRights {
    // create points the security descriptor at these bytes, so they must stay alive and unmoved
    // until CreateFileW has returned.
    std::vector<unsigned char> acl; // empty with `none`
    bool none = false;
};

bool readProgramRights(const std::wstring& exePath, ProgramRights& out) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (GetNamedSecurityInfoW(exePath.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &raw) != ERROR_SUCCESS)
        return false;
    // dacl points into this block, so the block has to outlive the loop that copies the entries.
    UniqueLocal descriptor(raw);
    if (!dacl) {
        out.none = true;
        return true;
    }
    ACL_SIZE_INFORMATION size{};
    if (!GetAclInformation(dacl, &size, sizeof size, AclSizeInformation)) return false;
    // AclBytesInUse counts the ACL header and its entries, and clearing a flag does not change an
    // entry's size, so the copies fit exactly: an 8-byte header with entries of 20 and 24 bytes
    // needs 52.
    out.acl.assign(std::max<DWORD>(size.AclBytesInUse, sizeof(ACL)), 0);
    auto* copy = reinterpret_cast<PACL>(out.acl.data());
    // The copy keeps the source's revision, because some kinds of entry are not allowed in an ACL
    // of a lower one.
    const DWORD revision = dacl->AclRevision;
    if (!InitializeAcl(copy, static_cast<DWORD>(out.acl.size()), revision)) return false;
    for (DWORD i = 0; i < size.AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        // Entries vary in length with the SID they end in, so AceSize decides how much is copied;
        // the flag is then changed in the copy.
        std::vector<unsigned char> entry(static_cast<const unsigned char*>(ace),
                                         static_cast<const unsigned char*>(ace) + header->AceSize);
        // Clears one bit and leaves the other flags: 0x10 (inherited) becomes 0x00.
        reinterpret_cast<ACE_HEADER*>(entry.data())->AceFlags &= ~INHERITED_ACE;
        // MAXDWORD appends at the end. Windows evaluates entries in order, so a deny entry has to
        // stay ahead of the allow entries it limits.
        if (!AddAce(copy, revision, MAXDWORD, entry.data(), static_cast<DWORD>(entry.size())))
            return false;
    }
    return true;
}

// The system-preferred generator is used with a null algorithm handle, so no provider has to be
// opened or closed here.
bool randomBytes(std::array<unsigned char, 16>& out) {
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool setInformation(HANDLE h, FILE_INFO_BY_HANDLE_CLASS kind, void* info, std::size_t size) {
    return SetFileInformationByHandle(h, kind, info, static_cast<DWORD>(size)) != 0;
}

} // namespace

// Each early return hands back `d` with its handle still invalid, so callers test isOpen() to
// learn of a failure.
HeldDownload HeldDownload::create(const std::wstring& exePath) {
    HeldDownload d;
    ProgramRights rights;
    if (!readProgramRights(exePath, rights)) return d;
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    // With `none` the descriptor pointer stays null, and the system gives the new file its default
    // rights.
    if (!rights.none) {
        if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(rights.acl.data()),
                                       FALSE) ||
            !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
            return d;
        attributes.lpSecurityDescriptor = &descriptor;
    }
    const std::string exe = toUtf8(exePath);
    // A name taken already (by chance, or by anyone) is never opened: a new
    // one is drawn.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::array<unsigned char, 16> random{};
        if (!randomBytes(random)) return d;
        const std::wstring path = toWide(updateFilePath(exe, updateTemporaryName(random)));
        // DELETE access is what later lets place rename and discard delete through this handle,
        // and GENERIC_READ is needed for the mapping in withContents. CREATE_NEW fails on an
        // existing name instead of opening it.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                               &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            d.handle_ = h;
            d.path_ = path;
            return d;
        }
        // Another name helps only against a collision; an error such as a denied folder would just
        // repeat, so it ends the attempts.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return d;
    }
    return d;
}

HeldDownload::HeldDownload(HeldDownload&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)) {
    // Without this the destructor of `other` would delete the file that now belongs here.
    other.handle_ = INVALID_HANDLE_VALUE;
}

HeldDownload& HeldDownload::operator=(HeldDownload&& other) noexcept {
    if (this != &other) {
        // The file held so far is deleted first; otherwise its handle would be lost and the file
        // left behind.
        discard();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = INVALID_HANDLE_VALUE;
    }
    return *this;
}

HeldDownload::~HeldDownload() {
    discard();
}

bool HeldDownload::write(std::string_view bytes) {
    if (!isOpen()) return false;
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit length, so the bytes go in chunks of at most 1 MiB: 2.5 MiB
        // takes three calls when each writes its chunk whole.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD wrote = 0;
        // A short write continues with the remainder, but one that wrote nothing counts as a
        // failure, or the loop might never end.
        if (!WriteFile(handle_, bytes.data(), chunk, &wrote, nullptr) || wrote == 0) return false;
        bytes.remove_prefix(wrote);
    }
    return true;
}

bool HeldDownload::flush() {
    return isOpen() && FlushFileBuffers(handle_) != 0;
}

bool HeldDownload::withContents(const std::function<bool(std::string_view bytes)>& use) const {
    LARGE_INTEGER size{};
    // Windows cannot map an empty file, and in a 32-bit process a size above SIZE_MAX would not
    // fit the view's length.
    if (!isOpen() || !GetFileSizeEx(handle_, &size) || size.QuadPart <= 0 ||
        static_cast<unsigned long long>(size.QuadPart) > SIZE_MAX)
        return false;
    HANDLE mapping = CreateFileMappingW(handle_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) return false;
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    bool result = false;
    if (view) {
        // The bytes are valid only during this call; `use` must not keep the view.
        result = use(std::string_view(static_cast<const char*>(view),
                                      static_cast<std::size_t>(size.QuadPart)));
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return result;
}

bool HeldDownload::place(const std::wstring& to) {
    if (!isOpen()) return false;
    const std::size_t nameBytes = to.size() * sizeof(wchar_t);
    // The name follows the structure's fixed part and its length is given in bytes without a
    // terminator: 10 characters make 20. The structure already has room for one character, so a
    // zero still follows the name.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes, 0);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->FileName, to.data(), nameBytes);
    if (!setInformation(handle_, FileRenameInfo, info, buffer.size())) return false;
    path_ = to;
    // An open handle with write access would keep Windows from starting the file, so it is closed
    // as soon as the rename is done.
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return true;
}

void HeldDownload::discard() {
    // After place the handle is closed, so a later discard or the destructor leaves the placed
    // file alone.
    if (!isOpen()) return;
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    const bool marked = setInformation(handle_, FileDispositionInfo, &gone, sizeof gone);
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    // Deleting by path comes after the close because our own handle does not share deletion and
    // would block it.
    if (!marked) DeleteFileW(path_.c_str());
}

} // namespace zel
