/*
 * Connects the settings record to the disk: it locates the files beside the executable, protects
 * secrets with the Windows data protection API and replaces the settings file through a temporary
 * one. loadSettings notes whether the file on disk holds something that was not understood, and
 * saveSettings then keeps a copy before overwriting it. The account functions change the list,
 * apply the selection and save, in that order, because saveSettings takes the current login from
 * the session snapshot. applyDeploymentDefaults must run before loadSettings, or it would
 * overwrite the keys read from the file.
 */
#include "core/settings_store.h"

#include "core/text.h"

#include <windows.h>
#include <dpapi.h>
#include <rpc.h>

#include <atomic>
#include <memory>
#include <vector>

namespace zel {

namespace {

// Tells protected values from plain ones when reading; changing it would make existing protected
// secrets pass for plain text.
constexpr std::string_view kProtectedPrefix = "dpapi:";

struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not null; it is mapped to null
// here so that callers can test the handle with !h.
UniqueHandle openFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
    HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    return UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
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

std::string settingsFilePath() {
    return exeFolder() + "\\master-settings.json";
}
std::string deploymentFilePath() {
    return exeFolder() + "\\master-deploy.json";
}

SecretCodec userSecretCodec() {
    return {protectValue, unprotectValue};
}

bool readWholeFile(const std::string& path, std::string& out) {
    out.clear();
    UniqueHandle h = openFile(toWide(path), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (!h) return false;
    LARGE_INTEGER size{};
    // The upper bound keeps the remaining byte count within the DWORD that ReadFile takes.
    if (!GetFileSizeEx(h.get(), &size) || size.QuadPart > 0x7FFFFFFF) return false;
    out.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t got = 0;
    while (got < out.size()) {
        DWORD n = 0;
        DWORD want = static_cast<DWORD>(out.size() - got);
        if (!ReadFile(h.get(), out.data() + got, want, &n, nullptr) || n == 0) break;
        got += n;
    }
    // A read that ends early still returns true with the bytes received, so callers must check
    // that the content is complete.
    out.resize(got);
    return true;
}

bool writeFileReplacing(const std::string& path, std::string_view data, std::size_t failAfter) {
    std::wstring target = toWide(path);
    std::wstring temp = target + L".tmp";
    bool ok = false;
    {
        // Opened without sharing, so the handle has to be closed by the end of this block before
        // the file can be renamed.
        UniqueHandle h = openFile(temp, GENERIC_WRITE, 0, CREATE_ALWAYS);
        if (!h) return false;
        // With 100 bytes of data and failAfter 40, 40 bytes are written, done differs from
        // data.size(), and the temporary file is deleted with the target untouched.
        std::size_t allowed = data.size() < failAfter ? data.size() : failAfter;
        std::size_t done = 0;
        while (done < allowed) {
            DWORD n = 0;
            DWORD want = static_cast<DWORD>(allowed - done);
            if (!WriteFile(h.get(), data.data() + done, want, &n, nullptr) || n == 0) break;
            done += n;
        }
        // Flushing before the rename matters: otherwise the new name could refer to data that had
        // not reached the disk when power failed.
        ok = done == data.size() && FlushFileBuffers(h.get());
    }
    if (ok)
        ok = MoveFileExW(temp.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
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

// Separates a missing file, which leaves nothing to preserve, from one that exists but cannot be
// read; readWholeFile returns false for both.
FileRead readSettingsFile(const std::string& path, std::string& out) {
    out.clear();
    const std::wstring wide = toWide(path);
    UniqueHandle h = openFile(wide, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (!h) {
        // Must be fetched before another system call can replace the error code.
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

void loadSettings() {
    std::string content;
    const FileRead read = readSettingsFile(settingsFilePath(), content);
    // Set before the early return and before any save below. For an unreadable file the content is
    // empty, so the record stays unchanged while the flag still protects the file.
    g_fileNeedsCopy.store(
        read == FileRead::Unreadable ||
        (read == FileRead::Read && !content.empty() && !settingsFullyUnderstood(content)));
    if (content.empty()) return;
    bool changed = mergeSettingsText(settings(), content, userSecretCodec(), generateDeviceId);
    applySelectedAccount();
    if (changed) saveSettings();
}

bool saveSettings() {
    // A secret that cannot be protected fails the whole save: the file keeps
    // what it held rather than losing a login's token.
    std::optional<std::string> text =
        settingsText(settings(), sessionSnapshot(), userSecretCodec());
    if (!text) return false;
    const std::string path = settingsFilePath();
    // A file that was not fully read is kept aside first; while that is not
    // possible (still locked, say) nothing replaces it.
    if (g_fileNeedsCopy.load()) {
        if (!keepCopyOfFile(path)) return false;
        // Cleared only after the copy succeeded: a failed copy is tried again at the next save,
        // and a successful one is not repeated.
        g_fileNeedsCopy.store(false);
    }
    return writeFileReplacing(path, *text); // a failed save stays silent to the user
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
