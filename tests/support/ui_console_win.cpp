/*
 * Prepares settings and processes for tests of the console. Logins made with tokens from the test
 * server are turned into settings JSON, which goes either into this process's own settings file or
 * beside a copy of zelwall.exe. A ConsoleProcess owns one such copy: its constructor clears the
 * old settings, so they are written after construction and before start. Its destructor ends the
 * process if it still runs.
 */
#include "support/ui_console_win.h"

#include "core/json.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "support/devserver_win.h"

namespace zeltest {

namespace {

std::wstring buildFolder() {
    std::wstring dir = zel::toWide("Z:" ZEL_BINARY_DIR);
    for (wchar_t& c : dir)
        if (c == L'/') c = L'\\';
    return dir;
}

// Passes the base URL through this process's own environment, which is shared by all its threads,
// so launches must not overlap. On success the caller owns both handles in `out` and has to close
// them.
bool launch(const std::wstring& exe, const std::wstring& folder, const std::string& baseUrl,
            PROCESS_INFORMATION& out) {
    // The child inherits this process's environment with the variable as asked.
    if (baseUrl.empty())
        SetEnvironmentVariableW(L"ZEL_BASE_URL", nullptr);
    else
        SetEnvironmentVariableW(L"ZEL_BASE_URL", zel::toWide(baseUrl).c_str());
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    // The quotes keep a path with spaces together as one argument. CreateProcessW may write into
    // the command line, so it gets a modifiable buffer.
    std::wstring command = L"\"" + exe + L"\"";
    BOOL ok = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             folder.c_str(), &si, &out);
    // Unset again so that the value does not reach processes started later by other means.
    SetEnvironmentVariableW(L"ZEL_BASE_URL", nullptr);
    return ok != FALSE;
}

} // namespace

std::string accountJson(const zel::SavedAccount& a) {
    return "{\"sid\":" + jsonQuoted(a.sid) + ",\"meName\":" + jsonQuoted(a.name) +
           ",\"token\":" + jsonQuoted(a.token) + ",\"adminToken\":" + jsonQuoted(a.adminToken) +
           ",\"isAdmin\":" + (a.isAdmin ? "true" : "false") +
           ",\"savedAt\":" + std::to_string(a.savedAt) + "}";
}

std::string settingsJson(const std::vector<zel::SavedAccount>& accounts, const std::string& baseUrl,
                         const std::string& deviceId) {
    std::string list;
    for (const zel::SavedAccount& a : accounts) {
        // The comma goes before each account but the first, so no accounts give "[]" and two give
        // "[{...},{...}]".
        if (!list.empty()) list += ",";
        list += accountJson(a);
    }
    return "{\"deviceId\":" + jsonQuoted(deviceId) + ",\"baseUrl\":" + jsonQuoted(baseUrl) +
           ",\"accounts\":[" + list + "]}";
}

zel::SavedAccount studentLogin(const std::string& sid) {
    zel::SavedAccount a;
    a.sid = sid;
    std::string reply =
        devserverControl("POST", "/token", "{\"sid\":" + jsonQuoted(sid) + "}").body;
    a.name = zel::jsonString(reply, "name");
    a.token = zel::jsonString(reply, "token");
    a.adminToken = a.token;
    // A constant instead of the clock, so this field is the same in each run.
    a.savedAt = 1700000000;
    return a;
}

zel::SavedAccount adminLogin() {
    zel::SavedAccount a;
    a.sid = "admin";
    a.name = "admin";
    a.adminToken = devserverAdminToken();
    a.token = a.adminToken;
    a.isAdmin = true;
    a.savedAt = 1700000000;
    return a;
}

std::string ownSettingsFile() {
    std::string text;
    zel::readWholeFile(zel::settingsFilePath(), text);
    return text;
}

void useOwnSettings(const std::string& fileText) {
    if (fileText.empty())
        DeleteFileW(zel::toWide(zel::settingsFilePath()).c_str());
    else
        zel::writeFileReplacing(zel::settingsFilePath(), fileText);
    // The record is emptied, and the selection applied to it, before the file is loaded. Without
    // this, values set by an earlier test could remain where the new file says nothing.
    zel::settings() = zel::MasterSettings{};
    zel::applySelectedAccount();
    zel::loadSettings();
}

std::vector<JournalEntry> journalFor(const std::string& path, int since) {
    std::vector<JournalEntry> out;
    std::string journal = devserverJournal(since);
    for (const std::string& item : zel::jsonArrayItems(zel::jsonArrayText(journal, "requests"))) {
        // The match is exact, so "/a" does not pick up "/a/b". Entries keep the order of the
        // journal.
        if (zel::jsonString(item, "path") != path) continue;
        out.push_back({zel::jsonString(item, "method"), path, zel::jsonString(item, "target"),
                       zel::jsonString(item, "body")});
    }
    return out;
}

ConsoleProcess::ConsoleProcess(const std::string& folder) {
    const std::wstring root = buildFolder() + L"\\uitest";
    // CreateDirectoryW makes a single level, hence root first and then the folder. Its failure on
    // an existing folder is ignored: a folder of an earlier run is used again, and files put there
    // by writeFile stay in it.
    CreateDirectoryW(root.c_str(), nullptr);
    folder_ = root + L"\\" + zel::toWide(folder);
    CreateDirectoryW(folder_.c_str(), nullptr);
    DeleteFileW((folder_ + L"\\master-settings.json").c_str());
    // FALSE lets the copy replace an executable left by an earlier run.
    CopyFileW((buildFolder() + L"\\zelwall.exe").c_str(), (folder_ + L"\\zelwall.exe").c_str(),
              FALSE);
}

ConsoleProcess::~ConsoleProcess() {
    // The handle is null as long as no start has succeeded, and then there is nothing to end or
    // close.
    if (process_.hProcess) {
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.hProcess, 1);
            // TerminateProcess returns before the process is gone. The wait gives it time to end,
            // because a running executable cannot be overwritten by the next copy into this
            // folder.
            WaitForSingleObject(process_.hProcess, 5000);
        }
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
}

void ConsoleProcess::writeSettings(const std::string& text) {
    zel::writeFileReplacing(zel::toUtf8(folder_ + L"\\master-settings.json"), text);
}

void ConsoleProcess::writeFile(const std::string& name, const std::string& text) {
    zel::writeFileReplacing(zel::toUtf8(path(name)), text);
}

std::wstring ConsoleProcess::path(const std::string& name) const {
    return folder_ + L"\\" + zel::toWide(name);
}

std::string ConsoleProcess::readSettings() const {
    std::string text;
    zel::readWholeFile(zel::toUtf8(folder_ + L"\\master-settings.json"), text);
    return text;
}

bool ConsoleProcess::start(const std::string& baseUrlVariable) {
    // process_ holds a single process; a second instance beside it goes through runAnother.
    return launch(folder_ + L"\\zelwall.exe", folder_, baseUrlVariable, process_);
}

bool ConsoleProcess::waitExit(int timeoutMs, DWORD& exitCode) {
    // On a timeout exitCode stays as it was and the process runs on. The handle remains open in
    // either case, so waiting again is possible and the destructor does the closing.
    if (!waitFor([&] { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; },
                 timeoutMs))
        return false;
    return GetExitCodeProcess(process_.hProcess, &exitCode) != FALSE;
}

bool ConsoleProcess::runAnother(const std::string& baseUrlVariable, int timeoutMs,
                                DWORD& exitCode) {
    PROCESS_INFORMATION other{};
    if (!launch(folder_ + L"\\zelwall.exe", folder_, baseUrlVariable, other)) return false;
    bool ended =
        waitFor([&] { return WaitForSingleObject(other.hProcess, 0) == WAIT_OBJECT_0; }, timeoutMs);
    // exitCode is filled only when the instance ended by itself; one that overran the time is
    // terminated and reported as false. process_ is not touched, so pid() still names the first
    // instance.
    if (ended)
        GetExitCodeProcess(other.hProcess, &exitCode);
    else
        TerminateProcess(other.hProcess, 1);
    CloseHandle(other.hProcess);
    CloseHandle(other.hThread);
    return ended;
}

} // namespace zeltest
