// Creating the supervised process: hidden, with the environment block, the
// append-mode log files as its standard handles (the only handles it
// inherits), the working folder, and in a job object of its own.
#include "core/text.h"
#include "svc/command_line.h"
#include "svc/managed_process_win.h"
#include "svc/program_search.h"
#include "svc/status_text.h"

#include <memory>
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

// Names compare as Windows compares them: ordinal, with the system's own
// case table.
int compareNames(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) -
           CSTR_EQUAL;
}

std::wstring environmentFor(const EnvList& env) {
    wchar_t* block = GetEnvironmentStringsW();
    std::vector<std::wstring> inherited = splitEnvironmentStrings(block);
    if (block) FreeEnvironmentStringsW(block);
    return buildEnvironmentBlock(inherited, env, compareNames);
}

// The attribute list that limits what a child inherits to the given handles
// (the console's sockets, the other services' logs and anything else marked
// inheritable stay behind). The handles must outlive the process creation.
class InheritList {
  public:
    explicit InheritList(const std::vector<HANDLE>& handles) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            error_ = GetLastError();
            return;
        }
        list_ = list;
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                       const_cast<HANDLE*>(handles.data()),
                                       handles.size() * sizeof(HANDLE), nullptr, nullptr))
            error_ = GetLastError();
    }
    ~InheritList() {
        if (list_) DeleteProcThreadAttributeList(list_);
    }
    InheritList(const InheritList&) = delete;
    InheritList& operator=(const InheritList&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return error_ ? nullptr : list_; }
    DWORD error() const { return error_; }

  private:
    std::vector<unsigned char> buffer_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
    DWORD error_ = 0;
};

// A job for one launch. A program may still start a process that leaves the
// job on purpose (CREATE_BREAKAWAY_FROM_JOB); everything else it starts stays
// in and ends with it.
UniqueHandle newLaunchJob() {
    UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    return job;
}

// The folders of the PATH variable that a bare name may be found in.
std::wstring searchFolders() {
    std::vector<wchar_t> value(1024);
    for (;;) {
        const DWORD n =
            GetEnvironmentVariableW(L"PATH", value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) return std::wstring();
        if (n < value.size())
            return toWide(absoluteSearchFolders(toUtf8(std::wstring_view(value.data(), n))));
        value.resize(n + 1);
    }
}

// The program file to start. A bare name ("node", "frpc") is looked up, with
// ".exe" added, in the folders PATH names and nowhere else: not in the
// console's folder, not in the current one (the search Windows makes by
// default, and the one CreateProcess makes with a bare name). False, with
// ERROR_FILE_NOT_FOUND, when no folder holds it.
bool programFile(const std::string& exePath, std::wstring& program, DWORD& error) {
    program = toWide(exePath);
    if (hasFolderPart(exePath)) return true;
    const std::wstring folders = searchFolders();
    std::vector<wchar_t> buf(MAX_PATH);
    for (int attempt = 0; !folders.empty() && attempt < 2; ++attempt) {
        DWORD n = SearchPathW(folders.c_str(), program.c_str(), L".exe",
                              static_cast<DWORD>(buf.size()), buf.data(), nullptr);
        if (n == 0) break;
        if (n < buf.size()) {
            program.assign(buf.data(), n);
            return true;
        }
        buf.resize(n + 1);
    }
    error = ERROR_FILE_NOT_FOUND;
    return false;
}

// The job of the run a new launch follows, once that run's own process has
// ended (a relaunch by the monitor, a start after the program ended): what
// it started ends with it now, instead of living on where nothing could stop
// it once the job's handle is gone.
void endEndedRunLocked(ManagedProcess& p) {
    if (!p.job) return;
    if (p.process && WaitForSingleObject(p.process.get(), 0) == WAIT_TIMEOUT) return;
    TerminateJobObject(p.job.get(), 0);
    p.job.reset();
}

} // namespace

void releaseLaunchLocked(ManagedProcess& p) {
    endEndedRunLocked(p);
    p.process.reset();
    p.thread.reset();
    p.job.reset(); // closing it ends nothing
    p.stdoutHandle.reset();
    p.stderrHandle.reset();
    p.processId = 0;
    p.threadId = 0;
    p.launched = false;
}

bool launchLocked(ManagedProcess& p) {
    endEndedRunLocked(p);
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

    // Only the log handles pass to the child.
    std::vector<HANDLE> inherited;
    if (p.stdoutHandle) inherited.push_back(p.stdoutHandle.get());
    if (p.stderrHandle) inherited.push_back(p.stderrHandle.get());
    std::unique_ptr<InheritList> inheritList;
    if (!inherited.empty()) {
        inheritList = std::make_unique<InheritList>(inherited);
        if (!inheritList->list()) {
            p.lastError = launchErrorText(inheritList->error());
            p.stdoutHandle.reset();
            p.stderrHandle.reset();
            return false;
        }
    }

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = inheritList ? sizeof(STARTUPINFOEXW) : sizeof(STARTUPINFOW);
    si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
    if (p.stdoutHandle) {
        si.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        si.StartupInfo.hStdInput = nullptr;
        si.StartupInfo.hStdOutput = p.stdoutHandle.get();
        si.StartupInfo.hStdError = p.stderrHandle ? p.stderrHandle.get() : p.stdoutHandle.get();
    }
    DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
    if (inheritList) {
        si.lpAttributeList = inheritList->list();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

    std::wstring program;
    DWORD searchError = 0;
    if (!programFile(p.exePath, program, searchError)) {
        p.lastError = launchErrorText(searchError);
        p.stdoutHandle.reset();
        p.stderrHandle.reset();
        return false;
    }
    std::wstring line = toWide(commandLine(p.exePath, p.args));
    std::wstring folder = toWide(p.workDir);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, inheritList ? TRUE : FALSE,
                        flags, environment.data(), folder.empty() ? nullptr : folder.c_str(),
                        &si.StartupInfo, &pi)) {
        DWORD error = GetLastError();
        p.lastError = launchErrorText(error);
        p.stdoutHandle.reset();
        p.stderrHandle.reset();
        return false;
    }
    UniqueHandle process(pi.hProcess);
    UniqueHandle thread(pi.hThread);
    // Into its job before it runs, so that everything it starts is in the job
    // too. Where that is refused, stop walks the process tree instead.
    UniqueHandle job = newLaunchJob();
    if (job && !AssignProcessToJobObject(job.get(), process.get())) job.reset();
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        DWORD error = GetLastError();
        TerminateProcess(process.get(), 0);
        p.lastError = launchErrorText(error);
        p.stdoutHandle.reset();
        p.stderrHandle.reset();
        return false;
    }
    // A relaunch replaces the handles of the exited process only now, so a
    // failed relaunch still shows how the last run ended.
    p.thread.reset();
    p.process = std::move(process);
    p.job = std::move(job);
    p.processId = pi.dwProcessId;
    p.threadId = pi.dwThreadId;
    p.launched = true;
    return true;
}

} // namespace zel::svc
