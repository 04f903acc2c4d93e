// Creating the supervised process: hidden, with the environment block, the
// append-mode log files as its standard handles and the working folder.
#include "core/text.h"
#include "svc/command_line.h"
#include "svc/managed_process_win.h"
#include "svc/status_text.h"

#include <vector>

namespace zel::svc {

namespace {

// Opened for appending, created when missing, shared for reading and writing
// and inheritable, so the child writes through it.
UniqueHandle openAppendLog(const std::string& path) {
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof(sa);
    sa.bInheritHandle = TRUE;
    return adoptHandle(CreateFileW(toWide(path).c_str(), FILE_APPEND_DATA,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::wstring environmentFor(const EnvList& env) {
    wchar_t* block = GetEnvironmentStringsW();
    std::vector<std::wstring> inherited = splitEnvironmentStrings(block);
    if (block) FreeEnvironmentStringsW(block);
    return buildEnvironmentBlock(inherited, env);
}

// A bare program name ("node", "frpc") is looked up on the search path with
// ".exe" added; a name that is not found stays as it is and fails to start.
std::wstring programFile(const std::string& exePath) {
    std::wstring name = toWide(exePath);
    if (hasFolderPart(exePath)) return name;
    std::vector<wchar_t> buf(MAX_PATH);
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD n = SearchPathW(nullptr, name.c_str(), L".exe", static_cast<DWORD>(buf.size()),
                              buf.data(), nullptr);
        if (n == 0) break;
        if (n < buf.size()) return std::wstring(buf.data(), n);
        buf.resize(n + 1);
    }
    return name;
}

} // namespace

void releaseLaunchLocked(ManagedProcess& p) {
    p.process.reset();
    p.thread.reset();
    p.stdoutHandle.reset();
    p.stderrHandle.reset();
    p.processId = 0;
    p.threadId = 0;
    p.launched = false;
}

bool launchLocked(ManagedProcess& p) {
    p.lastError.clear();
    if (p.exePath.empty()) {
        p.lastError = std::string(kEmptyPathError);
        return false;
    }
    std::wstring environment = environmentFor(p.env);

    p.stdoutHandle.reset();
    p.stderrHandle.reset();
    if (!p.stdoutLog.empty()) {
        p.stdoutHandle = openAppendLog(p.stdoutLog);
        if (!p.stderrLog.empty()) p.stderrHandle = openAppendLog(p.stderrLog);
    }
    // Without the stdout file nothing is redirected, not even standard error.
    if (!p.stdoutHandle) p.stderrHandle.reset();

    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    if (p.stdoutHandle) {
        si.dwFlags |= STARTF_USESTDHANDLES;
        si.hStdInput = nullptr;
        si.hStdOutput = p.stdoutHandle.get();
        si.hStdError = p.stderrHandle ? p.stderrHandle.get() : p.stdoutHandle.get();
    }

    std::wstring program = programFile(p.exePath);
    std::wstring line = toWide(commandLine(p.exePath, p.args));
    std::wstring folder = toWide(p.workDir);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                        folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
        DWORD error = GetLastError();
        p.lastError = launchErrorText(error);
        p.stdoutHandle.reset();
        p.stderrHandle.reset();
        return false;
    }
    // A relaunch replaces the handles of the exited process only now, so a
    // failed relaunch still shows how the last run ended.
    CloseHandle(pi.hThread);
    p.thread.reset();
    p.process.reset(pi.hProcess);
    p.processId = pi.dwProcessId;
    p.threadId = pi.dwThreadId;
    p.launched = true;
    return true;
}

} // namespace zel::svc
