// The four records filled from the settings on this machine, with the
// stand-in answering the probes and standing in for the desktop agent.
#include "core/settings.h"
#include "core/settings_store.h"
#include "svc/services_win.h"
#include "svc_test_support_win.h"

#include <algorithm>

using namespace zel;
using namespace zel::svc;
using namespace svctest;

namespace {

// On success GetComputerNameW sets size to the length without the terminator, so the string ends
// exactly at the name. On failure the result is empty.
std::string computerName() {
    wchar_t name[256];
    DWORD size = 256;
    return GetComputerNameW(name, &size) ? toUtf8(std::wstring(name, size)) : std::string();
}

std::string deployedBackendKey() {
    std::string content;
    readWholeFile(deploymentFilePath(), content);
    return parseDeploymentDefaults(content).backendProbeKey;
}

// Remembers one account with the given token, then makes it the applied one. Call it before
// ApplyConfig, which copies the token into the agent's environment.
void signIn(const std::string& token) {
    rememberAccountIn(settings(), {"2024001", "张伟", token, "", false, 1});
    applySelectedAccount();
}

// The four records and the settings are shared by the whole process, so each test sets the fields
// it depends on before calling ApplyConfig.
class ApplyConfigTest : public ::testing::Test {
  protected:
    // Runs after a failed ASSERT too, so a test that returns early leaves no child running for the
    // next one.
    void TearDown() override {
        for (ManagedProcess* p : {&agentProcess, &llamaProcess, &backendProcess, &frpcProcess})
            stop(*p);
    }
};

TEST_F(ApplyConfigTest, RecordsTakeTheSettings) {
    MasterSettings& s = settings();
    s.proxyNode = "C:\\node\\node.exe";
    s.proxyScript = "C:\\web\\proxy.js";
    s.proxyPort = 8123;
    s.frpcExe = "";
    // This folder does not exist. The record is expected to carry G:\frp\frpc.toml instead, with
    // its working folder taken from that path.
    s.frpcConfig = "C:\\no-such-folder\\frpc.toml";
    s.llamaExe = "C:\\llama\\llama-server.exe";
    s.llamaModel = "C:\\m\\4b.gguf";
    s.llamaPort = 58391;
    s.llamaApiKey = "model-key";
    // With no agent program set, the record falls back to agent\im_notifier.exe below the
    // program's own folder.
    s.agentExe = "";
    s.deviceKey = "";
    // With no device key the agent gets the user's token, and with no device name ZEL_IM_ME falls
    // back to the computer name.
    s.deviceName = "";
    signIn("tok-1");
    ApplyConfig();

    const std::string folder = exeFolder();
    {
        std::lock_guard<std::mutex> lock(backendProcess.mutex);
        EXPECT_EQ(backendProcess.exePath, "C:\\node\\node.exe");
        EXPECT_EQ(backendProcess.args, "\"C:\\web\\proxy.js\"");
        EXPECT_EQ(backendProcess.workDir, "C:\\web");
        EXPECT_EQ(backendProcess.stdoutLog, folder + "\\proxy-master-out.log");
        EXPECT_EQ(backendProcess.stderrLog, folder + "\\proxy-master-err.log");
        EXPECT_TRUE(static_cast<bool>(backendProcess.probe));
        EXPECT_FALSE(backendProcess.autoRestart);
    }
    {
        std::lock_guard<std::mutex> lock(frpcProcess.mutex);
        EXPECT_EQ(frpcProcess.args, "-c \"G:\\frp\\frpc.toml\"");
        EXPECT_EQ(frpcProcess.workDir, "G:\\frp");
        EXPECT_EQ(frpcProcess.stdoutLog, folder + "\\frpc.log");
        EXPECT_EQ(frpcProcess.stderrLog, "");
    }
    {
        std::lock_guard<std::mutex> lock(llamaProcess.mutex);
        EXPECT_EQ(llamaProcess.exePath, "C:\\llama\\llama-server.exe");
        EXPECT_EQ(llamaProcess.args, "--model \"C:\\m\\4b.gguf\" --port 58391 --api-key model-key");
        EXPECT_EQ(llamaProcess.stdoutLog, folder + "\\llama-4b.log");
    }
    {
        // The inner scope releases this mutex before the second ApplyConfig below, which takes the
        // record's lock again; std::mutex is not recursive, so holding it across that call would
        // hang.
        std::lock_guard<std::mutex> lock(agentProcess.mutex);
        EXPECT_EQ(agentProcess.exePath, folder + "\\agent\\im_notifier.exe");
        EXPECT_EQ(agentProcess.env, (EnvList{{"ZEL_BASE_URL", "http://127.0.0.1:8123"},
                                             {"ZEL_IM_TOKEN", "tok-1"},
                                             {"ZEL_IM_ME", computerName()}}));
        EXPECT_TRUE(agentProcess.autoRestart);
        EXPECT_EQ(agentProcess.restartLimit, 10);
        EXPECT_EQ(agentProcess.restartDelayMs, 5000);
        EXPECT_FALSE(static_cast<bool>(agentProcess.probe));
        EXPECT_EQ(agentProcess.args, "");
        EXPECT_EQ(agentProcess.stdoutLog, "");
    }

    // A device key replaces the user's variables.
    s.deviceKey = "QRM-KEY-7391";
    s.deviceName = "前台";
    ApplyConfig();
    std::lock_guard<std::mutex> lock(agentProcess.mutex);
    EXPECT_EQ(agentProcess.env, (EnvList{{"ZEL_BASE_URL", "http://127.0.0.1:8123"},
                                         {"ZEL_DEVICE_KEY", "QRM-KEY-7391"},
                                         {"ZEL_DEVICE_NAME", "前台"}}));
}

// In a per-computer installation the program's folder is the administrators'
// alone: the logs go to the user's own folder beside their settings, made
// when missing, while the programs are still looked for beside the console.
// The deployment file of a per-computer installation beside the test
// programs while it lives; the one that was there, if any, afterwards.
struct PerComputerDeployment {
    PerComputerDeployment() {
        had = readWholeFile(deploymentFilePath(), saved);
        ok = writeFileReplacing(deploymentFilePath(), R"({"installation":"computer"})");
    }
    ~PerComputerDeployment() {
        if (had)
            writeFileReplacing(deploymentFilePath(), saved);
        else
            DeleteFileW(toWide(deploymentFilePath()).c_str());
    }
    std::string saved;
    bool had = false;
    bool ok = false;
};

TEST_F(ApplyConfigTest, APerComputerInstallationLogsIntoTheUsersOwnFolder) {
    ScratchFolder dir;
    std::string folder;
    {
        PerComputerDeployment deployment;
        ASSERT_TRUE(deployment.ok);
        folder = settingsFolder();
        ASSERT_NE(folder, exeFolder());
        ASSERT_FALSE(fileExists(folder)) << "left by an earlier run: " << folder;

        MasterSettings& s = settings();
        s.frpcExe = standinPath();
        s.frpcConfig = dir.file("frpc.toml");
        writeText(s.frpcConfig, "serverAddr = \"127.0.0.1\"\n");
        s.agentExe = "";
        ApplyConfig();
        {
            std::lock_guard<std::mutex> lock(frpcProcess.mutex);
            EXPECT_EQ(frpcProcess.stdoutLog, folder + "\\frpc.log");
        }
        {
            std::lock_guard<std::mutex> lock(backendProcess.mutex);
            EXPECT_EQ(backendProcess.stdoutLog, folder + "\\proxy-master-out.log");
            EXPECT_EQ(backendProcess.stderrLog, folder + "\\proxy-master-err.log");
        }
        {
            std::lock_guard<std::mutex> lock(llamaProcess.mutex);
            EXPECT_EQ(llamaProcess.stdoutLog, folder + "\\llama-4b.log");
        }
        {
            std::lock_guard<std::mutex> lock(agentProcess.mutex);
            EXPECT_EQ(agentProcess.exePath, exeFolder() + "\\agent\\im_notifier.exe");
        }
        EXPECT_TRUE(start(frpcProcess)) << lastError(frpcProcess);
        EXPECT_TRUE(waitFor([&] { return fileExists(folder + "\\frpc.log"); }));
        stop(frpcProcess);
        s = MasterSettings{};
    }
    waitFor([&] { return DeleteFileW(toWide(folder + "\\frpc.log").c_str()) != 0; }, 5000);
    RemoveDirectoryW(toWide(folder).c_str());
    EXPECT_FALSE(fileExists(folder));
}

TEST_F(ApplyConfigTest, ProbesAdoptRunningInstances) {
    ScratchFolder dir;
    const std::string key = deployedBackendKey();
    StandinServer server(dir, key); // answers both the version request and /v1/models
    ASSERT_NE(server.port(), 0);

    MasterSettings& s = settings();
    s.proxyNode = dir.file("absent-node.exe"); // a launch would fail
    s.proxyPort = server.port();
    s.llamaExe = "";
    s.llamaPort = server.port();
    s.llamaApiKey = key;
    ApplyConfig();

    EXPECT_TRUE(start(backendProcess)) << lastError(backendProcess);
    EXPECT_EQ(statusText(backendProcess), "已在运行 · 复用外部实例");
    EXPECT_TRUE(start(llamaProcess)) << lastError(llamaProcess);
    EXPECT_EQ(statusText(llamaProcess), "已在运行 · 复用外部实例");

    // A key the model server refuses: no instance, and no program to launch.
    s.llamaApiKey = "not-the-key";
    // The record still counts as adopted from the start above. The next start has to probe again
    // with the new key: keeping the earlier adoption would make it return true.
    ApplyConfig();
    EXPECT_FALSE(start(llamaProcess));
    EXPECT_EQ(lastError(llamaProcess), "程序路径为空");
    EXPECT_EQ(statusText(llamaProcess), "未启动");

    // Any frpc.exe on the machine is adopted.
    const std::string frpc = dir.file("frpc.exe");
    ASSERT_TRUE(CopyFileW(toWide(standinPath()).c_str(), toWide(frpc).c_str(), FALSE));
    ManagedProcess other;
    configure(other, [&](ManagedProcess& r) {
        r.exePath = frpc;
        r.args = "--wait";
    });
    ASSERT_TRUE(start(other));
    ASSERT_TRUE(waitFor([] { return isProcessRunning("frpc.exe"); }));
    s.frpcExe = dir.file("absent-frpc.exe");
    ApplyConfig();
    EXPECT_TRUE(start(frpcProcess)) << lastError(frpcProcess);
    EXPECT_EQ(statusText(frpcProcess), "已在运行 · 复用外部实例");
    // Stopping a record that adopted an instance must only let go of it; the check on the next
    // line shows that the process started through the other record is still running.
    stop(frpcProcess);
    EXPECT_TRUE(startsWith(statusText(other), "运行中"));
    // TearDown does not know this local record, and the scratch folder cannot delete frpc.exe
    // while it runs.
    stop(other);
}

// The model server's arguments as the program reads them: each value whole,
// a key with blanks and quotes included, a model folder ending in a backslash.
TEST_F(ApplyConfigTest, ModelServerReadsEachArgumentWhole) {
    ScratchFolder dir;
    const std::string dump = dir.file("argv.txt");
    // The child inherits this variable from the test process. It is removed right after start,
    // ahead of the ASSERT, so a failed launch cannot leave it set for later tests.
    SetEnvironmentVariableW(L"ZEL_STANDIN_ARGV", toWide(dump).c_str());
    MasterSettings& s = settings();
    s.llamaExe = standinPath();
    // Plain quoting would end this argument in \" and the backslash would escape the closing
    // quote, drawing the following --port into the model path. The trailing backslash has to be
    // doubled.
    s.llamaModel = dir.path() + "\\models dir\\";
    s.llamaPort = 1; // nobody answers the probe there
    s.llamaApiKey = "a b\" --host 0.0.0.0 \\";
    ApplyConfig();
    const bool started = start(llamaProcess);
    SetEnvironmentVariableW(L"ZEL_STANDIN_ARGV", nullptr);
    ASSERT_TRUE(started) << lastError(llamaProcess);
    ASSERT_TRUE(waitFor([&] { return fileExists(dump); }));

    const std::vector<std::string> want = {
        standinPath(), "--model",   dir.path() + "\\models dir\\", "--port",
        "1",           "--api-key", "a b\" --host 0.0.0.0 \\"};
    std::vector<std::string> shell, runtime;
    for (const std::string& line : linesOf(readText(dump))) {
        if (startsWith(line, "argv ")) shell.push_back(line.substr(5));
        if (startsWith(line, "crt ")) runtime.push_back(line.substr(4));
    }
    EXPECT_EQ(shell, want);
    EXPECT_EQ(runtime, want);
}

TEST_F(ApplyConfigTest, AgentReceivesItsEnvironment) {
    ScratchFolder dir;
    const std::string report = dir.file("agent-report.txt");
    SetEnvironmentVariableW(L"ZEL_STANDIN_REPORT", toWide(report).c_str());
    SetEnvironmentVariableW(L"ZEL_STANDIN_WAIT", L"1");
    // A value already in the parent's environment must be replaced, not joined by a second one: a
    // leftover entry would make the list compared below one longer.
    SetEnvironmentVariableW(L"ZEL_BASE_URL", L"https://inherited.example/im");

    MasterSettings& s = settings();
    s.agentExe = standinPath();
    s.proxyPort = 8090;
    s.deviceKey = "";
    // Without a device key the name goes out as ZEL_IM_ME, and neither ZEL_DEVICE_KEY nor
    // ZEL_DEVICE_NAME is expected.
    s.deviceName = "实验室-3";
    signIn("agent-token");
    ApplyConfig();

    ASSERT_TRUE(start(agentProcess)) << lastError(agentProcess);
    ASSERT_TRUE(waitFor([&] { return fileExists(report); }));
    // The variables the agent is given or may be given (others of the test
    // run's own environment, such as a build setting, are not looked at).
    const std::vector<std::string> names = {
        "ZEL_BASE_URL", "ZEL_DEVICE_KEY",     "ZEL_DEVICE_NAME", "ZEL_IM_TOKEN",
        "ZEL_IM_ME",    "ZEL_STANDIN_REPORT", "ZEL_STANDIN_WAIT"};
    std::vector<std::string> env;
    for (const std::string& line : linesOf(readText(report)))
        for (const std::string& name : names)
            if (startsWith(line, "env " + name + "=")) env.push_back(line.substr(4));
    // Sorting makes the comparison independent of the order in which the child lists its
    // variables.
    std::sort(env.begin(), env.end());
    EXPECT_EQ(env,
              (std::vector<std::string>{"ZEL_BASE_URL=http://127.0.0.1:8090", "ZEL_IM_ME=实验室-3",
                                        "ZEL_IM_TOKEN=agent-token", "ZEL_STANDIN_REPORT=" + report,
                                        "ZEL_STANDIN_WAIT=1"}));
    EXPECT_TRUE(agentProcess.monitorRunning.load());
    stop(agentProcess);
    EXPECT_EQ(statusText(agentProcess), "未启动");
    // A std::thread is no longer joinable once joined, so stop must have waited for the monitor to
    // end and not merely signalled it.
    EXPECT_FALSE(agentProcess.monitor.joinable());
}

} // namespace
