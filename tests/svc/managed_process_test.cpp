// The supervisor with the stand-in program: launching, logs, adoption,
// status, stopping a process tree and the relaunch monitor.
#include <winsock2.h>

#include "gateway/gateway.h"
#include "core/settings.h"
#include "svc/managed_process_win.h"
#include "svc/probe_win.h"
#include "svc/process_tree_win.h"
#include "svc_test_support_win.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>

using namespace zel::svc;
using namespace svctest;

namespace {

// True once the launched program has ended by itself; after stop() the status is "未启动" instead, so
// this no longer holds.
bool hasExited(ManagedProcess& p) {
    return startsWith(statusText(p), "已退出 · 码 ");
}

// Entries of a stand-in's report by kind ("cmd", "cwd", "env").
std::vector<std::string> reportLines(const std::string& report, const std::string& kind) {
    // Cuts the kind and one space: for kind "env" the line "env A=1" gives "A=1".
    std::vector<std::string> found;
    for (const std::string& line : linesOf(report))
        if (startsWith(line, kind + " ")) found.push_back(line.substr(kind.size() + 1));
    return found;
}

std::string currentFolder() {
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, buf);
    return zel::toUtf8(std::wstring(buf, n));
}

// Holds a process by id so that its end can be seen even after the id is reused.
struct HeldProcess {
    // SYNCHRONIZE is the one right that waiting needs. The open handle keeps the process object
    // alive after its end, so the wait cannot hit a later process with the same id.
    explicit HeldProcess(DWORD id) : handle(OpenProcess(SYNCHRONIZE, FALSE, id)) {}
    ~HeldProcess() {
        if (handle) CloseHandle(handle);
    }
    // A null handle counts as not ended, so a process that could not be opened fails the check
    // instead of passing it unnoticed.
    bool ended(int ms = kWaitMs) const {
        return handle && WaitForSingleObject(handle, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
    }
    HANDLE handle;
};

// The start is refused before anything is launched, and stopping a record that never ran leaves
// its status unchanged.
TEST(SupervisorStart, EmptyPathFails) {
    ManagedProcess p;
    EXPECT_EQ(statusText(p), "未启动");
    EXPECT_FALSE(start(p));
    EXPECT_EQ(statusText(p), "未启动");
    EXPECT_EQ(lastError(p), "程序路径为空");
    stop(p);
    EXPECT_EQ(statusText(p), "未启动");
}

TEST(SupervisorStart, MissingProgramReportsTheErrorAndClosesTheLogs) {
    ScratchFolder dir;
    ManagedProcess p;
    configure(p, [&](ManagedProcess& r) {
        r.exePath = dir.file("absent.exe");
        r.stdoutLog = dir.file("out.log");
        r.stderrLog = dir.file("err.log");
    });
    EXPECT_FALSE(start(p));
    // 2 is ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(lastError(p), "启动失败 · Win32 错误 2");
    EXPECT_EQ(statusText(p), "未启动");
    // Opened without delete sharing: removable only once closed again.
    EXPECT_TRUE(DeleteFileW(zel::toWide(dir.file("out.log")).c_str()));
    EXPECT_TRUE(DeleteFileW(zel::toWide(dir.file("err.log")).c_str()));

    // A bare name found nowhere on the search path fails the same way.
    configure(p, [](ManagedProcess& r) { r.exePath = "zelsvc-no-such-program"; });
    EXPECT_FALSE(start(p));
    EXPECT_EQ(lastError(p), "启动失败 · Win32 错误 2");
}

TEST(SupervisorLaunch, CommandLineWorkingFolderAndEnvironment) {
    ScratchFolder dir;
    // Set in this process, so the child could inherit both; the record's own entries then have to
    // win over ZEL_SVC_REPLACED.
    SetEnvironmentVariableW(L"ZEL_SVC_INHERITED", L"from-console");
    SetEnvironmentVariableW(L"ZEL_SVC_REPLACED", L"old");
    const std::string report = dir.file("report.txt");
    ManagedProcess p;
    configure(p, [&](ManagedProcess& r) {
        r.exePath = standinPath();
        r.args = "--report " + inQuotes(report);
        r.workDir = dir.path();
        // The non-ASCII value also checks that the UTF-8 text of the record reaches the child as
        // proper wide characters.
        r.env = {{"ZEL_SVC_REPLACED", "new 值"}, {"ZEL_SVC_ADDED", "1"}};
    });
    ASSERT_TRUE(start(p)) << lastError(p);
    // The file exists from the moment it is opened; waiting for the exit as well makes sure the
    // report is complete before it is read.
    ASSERT_TRUE(waitFor([&] { return fileExists(report) && hasExited(p); }));
    std::string text = readText(report);
    EXPECT_EQ(reportLines(text, "cmd"),
              std::vector<std::string>{inQuotes(standinPath()) + " --report " + inQuotes(report)});
    EXPECT_EQ(reportLines(text, "cwd"), std::vector<std::string>{dir.path()});
    std::vector<std::string> env = reportLines(text, "env");
    auto count = [&](const std::string& entry) {
        return std::count(env.begin(), env.end(), entry);
    };
    // Counts whole entries: one "new" and no "old" line prove that the variable was replaced and
    // not added a second time.
    EXPECT_EQ(count("ZEL_SVC_INHERITED=from-console"), 1);
    EXPECT_EQ(count("ZEL_SVC_REPLACED=new 值"), 1);
    EXPECT_EQ(count("ZEL_SVC_REPLACED=old"), 0);
    EXPECT_EQ(count("ZEL_SVC_ADDED=1"), 1);
    EXPECT_EQ(statusText(p), "已退出 · 码 0");

    // Without a working folder the console's own is inherited.
    DeleteFileW(zel::toWide(report).c_str());
    configure(p, [](ManagedProcess& r) { r.workDir.clear(); });
    ASSERT_TRUE(start(p)) << lastError(p);
    ASSERT_TRUE(waitFor([&] { return fileExists(report) && hasExited(p); }));
    EXPECT_EQ(reportLines(readText(report), "cwd"), std::vector<std::string>{currentFolder()});
}

// The program file a launched process runs.
std::string imageOf(ManagedProcess& p) {
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.process) return std::string();
    wchar_t buf[MAX_PATH * 4];
    DWORD n = MAX_PATH * 4;
    if (!QueryFullProcessImageNameW(p.process.get(), 0, buf, &n)) return std::string();
    return zel::toUtf8(std::wstring(buf, n));
}

// Sets PATH for the test and puts it back afterwards.
struct PathVariable {
    explicit PathVariable(const std::wstring& value) {
        std::vector<wchar_t> old(32768);
        const DWORD n = GetEnvironmentVariableW(L"PATH", old.data(), 32768);
        saved.assign(old.data(), n);
        SetEnvironmentVariableW(L"PATH", value.c_str());
    }
    ~PathVariable() { SetEnvironmentVariableW(L"PATH", saved.c_str()); }
    std::wstring saved;
};

// A folder, or a copy of a file, removed again when the test ends (retried
// for a while: Wine may hold a program file a moment after its process ended).
struct TestFolder {
    explicit TestFolder(const std::string& at) : path(at) {
        CreateDirectoryW(zel::toWide(at).c_str(), nullptr);
    }
    ~TestFolder() {
        for (int i = 0; i < 50 && !RemoveDirectoryW(zel::toWide(path).c_str()); ++i)
            Sleep(100);
    }
    std::string file(const std::string& name) const { return path + "\\" + name; }
    std::string path;
};
struct TestCopy {
    TestCopy(const std::string& from, const std::string& to) : path(to) {
        ok = CopyFileW(zel::toWide(from).c_str(), zel::toWide(to).c_str(), FALSE) != 0;
    }
    ~TestCopy() {
        for (int i = 0; i < 50 && !DeleteFileW(zel::toWide(path).c_str()) &&
                        GetLastError() != ERROR_FILE_NOT_FOUND;
             ++i)
            Sleep(100);
    }
    std::string path;
    bool ok = false;
};

// "node" is looked up in PATH's folders only. A node.exe beside the console
// or in the current folder (where another user of the computer may have put
// one) is never started.
TEST(SupervisorLaunch, ABareNameIsLookedUpOnPathOnly) {
    ScratchFolder dir;
    TestFolder onPath(dir.file("on-path")), current(dir.file("current"));
    TestCopy beside(standinPath(), testExeFolder() + "\\node.exe");
    TestCopy inCurrent(standinPath(), current.file("node.exe"));
    TestCopy inPath(standinPath(), onPath.file("node.exe"));
    ASSERT_TRUE(beside.ok && inCurrent.ok && inPath.ok);
    wchar_t before[MAX_PATH * 4];
    GetCurrentDirectoryW(MAX_PATH * 4, before);
    SetCurrentDirectoryW(zel::toWide(current.path).c_str());
    const std::wstring system = L"C:\\windows\\system32";

    struct Case {
        const char* what;
        std::wstring path;
        std::string runs; // "" when the start must fail
    };
    const Case cases[] = {
        {"the one on PATH", zel::toWide(onPath.path) + L";" + system, inPath.path},
        {"none on PATH", system, ""},
        {"a relative PATH entry is not the current folder", L".;node;" + system, ""},
    };
    for (const Case& c : cases) {
        PathVariable path(c.path);
        const std::string report = dir.file("report.txt");
        DeleteFileW(zel::toWide(report).c_str());
        ManagedProcess p;
        configure(p, [&](ManagedProcess& r) {
            r.exePath = "node";
            r.args = "--wait --report " + inQuotes(report);
        });
        if (c.runs.empty()) {
            EXPECT_FALSE(start(p)) << c.what << ": started " << imageOf(p);
            EXPECT_EQ(lastError(p), "启动失败 · Win32 错误 2") << c.what;
            stop(p); // whatever a failing check started ends here
            continue;
        }
        ASSERT_TRUE(start(p)) << c.what << ": " << lastError(p);
        EXPECT_EQ(imageOf(p), c.runs) << c.what;
        ASSERT_TRUE(waitFor([&] { return fileExists(report); })) << c.what;
        EXPECT_EQ(reportLines(readText(report), "cmd"),
                  std::vector<std::string>{"\"node\" --wait --report " + inQuotes(report)});
        stop(p);
    }
    SetCurrentDirectoryW(before);
}

TEST(SupervisorLogs, AppendedAcrossLaunches) {
    ScratchFolder dir;
    const std::string out = dir.file("out.log"), err = dir.file("err.log");
    // Text already in the file shows that a launch appends to it and does not truncate it.
    writeText(out, "earlier\r\n");
    ManagedProcess p;
    configure(p, [&](ManagedProcess& r) {
        r.exePath = standinPath();
        r.args = "--out first-out --err first-err";
        r.stdoutLog = out;
        r.stderrLog = err;
    });
    ASSERT_TRUE(start(p)) << lastError(p);
    // The next start waits for the exit; otherwise it would meet a live program and the first line
    // might be missing.
    ASSERT_TRUE(waitFor([&] { return hasExited(p); }));
    configure(p, [](ManagedProcess& r) { r.args = "--out second-out --err second-err"; });
    ASSERT_TRUE(start(p)) << lastError(p);
    ASSERT_TRUE(waitFor([&] { return hasExited(p); }));
    EXPECT_EQ(readText(out), "earlier\r\nfirst-out\r\nsecond-out\r\n");
    EXPECT_EQ(readText(err), "first-err\r\nsecond-err\r\n");

    // Without a stderr file both streams share the stdout file.
    const std::string both = dir.file("both.log");
    configure(p, [&](ManagedProcess& r) {
        r.args = "--out to-out --err to-err";
        r.stdoutLog = both;
        r.stderrLog.clear();
    });
    ASSERT_TRUE(start(p)) << lastError(p);
    ASSERT_TRUE(waitFor([&] { return hasExited(p); }));
    // Both lines survive in one file, so the second stream's write lands after the first one's and
    // not on top of it.
    EXPECT_EQ(readText(both), "to-out\r\nto-err\r\n");
}

// Redirection hangs on the stdout file: without one, the stderr path is not even created.
TEST(SupervisorLogs, StderrFileAloneRedirectsNothing) {
    ScratchFolder dir;
    const std::string err = dir.file("err.log"), report = dir.file("report.txt");
    ManagedProcess p;
    configure(p, [&](ManagedProcess& r) {
        r.exePath = standinPath();
        r.args = "--err lost --report " + inQuotes(report);
        r.stderrLog = err;
    });
    ASSERT_TRUE(start(p)) << lastError(p);
    ASSERT_TRUE(waitFor([&] { return fileExists(report) && hasExited(p); }));
    EXPECT_FALSE(fileExists(err));

    // A stdout file that cannot be opened: the program still runs, and
    // nothing goes to the stderr file either.
    configure(p, [&](ManagedProcess& r) { r.stdoutLog = dir.file("no-folder\\out.log"); });
    DeleteFileW(zel::toWide(report).c_str());
    ASSERT_TRUE(start(p)) << lastError(p);
    ASSERT_TRUE(waitFor([&] { return fileExists(report) && hasExited(p); }));
    // Checks the content alone, not whether the file exists.
    EXPECT_EQ(readText(err), "");
}

TEST(SupervisorStatus, RunningThenExitCodesAsSignedNumbers) {
    ScratchFolder dir;
    ManagedProcess p;
    configure(p, [](ManagedProcess& r) {
        r.exePath = standinPath();
        r.args = "--wait";
    });
    ASSERT_TRUE(start(p)) << lastError(p);
    EXPECT_EQ(statusText(p), "运行中 · PID " + std::to_string(processIdOf(p)));
    stop(p);
    EXPECT_EQ(statusText(p), "未启动");

    struct Case {
        const char* code;
        const char* status;
    };
    // Windows exit codes are unsigned 32-bit numbers, shown here as signed ones: 4294967294 reads
    // as -2, and 3221225477 (0xC0000005, an access violation) as -1073741819.
    const Case cases[] = {{"3", "已退出 · 码 3"},
                          {"0", "已退出 · 码 0"},
                          {"-2", "已退出 · 码 -2"},
                          {"-1073741819", "已退出 · 码 -1073741819"}};
    for (const Case& c : cases) {
        configure(p, [&](ManagedProcess& r) { r.args = std::string("--exit ") + c.code; });
        ASSERT_TRUE(start(p)) << lastError(p);
        ASSERT_TRUE(waitFor([&] { return hasExited(p); })) << c.code;
        EXPECT_EQ(statusText(p), c.status);
        // A program that ends with a non-zero code is not an error of the launch, so the error
        // text stays empty.
        EXPECT_EQ(lastError(p), "");
    }
}

TEST(SupervisorProbe, AnInstanceFoundIsAdoptedAndLeftRunning) {
    ScratchFolder dir;
    StandinServer server(dir, "probe-key");
    ASSERT_NE(server.port(), 0);
    const int port = server.port();
    const std::string report = dir.file("report.txt");
    ManagedProcess p;
    configure(p, [&](ManagedProcess& r) {
        r.exePath = standinPath();
        r.args = "--report " + inQuotes(report);
        r.autoRestart = true;
        // The server is already up when the probe runs, so start() succeeds by adopting it. The
        // report path serves as a trap: the file would appear only if the program were launched
        // after all.
        r.probe = [port] { return probeLocalEndpoint(port, "/v1/models", "probe-key"); };
    });
    ASSERT_TRUE(start(p));
    EXPECT_EQ(statusText(p), "已在运行 · 复用外部实例");
    EXPECT_EQ(lastError(p), "");
    {
        // The fields are read under the record's mutex, as other threads may use them.
        std::lock_guard<std::mutex> lock(p.mutex);
        EXPECT_TRUE(p.reusedExternal);
        EXPECT_FALSE(p.launched);
        EXPECT_FALSE(p.process);
    }
    EXPECT_FALSE(p.monitor.joinable()); // nothing to watch

    stop(p);
    EXPECT_EQ(statusText(p), "未启动");
    // Stopping the adopting record only drops its claim; the server belongs to another record,
    // which still shows it running and answering.
    EXPECT_TRUE(startsWith(statusText(server.record()), "运行中 · PID "));
    EXPECT_TRUE(probeLocalEndpoint(port, "/v1/models", "probe-key"));
    EXPECT_FALSE(fileExists(report)); // never launched
}

TEST(SupervisorProbe, AThrowingProbeMeansNoInstance) {
    ScratchFolder dir;
    const std::string report = dir.file("report.txt");
    ManagedProcess p;
    configure(p, [&](ManagedProcess& r) {
        r.exePath = standinPath();
        r.args = "--wait --report " + inQuotes(report);
        // The exception must not escape start(): it counts as "nothing found" and the launch goes
        // ahead.
        r.probe = []() -> bool { throw std::runtime_error("probe failed"); };
    });
    ASSERT_TRUE(start(p)) << lastError(p);
    EXPECT_TRUE(startsWith(statusText(p), "运行中 · PID "));
    EXPECT_TRUE(waitFor([&] { return fileExists(report); }));
    stop(p);
}

TEST(SupervisorProbe, LocalEndpointAnswers) {
    ScratchFolder dir;
    StandinServer server(dir, "K-1");
    ASSERT_NE(server.port(), 0);
    struct Case {
        const char* path;
        const char* key;
        bool healthy;
    };
    // The models path needs the key as a separate argument, while the version path carries it in
    // its query and passes with an empty one.
    const Case cases[] = {
        {"/v1/models", "K-1", true},
        {"/v1/models", "wrong", false},
        {"/v1/models", "", false},
        {"/im/version?channel=app&current=0.0.0&key=K-1", "", true},
        {"/im/version?channel=app&current=0.0.0&key=other", "", false},
        {"/moved", "", true}, // a redirect status counts and is not followed
        {"/nothing-here", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(probeLocalEndpoint(server.port(), c.path, c.key), c.healthy)
            << c.path << " key " << c.key;

    const int port = server.port();
    // The same path and key were healthy above, so a failure from here on comes from the missing
    // listener.
    stop(server.record());
    EXPECT_FALSE(probeLocalEndpoint(port, "/v1/models", "K-1")); // nobody listens
    EXPECT_FALSE(probeLocalEndpoint(0, "/v1/models", "K-1"));
    EXPECT_FALSE(probeLocalEndpoint(65536 + port, "/v1/models", "K-1"));
}

// Holds every process of a tree whose ids the stand-ins wrote.
std::vector<std::unique_ptr<HeldProcess>> holdTree(const std::string& pids, std::size_t count) {
    std::vector<std::unique_ptr<HeldProcess>> tree;
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void; callers check the size themselves where they need it.
    EXPECT_TRUE(waitFor([&] { return linesOf(readText(pids)).size() == count; }));
    for (const std::string& id : linesOf(readText(pids)))
        tree.push_back(std::make_unique<HeldProcess>(static_cast<DWORD>(std::stoul(id))));
    return tree;
}

void expectTreeEnded(const std::vector<std::unique_ptr<HeldProcess>>& tree) {
    for (std::size_t i = 0; i < tree.size(); ++i)
        EXPECT_TRUE(tree[i]->ended()) << "level " << i << " still runs";
}

// A service record whose program starts a child and a grandchild and writes
// the three ids to `pids`.
void configureTree(ManagedProcess& p, const std::string& pids) {
    configure(p, [&](ManagedProcess& r) {
        r.exePath = standinPath();
        // "--spawn 2" makes a chain two levels deep, three processes in all, and "--wait" keeps
        // them running.
        r.args = "--spawn 2 --wait --pids " + inQuotes(pids);
    });
}

TEST(SupervisorStop, EndsChildrenAndGrandchildren) {
    ScratchFolder dir;
    const std::string pids = dir.file("pids.txt");
    ManagedProcess p;
    configureTree(p, pids);
    ASSERT_TRUE(start(p)) << lastError(p);
    auto tree = holdTree(pids, 3);
    ASSERT_EQ(tree.size(), 3u);
    // The first id in the file is the launched program itself, which ties the tree to the record.
    EXPECT_EQ(std::stoul(linesOf(readText(pids))[0]), processIdOf(p));
    // Without this check a process that had already ended could be mistaken for one that stop()
    // ended.
    for (const auto& held : tree)
        ASSERT_NE(held->handle, nullptr) << "a process of the tree ended early";

    stop(p);
    EXPECT_EQ(statusText(p), "未启动");
    expectTreeEnded(tree);
}

// A stand-in started directly (not by a record), ended when dropped.
struct DirectProcess {
    PROCESS_INFORMATION pi{};
    // Returns the process id, or 0 on failure, which is no id a launched program can have.
    DWORD start(const std::string& args) {
        std::wstring exe = zel::toWide(standinPath());
        std::wstring line = L"\"" + exe + L"\" " + zel::toWide(args);
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                            nullptr, nullptr, &si, &pi))
            return 0;
        return pi.dwProcessId;
    }
    void end() {
        if (!pi.hProcess) return;
        TerminateProcess(pi.hProcess, 0);
        // Termination is not immediate, and the id stays taken until the process is gone and its
        // handles are closed.
        WaitForSingleObject(pi.hProcess, kWaitMs);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        // Makes a second call, such as the destructor's, do nothing.
        pi = {};
    }
    ~DirectProcess() { end(); }
};

// A process whose recorded creator has ended, ended itself when dropped.
struct Orphan {
    DWORD id = 0;
    DWORD formerParent = 0; // the id its creator left free
    HANDLE handle = nullptr;
    // Waits out the whole time when the process lives, so running(2000) costs two seconds on
    // success and catches an end that comes slightly late.
    bool running(int ms) const { return WaitForSingleObject(handle, ms) == WAIT_TIMEOUT; }
    ~Orphan() {
        if (!handle) return;
        TerminateProcess(handle, 0);
        CloseHandle(handle);
    }
};

// The stand-in P starts U and ends; U keeps P's id as its recorded parent.
void makeOrphan(const ScratchFolder& dir, Orphan& out) {
    const std::string pids = dir.file("orphan.txt");
    {
        DirectProcess creator;
        // Without "--wait" the creator ends by itself once it has started its child.
        ASSERT_NE(creator.start("--spawn 1 --pids " + inQuotes(pids)), 0u);
        ASSERT_EQ(WaitForSingleObject(creator.pi.hProcess, kWaitMs), WAIT_OBJECT_0);
        // An open handle keeps the process id reserved, so both are closed here to let a later
        // launch get it. Clearing `pi` keeps the destructor from using the closed handles.
        CloseHandle(creator.pi.hProcess);
        CloseHandle(creator.pi.hThread);
        creator.pi = {};
    }
    // The child may write its id after its creator has ended, so the exit alone does not mean both
    // lines are there.
    ASSERT_TRUE(waitFor([&] { return linesOf(readText(pids)).size() == 2; }));
    out.formerParent = static_cast<DWORD>(std::stoul(linesOf(readText(pids))[0]));
    out.id = static_cast<DWORD>(std::stoul(linesOf(readText(pids))[1]));
    out.handle = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, out.id);
    ASSERT_NE(out.handle, nullptr);
    // Windows keeps the creator's id in the child's entry even after the creator has gone; the two
    // tests below build on that.
    ASSERT_EQ(recordedParentOf(out.id), out.formerParent);
}

// The console itself may be such a process: started by a launcher that has
// ended. A service that later gets the launcher's id must not take it down.
TEST(SupervisorStop, AServiceWithAReusedIdLeavesAnUnrelatedProcess) {
    ScratchFolder dir;
    Orphan unrelated;
    // A failed ASSERT inside the helper only leaves the helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(makeOrphan(dir, unrelated));

    const std::string pids = dir.file("tree.txt");
    ManagedProcess p;
    configureTree(p, pids);
    ASSERT_TRUE(launchWithId(
        unrelated.formerParent,
        [&]() -> DWORD {
            // An attempt that got another id leaves its lines behind, so the file is cleared and
            // holdTree later counts the three ids of the successful launch.
            DeleteFileW(zel::toWide(pids).c_str());
            return start(p) ? processIdOf(p) : 0;
        },
        [&] { stop(p); }))
        << "no launch got the id " << unrelated.formerParent;
    // The trap is now set: going by parent ids alone, the unrelated process looks like a child of
    // the service.
    EXPECT_EQ(recordedParentOf(unrelated.id), processIdOf(p));
    auto tree = holdTree(pids, 3);

    stop(p);
    expectTreeEnded(tree);
    EXPECT_TRUE(unrelated.running(2000)) << "the unrelated process was ended";
}

// The same through the tree walk (a process the console did not put in a
// job): children count only when created after their parent.
TEST(SupervisorStop, TheTreeWalkSkipsAChildOfAnEarlierHolderOfTheId) {
    ScratchFolder dir;
    Orphan unrelated;
    ASSERT_NO_FATAL_FAILURE(makeOrphan(dir, unrelated));

    const std::string pids = dir.file("tree.txt");
    // Started directly, so stopping it depends on the walk over parent ids and creation times.
    DirectProcess service;
    ASSERT_TRUE(launchWithId(
        unrelated.formerParent,
        [&]() -> DWORD {
            DeleteFileW(zel::toWide(pids).c_str());
            return service.start("--spawn 2 --wait --pids " + inQuotes(pids));
        },
        [&] { service.end(); }))
        << "no launch got the id " << unrelated.formerParent;
    auto tree = holdTree(pids, 3);

    // The orphan was created before the service took this id, so it cannot be the service's child,
    // although its recorded parent matches.
    killProcessTree(unrelated.formerParent);
    expectTreeEnded(tree);
    EXPECT_TRUE(unrelated.running(2000)) << "the unrelated process was ended";
}

// A grandchild whose parent has already ended is still part of the service.
TEST(SupervisorStop, EndsAGrandchildWhoseParentHasEnded) {
    ScratchFolder dir;
    const std::string pids = dir.file("pids.txt");
    ManagedProcess p;
    configureTree(p, pids);
    ASSERT_TRUE(start(p)) << lastError(p);
    auto tree = holdTree(pids, 3);
    const DWORD child = static_cast<DWORD>(std::stoul(linesOf(readText(pids))[1]));
    HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, child);
    ASSERT_NE(h, nullptr);
    TerminateProcess(h, 9);
    CloseHandle(h);
    // The link must be broken before the stop: the grandchild's recorded parent no longer runs, so
    // following live parents down from the program would not reach it.
    ASSERT_TRUE(tree[1]->ended());

    stop(p);
    EXPECT_TRUE(tree[0]->ended());
    EXPECT_TRUE(tree[2]->ended()) << "the grandchild outlived the stop";
}

// True only for an active refusal, meaning nobody listens on the port; a timeout or another error
// gives false. Winsock must have been started by the caller.
bool connectRefused(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<u_short>(port));
    // The error code is read right after connect, before closesocket can replace it.
    const bool refused = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 &&
                         WSAGetLastError() == WSAECONNREFUSED;
    closesocket(s);
    return refused;
}

// Binding to port 0 lets the system choose a free port, which getsockname then reads back. The
// port is released before returning, so the caller should take it soon; 0 means failure.
int freePort() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(addr);
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    closesocket(s);
    return port;
}

// A supervised program inherits its two log files and nothing else: the
// gateway's listening socket stays with the console, so a stopped gateway
// frees its port while the program runs on.
TEST(SupervisorHandles, AStoppedGatewayFreesItsPortWhileAServiceRuns) {
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    ScratchFolder dir;
    const int port = freePort();
    ASSERT_NE(port, 0);
    zel::settings().gatewayPort = port;
    zel::gatewayStart();
    ASSERT_EQ(zel::gatewayLastError(), "");
    // Proves that the gateway really listens, otherwise the refusal expected later would say
    // nothing.
    ASSERT_FALSE(connectRefused(port));

    ManagedProcess p;
    configure(p, [&](ManagedProcess& r) {
        r.exePath = standinPath();
        r.args = "--wait";
        r.stdoutLog = dir.file("out.log");
        r.stderrLog = dir.file("err.log");
    });
    // Launched while the listening socket is open: an inherited copy of that socket would keep the
    // port held after the gateway stops.
    ASSERT_TRUE(start(p)) << lastError(p);
    zel::gatewayStop();
    EXPECT_TRUE(waitFor([&] { return connectRefused(port); }, 20000))
        << "127.0.0.1:" << port << " is still held";
    // The port has to be free while the program still runs, not because the program ended.
    EXPECT_TRUE(startsWith(statusText(p), "运行中 · PID "));
    stop(p);
    WSACleanup();
}

TEST(SupervisorProcessList, FindsAProgramByItsFileName) {
    ScratchFolder dir;
    const std::string exe = dir.file("frpc.exe");
    ASSERT_TRUE(CopyFileW(zel::toWide(standinPath()).c_str(), zel::toWide(exe).c_str(), FALSE));
    // Needs a machine on which no other frpc.exe is running.
    EXPECT_FALSE(isProcessRunning("frpc.exe"));
    ManagedProcess p;
    configure(p, [&](ManagedProcess& r) {
        r.exePath = exe;
        r.args = "--wait";
    });
    ASSERT_TRUE(start(p)) << lastError(p);
    // The match ignores case but takes the whole file name, so "frpc" without its extension finds
    // nothing.
    EXPECT_TRUE(waitFor([] { return isProcessRunning("FRPC.exe"); }));
    EXPECT_FALSE(isProcessRunning("frpc"));
    stop(p);
    EXPECT_TRUE(waitFor([] { return !isProcessRunning("frpc.exe"); }));
}

TEST(SupervisorMonitor, RelaunchesUpToTheLimitThenStops) {
    ScratchFolder dir;
    const std::string out = dir.file("runs.log");
    ManagedProcess p;
    configure(p, [&](ManagedProcess& r) {
        r.exePath = standinPath();
        r.args = "--out run --exit 7";
        r.stdoutLog = out;
        r.autoRestart = true;
        // With a limit of 3, the first three exits are each followed by a relaunch after 200 ms,
        // and the fourth exit brings the limit text.
        r.restartLimit = 3;
        r.restartDelayMs = 200;
    });
    const std::string limitText = "连续退出 3 次，已停止自动重启";
    ASSERT_TRUE(start(p)) << lastError(p);
    ASSERT_TRUE(waitFor([&] { return lastError(p) == limitText; })) << lastError(p);
    EXPECT_EQ(statusText(p), "已退出 · 码 7");
    EXPECT_EQ(p.restartCount.load(), 3);
    EXPECT_EQ(linesOf(readText(out)).size(), 4u); // the first run and three relaunches
    EXPECT_FALSE(p.monitorRunning.load());

    // The count is never reset: a manual start still launches, but its exit
    // is not followed by a relaunch.
    ASSERT_TRUE(start(p)) << lastError(p);
    ASSERT_TRUE(waitFor([&] { return lastError(p) == limitText; })) << lastError(p);
    // One more line than before, 4 + 1 = 5: the manual start ran once and nothing followed it.
    EXPECT_EQ(linesOf(readText(out)).size(), 5u);
    EXPECT_EQ(p.restartCount.load(), 3);
    stop(p);
    EXPECT_EQ(statusText(p), "未启动");
}

TEST(SupervisorMonitor, StopDuringThePauseCancelsAndCountsTheRelaunch) {
    ScratchFolder dir;
    const std::string out = dir.file("runs.log");
    ManagedProcess p;
    configure(p, [&](ManagedProcess& r) {
        r.exePath = standinPath();
        r.args = "--out run --exit 1";
        r.stdoutLog = out;
        r.autoRestart = true;
        r.restartDelayMs = 600000; // far longer than any bound of this test
    });
    ASSERT_TRUE(start(p)) << lastError(p);
    // The count rises before the pause begins, so seeing 1 means the monitor has noticed the exit
    // and the relaunch is still ten minutes away.
    ASSERT_TRUE(waitFor([&] { return p.restartCount.load() == 1; }));
    // A stop that sat out the pause would exceed this bound; it has to wake the monitor.
    EXPECT_TRUE(returnsWithin([&] { stop(p); }));
    EXPECT_EQ(p.restartCount.load(), 1);
    // The relaunch was counted but never ran, so the log holds the first run alone.
    EXPECT_EQ(linesOf(readText(out)).size(), 1u);
    EXPECT_EQ(statusText(p), "未启动");
    EXPECT_EQ(lastError(p), "");
    // stop() has joined the monitor thread, so none is left that could launch again.
    EXPECT_FALSE(p.monitor.joinable());
}

// `start` on a record whose own program still runs changes nothing: no
// second instance, no probe (which would find the running program and adopt
// it as an outside instance that could never be stopped), and with a
// monitor the program stays watched.
TEST(SupervisorStart, StartingARunningProgramChangesNothing) {
    for (const bool monitored : {false, true}) {
        ScratchFolder dir;
        const std::string pids = dir.file("pids.txt");
        std::atomic<bool> answers{false};
        std::atomic<int> probes{0};
        ManagedProcess p;
        configure(p, [&](ManagedProcess& r) {
            r.exePath = standinPath();
            r.args = "--wait --pids " + inQuotes(pids);
            r.autoRestart = monitored;
            r.restartDelayMs = 100;
            // Answers once the program is up, as llama-server's model list does.
            r.probe = [&] {
                ++probes;
                return answers.load();
            };
        });
        ASSERT_TRUE(start(p)) << lastError(p);
        ASSERT_TRUE(waitFor([&] { return linesOf(readText(pids)).size() == 1; }));
        const std::uint32_t first = processIdOf(p);
        HeldProcess held(first);
        answers = true;

        bool started = false;
        ASSERT_TRUE(returnsWithin([&] { started = start(p); }));
        EXPECT_TRUE(started) << lastError(p);
        EXPECT_EQ(statusText(p), "运行中 · PID " + std::to_string(first)) << monitored;
        EXPECT_EQ(probes.load(), 1) << monitored;
        EXPECT_FALSE(held.ended(300)) << monitored;
        EXPECT_EQ(linesOf(readText(pids)).size(), 1u) << monitored;

        if (monitored) {
            // Still watched: killed from outside, it is relaunched.
            HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, first);
            ASSERT_NE(h, nullptr);
            TerminateProcess(h, 5);
            CloseHandle(h);
            ASSERT_TRUE(waitFor([&] { return linesOf(readText(pids)).size() == 2; }));
            EXPECT_EQ(p.restartCount.load(), 1);
        }
        stop(p);
        EXPECT_EQ(statusText(p), "未启动");
        EXPECT_TRUE(held.ended());
    }
}

// Processes whose program file is `exe`.
std::vector<DWORD> processesOf(const std::string& exe) {
    std::vector<DWORD> found;
    const std::wstring name = zel::toWide(exe.substr(exe.find_last_of('\\') + 1));
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof(e);
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e))
        if (_wcsicmp(e.szExeFile, name.c_str()) == 0) found.push_back(e.th32ProcessID);
    CloseHandle(snap);
    return found;
}

// Each run of the program starts a child that lives on after the program
// ends. A relaunch by the monitor and a start after the program ended end
// what the earlier run left, so after stop nothing of any run remains.
TEST(SupervisorStop, NothingOfAnEarlierRunOutlivesTheStop) {
    for (const bool monitored : {true, false}) {
        ScratchFolder dir;
        const std::string exe =
            dir.file(monitored ? "zelsvc_relaunched.exe" : "zelsvc_restarted.exe");
        ASSERT_TRUE(CopyFileW(zel::toWide(standinPath()).c_str(), zel::toWide(exe).c_str(), FALSE));
        const std::string pids = dir.file("pids.txt");
        ManagedProcess p;
        configure(p, [&](ManagedProcess& r) {
            r.exePath = exe;
            r.args = "--spawn 1 --pids " + inQuotes(pids); // the child waits, the program ends
            r.autoRestart = monitored;
            r.restartLimit = 2;
            r.restartDelayMs = 100;
        });
        const std::size_t runs = 3;
        if (monitored) {
            ASSERT_TRUE(start(p)) << lastError(p);
            ASSERT_TRUE(waitFor([&] { return lastError(p) == "连续退出 2 次，已停止自动重启"; }))
                << lastError(p);
        } else {
            for (std::size_t run = 1; run <= runs; ++run) {
                ASSERT_TRUE(start(p)) << lastError(p);
                ASSERT_TRUE(waitFor([&] {
                    return hasExited(p) && linesOf(readText(pids)).size() == 2 * run;
                })) << run;
            }
        }
        // Every run's program wrote its id before it started its child; the
        // last child at least is up (an earlier one may have been ended by
        // the relaunch before it wrote its own).
        ASSERT_TRUE(waitFor([&] { return linesOf(readText(pids)).size() >= runs + 1; }))
            << readText(pids);
        stop(p);
        EXPECT_TRUE(waitFor([&] { return processesOf(exe).empty(); }, 5000))
            << processesOf(exe).size() << " processes left, monitored " << monitored;
        for (DWORD id : processesOf(exe)) { // a failed test leaves nothing behind
            HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
            if (h) TerminateProcess(h, 0), WaitForSingleObject(h, kWaitMs), CloseHandle(h);
        }
    }
}

} // namespace
