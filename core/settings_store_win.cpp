#include "core/settings_store.h"

#include "core/handle_win.h"
#include "core/settings_place.h"
#include "core/text.h"

#include <windows.h>
#include <aclapi.h>
#include <dpapi.h>
#include <rpc.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace zel {

namespace {

// Tells protected values from plain ones when reading; changing it would make existing protected
// secrets pass for plain text.
constexpr std::string_view kProtectedPrefix = "dpapi:";

UniqueHandle openFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
    return adoptHandle(CreateFileW(path.c_str(), access, share, nullptr, disposition,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::atomic<bool> g_failProtection{false};

bool protectValue(std::string_view plain, std::string& stored) {
    stored.clear();
    if (plain.empty()) return true;
    if (g_failProtection.load()) return false;
    DATA_BLOB in{static_cast<DWORD>(plain.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    // Never fall back to writing the secret in clear: the save fails instead.
    if (!CryptProtectData(&in, L"ZelWall", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out))
        return false;
    // The API allocates the output itself: it is copied first and then released with LocalFree.
    // The blob is binary, so it needs Base64 to fit in a JSON string.
    std::string blob(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    stored = std::string(kProtectedPrefix) + base64Encode(blob);
    return true;
}

// The output is cleared first, so it is empty whenever false is returned.
bool unprotectValue(std::string_view stored, std::string& plain) {
    plain.clear();
    if (stored.substr(0, kProtectedPrefix.size()) != kProtectedPrefix) {
        plain.assign(stored); // plain value from an older file
        return true;
    }
    std::string blob;
    // The prefix with nothing behind it decodes to an empty blob and counts as a failure, not as
    // an empty secret.
    if (!base64Decode(stored.substr(kProtectedPrefix.size()), blob) || blob.empty()) return false;
    DATA_BLOB in{static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(blob.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return false;
    plain.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // The decrypted buffer is wiped before it is freed, so the secret does not linger in released
    // heap memory.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

// Accepts values protected for this user only: a plain value is refused.
bool unprotectProtectedOnly(std::string_view stored, std::string& plain) {
    plain.clear();
    if (stored.substr(0, kProtectedPrefix.size()) != kProtectedPrefix) return false;
    return unprotectValue(stored, plain);
}

} // namespace

std::wstring exePath() {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        // A path that does not fit is truncated and the return value equals the buffer size, so
        // only a smaller value is a complete path. The buffer doubles from 261 up to 33408
        // characters before giving up.
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string exeFolder() {
    std::wstring p = exePath();
    std::size_t slash = p.find_last_of(L"\\/");
    if (slash != std::wstring::npos) p.resize(slash);
    return toUtf8(p);
}

std::string deploymentFilePath() {
    return exeFolder() + "\\master-deploy.json";
}

bool perComputerInstallation() {
    return deploymentDefaults().perComputer;
}

namespace {

// The user's own local application data folder; empty when unknown.
std::string localAppDataFolder() {
    PWSTR path = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)) && path)
        folder = toUtf8(path);
    CoTaskMemFree(path);
    return folder;
}

} // namespace

std::string settingsFolder() {
    const bool perComputer = perComputerInstallation();
    return settingsFolderFor(perComputer, exeFolder(),
                             perComputer ? localAppDataFolder() : std::string());
}

namespace {

// Makes `folder` when it is missing; false when it cannot be made.
bool makeFolder(const std::string& folder) {
    if (folder.empty()) return false;
    const std::wstring wide = toWide(folder);
    if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string settingsFileIn(const std::string& folder) {
    if (folder.empty()) return folder;
    return folder + "\\" + std::string(kSettingsFileName);
}

} // namespace

bool prepareSettingsFolder() {
    return makeFolder(settingsFolder());
}

std::string settingsFilePath() {
    return settingsFileIn(settingsFolder());
}

SecretCodec userSecretCodec() {
    return {protectValue, unprotectValue};
}

bool readWholeFile(const std::string& path, std::string& out) {
    out.clear();
    // Delete sharing lets a writer replace the file while it is read (the
    // handle keeps reading what was there): a load in one console never makes
    // another console's save fail.
    UniqueHandle h =
        openFile(toWide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (!h) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.get(), &size) || size.QuadPart > 0x7FFFFFFF) return false;
    out.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t got = 0;
    while (got < out.size()) {
        DWORD n = 0;
        DWORD want = static_cast<DWORD>(out.size() - got);
        if (!ReadFile(h.get(), out.data() + got, want, &n, nullptr) || n == 0) break;
        got += n;
    }
    out.resize(got);
    return true;
}

namespace {

constexpr DWORD kBusyRetryMs = 1000;
constexpr DWORD kBusyPauseMs = 50;

// True when another program holds the file so that it cannot be replaced
// (opened without delete sharing); false when it is free or missing, or
// when the refusal is one of rights.
bool heldByAnother(const std::wstring& path) {
    UniqueHandle h = openFile(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              OPEN_EXISTING);
    if (h) return false;
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

SaveResult failed(DWORD error, bool targetBusy = false) {
    return {saveFailureFor(error, targetBusy), error};
}

// A new file beside `target` under a name no other writer (another thread,
// another console in another session) picks: the process id, a counter and
// a retry when the name is taken all the same.
UniqueHandle createTemporary(const std::wstring& target, std::wstring& temp, DWORD& error) {
    static std::atomic<unsigned> counter{0};
    const std::wstring prefix = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = prefix + std::to_wstring(++counter) + L".tmp";
        UniqueHandle h = openFile(temp, GENERIC_WRITE, 0, CREATE_NEW);
        if (h) return h;
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return nullptr;
    }
    return nullptr;
}

} // namespace

SaveResult replaceFileWhole(const std::string& path, std::string_view data, std::size_t failAfter) {
    const std::wstring target = toWide(path);
    std::wstring temp;
    DWORD error = 0;
    {
        UniqueHandle h = createTemporary(target, temp, error);
        if (!h) return failed(error);
        std::size_t allowed = data.size() < failAfter ? data.size() : failAfter;
        std::size_t done = 0;
        while (done < allowed) {
            DWORD n = 0;
            DWORD want = static_cast<DWORD>(allowed - done);
            if (!WriteFile(h.get(), data.data() + done, want, &n, nullptr) || n == 0) break;
            done += n;
        }
        if (done != data.size()) {
            error = done < allowed ? GetLastError() : static_cast<DWORD>(ERROR_HANDLE_DISK_FULL);
        } else if (!FlushFileBuffers(h.get())) {
            error = GetLastError();
        }
    }
    if (error != 0) {
        DeleteFileW(temp.c_str());
        return failed(error);
    }
    // A reader that holds the old file without delete sharing (another
    // console's load, a virus scanner, a backup) makes the rename fail for
    // as long as it holds it, and so does another writer's rename of the
    // same moment: try again for a while, then say why. (The temporary file
    // was made in the folder, so a refusal here is seldom one of rights.)
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyRetryMs);
    for (;;) {
        if (MoveFileExW(temp.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return {};
        error = GetLastError();
        const bool passing = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                             error == ERROR_ACCESS_DENIED;
        if (!passing || std::chrono::steady_clock::now() >= until) {
            const bool busy = error != ERROR_ACCESS_DENIED || heldByAnother(target);
            DeleteFileW(temp.c_str());
            return failed(error, passing && busy);
        }
        Sleep(kBusyPauseMs);
    }
}

bool writeFileReplacing(const std::string& path, std::string_view data, std::size_t failAfter) {
    return static_cast<bool>(replaceFileWhole(path, data, failAfter));
}

// The read result can be ignored: on failure the content is empty and the built-in values are
// returned.
DeploymentDefaults deploymentDefaults() {
    std::string content;
    readWholeFile(deploymentFilePath(), content);
    return parseDeploymentDefaults(content);
}

void applyDeploymentDefaults() {
    DeploymentDefaults d = deploymentDefaults();
    settings().deviceKey = d.deviceKey;
    settings().llamaApiKey = d.llamaApiKey;
}

// Only RPC_S_OK is accepted, so an id that is merely unique on this machine is not used. The
// fallback is the time since system start in milliseconds: 90 seconds after boot it gives
// "dev-90000".
std::string generateDeviceId() {
    UUID id;
    RPC_STATUS st = UuidCreate(&id);
    if (st == RPC_S_OK) {
        RPC_CSTR text = nullptr;
        if (UuidToStringA(&id, &text) == RPC_S_OK && text) {
            std::string s(reinterpret_cast<const char*>(text));
            RpcStringFreeA(&text);
            for (char& c : s)
                if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
            return s;
        }
    }
    return "dev-" + std::to_string(GetTickCount64());
}

namespace {

// A settings file larger than this is not read (ours are a few kilobytes).
constexpr long long kSettingsReadLimit = 256ll << 20;

// A file that was there but could not be read (locked, too large) or was not
// fully understood must be kept aside before a save replaces it: the save
// would write only what could be taken from it.
std::atomic<bool> g_fileNeedsCopy{false};

enum class FileRead { Missing, Read, Unreadable };

FileRead readSettingsFile(const std::string& path, std::string& out) {
    out.clear();
    const std::wstring wide = toWide(path);
    UniqueHandle h =
        openFile(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (!h) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? FileRead::Missing
                   : FileRead::Unreadable;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.get(), &size) || size.QuadPart > kSettingsReadLimit)
        return FileRead::Unreadable;
    h.reset();
    return readWholeFile(path, out) ? FileRead::Read : FileRead::Unreadable;
}

// Copies the file on disk to "<name>.unreadable-<seconds>" beside it.
bool keepCopyOfFile(const std::string& path) {
    const std::wstring from = toWide(path);
    if (GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES) return true; // gone meanwhile
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // FILETIME counts 100-nanosecond units in two 32-bit halves; dividing the joined value by
    // 10,000,000 gives the whole seconds used in the name.
    const unsigned long long ticks =
        (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring to = from + L".unreadable-" + std::to_wstring(ticks / 10000000ull) +
                                (attempt ? L"-" + std::to_wstring(attempt) : L"");
        // TRUE forbids overwriting, so an earlier copy survives. A second copy within the same
        // second gets "-1", and so on up to "-99"; an error other than an existing name ends the
        // attempts.
        if (CopyFileW(from.c_str(), to.c_str(), TRUE)) return true;
        if (GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

} // namespace

namespace {

std::atomic<bool> g_sharedForeign{false};

// True when the file's owner is this user, or an administrator or the system
// (who may change anything anyway): then whoever wrote it last may decide
// what this user's console runs.
bool ownedByThisUserOrAdministrators(const std::wstring& path) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS)
        return false;
    bool trusted = owner && (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                             IsWellKnownSid(owner, WinLocalSystemSid));
    HANDLE token = nullptr;
    if (!trusted && owner && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
            trusted = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid) != 0;
        CloseHandle(token);
    }
    LocalFree(sd);
    return trusted;
}

// The first start of a user of a per-computer installation: what the old
// shared file beside the program held for them, saved at once into their
// own file. False when there was nothing to take over.
bool takeOverSharedFile() {
    const std::string shared = exeFolder() + "\\" + std::string(kSettingsFileName);
    std::string content;
    if (readSettingsFile(shared, content) != FileRead::Read || content.empty()) return false;
    const bool trusted = !g_sharedForeign.load() && ownedByThisUserOrAdministrators(toWide(shared));
    if (!takeOverSharedSettings(settings(), content, trusted, userSecretCodec(),
                                {protectValue, unprotectProtectedOnly}, generateDeviceId))
        return false;
    applySelectedAccount();
    saveSettings();
    return true;
}

} // namespace

void loadSettings() {
    const std::string path = settingsFilePath();
    std::string content;
    const FileRead read = path.empty() ? FileRead::Missing : readSettingsFile(path, content);
    g_fileNeedsCopy.store(
        read == FileRead::Unreadable ||
        (read == FileRead::Read && !content.empty() && !settingsFullyUnderstood(content)));
    if (read == FileRead::Missing && !path.empty() && perComputerInstallation() &&
        takeOverSharedFile())
        return;
    if (content.empty()) return;
    bool changed = mergeSettingsText(settings(), content, userSecretCodec(), generateDeviceId);
    applySelectedAccount();
    if (changed) saveSettings();
}

SaveResult saveSettings() {
    // A secret that cannot be protected fails the whole save: the file keeps
    // what it held rather than losing a login's token.
    std::optional<std::string> text =
        settingsText(settings(), sessionSnapshot(), userSecretCodec());
    if (!text) return {SaveFailure::SecretProtection, 0};
    // The folder is found once: finding it reads the deployment file.
    const std::string folder = settingsFolder();
    if (folder.empty()) return {SaveFailure::NoFolder, 0};
    if (!makeFolder(folder)) return {SaveFailure::NoFolder, GetLastError()};
    const std::string path = settingsFileIn(folder);
    // A file that was not fully read is kept aside first; while that is not
    // possible (still locked, say) nothing replaces it.
    if (g_fileNeedsCopy.load()) {
        if (!keepCopyOfFile(path)) {
            const DWORD error = GetLastError();
            return {SaveFailure::KeepCopy, error};
        }
        g_fileNeedsCopy.store(false);
    }
    return replaceFileWhole(path, *text);
}

void treatSharedSettingsAsForeignForTests(bool foreign) {
    g_sharedForeign.store(foreign);
}

void failSecretProtectionForTests(bool fail) {
    g_failProtection.store(fail);
}

// The result of the save is not checked, so the login is in use in memory even when it could not
// be written.
void rememberAccount(const SavedAccount& a) {
    rememberAccountIn(settings(), a);
    applySelectedAccount();
    saveSettings();
}

void selectAccount(int index) {
    // An invalid index leaves the session and the file untouched.
    if (!selectAccountIn(settings(), index)) return;
    applySelectedAccount();
    saveSettings();
}

void forgetCurrentAccount() {
    forgetCurrentAccountIn(settings());
    applySelectedAccount();
    saveSettings();
}

} // namespace zel
