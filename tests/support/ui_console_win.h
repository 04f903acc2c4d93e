// Setting the console up for window tests: the settings file beside an
// executable, saved logins with real tokens of the substitute server, and
// copies of zelwall.exe run as separate processes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/settings.h"

namespace zeltest {

// A saved login as the settings file holds it (tokens in plain text, which
// the console accepts and protects at its next save).
std::string accountJson(const zel::SavedAccount& a);
// {"deviceId":…,"baseUrl":…,"accounts":[…]}
std::string settingsJson(const std::vector<zel::SavedAccount>& accounts,
                         const std::string& baseUrl = {}, const std::string& deviceId = "dev-ui");

zel::SavedAccount studentLogin(const std::string& sid); // a fresh token from the server
zel::SavedAccount adminLogin();                         // a fresh administrator token

// This test process's own settings: writes the file beside the test
// executable (removes it for an empty text) and loads it into a fresh record.
void useOwnSettings(const std::string& fileText);
std::string ownSettingsFile();

// The substitute server's journal entries after `since` whose endpoint is `path`.
struct JournalEntry {
    std::string method;
    std::string path;
    std::string target;
    std::string body;
};
std::vector<JournalEntry> journalFor(const std::string& path, int since = 0);

// zelwall.exe copied into a folder of its own, so that it has its own
// settings file, and started there.
class ConsoleProcess {
  public:
    // folder: a name under the build folder's "uitest" folder.
    explicit ConsoleProcess(const std::string& folder);
    ~ConsoleProcess();
    ConsoleProcess(const ConsoleProcess&) = delete;
    ConsoleProcess& operator=(const ConsoleProcess&) = delete;

    void writeSettings(const std::string& text);
    // Any file beside the copy (a deployment file, say).
    void writeFile(const std::string& name, const std::string& text);
    std::wstring path(const std::string& name) const;
    std::string readSettings() const;
    // Starts another process of the copy, with ZEL_BASE_URL set (empty: unset).
    bool start(const std::string& baseUrlVariable);
    DWORD pid() const { return process_.dwProcessId; }
    // Waits for the process to end; false on timeout.
    bool waitExit(int timeoutMs, DWORD& exitCode);
    // Runs a second instance of the same copy and waits for it to end.
    bool runAnother(const std::string& baseUrlVariable, int timeoutMs, DWORD& exitCode);

  private:
    std::wstring folder_;
    PROCESS_INFORMATION process_{};
};

} // namespace zeltest
