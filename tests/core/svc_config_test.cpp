// Launch configuration of the four local programs decided from the settings,
// with the file system and the computer name given by the test.
#include "svc/service_config.h"

#include <gtest/gtest.h>

#include <set>

using namespace zel;
using namespace zel::svc;

namespace {

constexpr const char* kFolder = "D:\\zel";
// The logs go beside this user's settings, which in a per-computer
// installation are not in the program's folder.
constexpr const char* kLogs = "C:\\Users\\lab\\AppData\\Local\\ZelWall";

struct Machine {
    std::set<std::string> files;
    std::string computer = "LAB-PC-07";
    // Lets a test tell whether the name was asked for at all, which the planned values alone do
    // not show.
    int computerNameCalls = 0;

    ConfigInputs inputs(std::string token = "") {
        ConfigInputs in;
        in.exeFolder = kFolder;
        in.logFolder = kLogs;
        in.token = std::move(token);
        in.backendProbeKey = "Tlo_951473";
        in.fileExists = [this](const std::string& p) { return files.count(p) > 0; };
        in.computerName = [this] {
            ++computerNameCalls;
            return computer;
        };
        return in;
    }
};

// The parent is the text before the last separator of either kind, and the separator itself is
// dropped: "a\b/c.js" is cut at the slash and gives "a\b", while "C:\proxy.js" gives "C:" without
// a backslash. A path with no separator gives "".
TEST(SvcConfigPaths, FolderHelpers) {
    EXPECT_EQ(exeDirPath("D:\\zel", "frpc\\frpc.toml"), "D:\\zel\\frpc\\frpc.toml");
    struct Case {
        const char* path;
        const char* parent;
    };
    const Case cases[] = {
        {"G:\\lm_web\\proxy.js", "G:\\lm_web"},
        {"G:/lm_web/proxy.js", "G:/lm_web"},
        {"a\\b/c.js", "a\\b"},
        {"proxy.js", ""},
        {"C:\\proxy.js", "C:"},
        {"", ""},
        {"\\\\srv\\share\\x", "\\\\srv\\share"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parentFolder(c.path), c.parent) << c.path;
}

TEST(SvcConfigBackend, NodeFallbacksArgumentsLogsAndProbe) {
    struct Case {
        const char* what;
        std::string proxyNode;
        std::set<std::string> files;
        std::string exe;
    };
    const std::string pf = "C:\\Program Files\\nodejs\\node.exe";
    const std::string pf86 = "C:\\Program Files (x86)\\nodejs\\node.exe";
    const Case cases[] = {
        {"setting used as written, unchecked", "E:\\node\\node.exe", {}, "E:\\node\\node.exe"},
        {"setting wins over installed", "node18", {pf}, "node18"},
        {"Program Files first", "", {pf, pf86}, pf},
        {"then the x86 folder", "", {pf86}, pf86},
        {"no Node.js installed: search for node", "", {}, "node"},
    };
    for (const Case& c : cases) {
        Machine m;
        m.files = c.files;
        MasterSettings s;
        s.proxyNode = c.proxyNode;
        EXPECT_EQ(planServices(s, m.inputs()).backend.exePath, c.exe) << c.what;
    }

    Machine m;
    MasterSettings s;
    s.proxyPort = 9000;
    ServiceLaunch b = planServices(s, m.inputs()).backend;
    EXPECT_EQ(b.args, "\"G:\\lm_web\\proxy.js\"");
    EXPECT_EQ(b.workDir, "G:\\lm_web");
    EXPECT_EQ(b.stdoutLog, "C:\\Users\\lab\\AppData\\Local\\ZelWall\\proxy-master-out.log");
    EXPECT_EQ(b.stderrLog, "C:\\Users\\lab\\AppData\\Local\\ZelWall\\proxy-master-err.log");
    EXPECT_TRUE(b.env.empty());
    EXPECT_EQ(b.probe.kind, ProbeSpec::Kind::LocalEndpoint);
    EXPECT_EQ(b.probe.port, 9000);
    EXPECT_EQ(b.probe.path, "/im/version?channel=app&current=0.0.0&key=Tlo_951473");
    EXPECT_EQ(b.probe.bearerKey, "");

    // A script without a folder inherits the console's folder; an empty
    // script is still quoted.
    s.proxyScript = "proxy.js";
    EXPECT_EQ(planServices(s, m.inputs()).backend.workDir, "");
    s.proxyScript = "";
    EXPECT_EQ(planServices(s, m.inputs()).backend.args, "\"\"");

    // A deployment key with query characters cannot end the parameter.
    ConfigInputs in = m.inputs();
    in.backendProbeKey = "a&b=c d";
    EXPECT_EQ(planServices(s, in).backend.probe.path,
              "/im/version?channel=app&current=0.0.0&key=a%26b%3Dc%20d");
}

TEST(SvcConfigFrpc, ConfigAndProgramFallbacks) {
    const std::string besideToml = "D:\\zel\\frpc\\frpc.toml";
    const std::string besideSub = "D:\\zel\\frpc\\frpc.exe";
    const std::string besideTop = "D:\\zel\\frpc.exe";
    const std::string gExe = "G:\\frp\\frpc.exe";
    struct Case {
        const char* what;
        std::string frpcConfig;
        std::string frpcExe;
        std::set<std::string> files;
        std::string config;
        std::string workDir;
        std::string exe;
    };
    const Case cases[] = {
        {"configured file exists",
         "E:\\cfg\\my.toml",
         "",
         {"E:\\cfg\\my.toml", besideToml},
         "E:\\cfg\\my.toml",
         "E:\\cfg",
         "frpc"},
        {"configured file missing: the one beside the console",
         "E:\\cfg\\gone.toml",
         "",
         {besideToml},
         besideToml,
         "D:\\zel\\frpc",
         "frpc"},
        {"empty setting: beside the console",
         "",
         "",
         {besideToml},
         besideToml,
         "D:\\zel\\frpc",
         "frpc"},
        {"nothing exists: the fixed path, untested",
         "E:\\cfg\\gone.toml",
         "",
         {},
         "G:\\frp\\frpc.toml",
         "G:\\frp",
         "frpc"},
        {"program setting used as written",
         "",
         "C:\\bin\\frpc2.exe",
         {besideSub},
         "G:\\frp\\frpc.toml",
         "G:\\frp",
         "C:\\bin\\frpc2.exe"},
        {"program in the frpc folder first",
         "",
         "",
         {besideSub, besideTop, gExe},
         "G:\\frp\\frpc.toml",
         "G:\\frp",
         besideSub},
        {"then beside the console",
         "",
         "",
         {besideTop, gExe},
         "G:\\frp\\frpc.toml",
         "G:\\frp",
         besideTop},
        {"then G:", "", "", {gExe}, "G:\\frp\\frpc.toml", "G:\\frp", gExe},
    };
    for (const Case& c : cases) {
        Machine m;
        m.files = c.files;
        MasterSettings s;
        s.frpcConfig = c.frpcConfig;
        s.frpcExe = c.frpcExe;
        ServiceLaunch f = planServices(s, m.inputs()).frpc;
        EXPECT_EQ(f.args, "-c \"" + c.config + "\"") << c.what;
        EXPECT_EQ(f.workDir, c.workDir) << c.what;
        EXPECT_EQ(f.exePath, c.exe) << c.what;
        EXPECT_EQ(f.stdoutLog, "C:\\Users\\lab\\AppData\\Local\\ZelWall\\frpc.log") << c.what;
        EXPECT_EQ(f.stderrLog, "") << c.what; // standard error joins frpc.log
        EXPECT_EQ(f.probe.kind, ProbeSpec::Kind::ProcessName) << c.what;
        EXPECT_EQ(f.probe.processName, "frpc.exe") << c.what;
    }
}

TEST(SvcConfigLlama, ArgumentsAndProbeFollowTheSettings) {
    Machine m;
    MasterSettings s;
    s.llamaExe = "C:\\llama\\llama-server.exe";
    s.llamaModel = "D:\\models\\4b q4.gguf";
    s.llamaPort = 58390;
    s.llamaApiKey = "kpt-range-7m";
    ServiceLaunch l = planServices(s, m.inputs()).llama;
    EXPECT_EQ(l.exePath, "C:\\llama\\llama-server.exe");
    EXPECT_EQ(l.args, "--model \"D:\\models\\4b q4.gguf\" --port 58390 --api-key kpt-range-7m");
    EXPECT_EQ(l.workDir, "");
    EXPECT_EQ(l.stdoutLog, "C:\\Users\\lab\\AppData\\Local\\ZelWall\\llama-4b.log");
    EXPECT_EQ(l.stderrLog, "");
    EXPECT_EQ(l.probe.kind, ProbeSpec::Kind::LocalEndpoint);
    EXPECT_EQ(l.probe.port, 58390);
    EXPECT_EQ(l.probe.path, "/v1/models");
    EXPECT_EQ(l.probe.bearerKey, "kpt-range-7m");

    // A new port reaches both the arguments and the probe.
    s.llamaPort = 60001;
    s.llamaExe.clear();
    l = planServices(s, m.inputs()).llama;
    EXPECT_EQ(l.args, "--model \"D:\\models\\4b q4.gguf\" --port 60001 --api-key kpt-range-7m");
    EXPECT_EQ(l.probe.port, 60001);
    EXPECT_EQ(l.exePath, ""); // fails later with the empty-path notice
}

// Every value reaches the program as one argument of its own, read back by
// the rules of CommandLineToArgvW: paths always in quotes, the key in quotes
// when it needs them, quotes and the backslashes before them escaped.
TEST(SvcConfigArguments, EachValueStaysOneArgument) {
    struct Case {
        const char* what;
        std::string model;
        std::string key;
        std::string args;
    };
    // In the last row "D:\models\" needs its final backslash doubled. A single one before the
    // closing quote would turn that quote into a literal character, and the path would swallow the
    // options after it.
    const Case cases[] = {
        {"plain values", "D:\\m.gguf", "kpt-range-7m",
         "--model \"D:\\m.gguf\" --port 58390 --api-key kpt-range-7m"},
        {"a key with a blank", "D:\\m.gguf", "a b",
         "--model \"D:\\m.gguf\" --port 58390 --api-key \"a b\""},
        {"a key that would add an option", "D:\\m.gguf", "x --host 0.0.0.0",
         "--model \"D:\\m.gguf\" --port 58390 --api-key \"x --host 0.0.0.0\""},
        {"a key with a quote", "D:\\m.gguf", "k\"ey",
         "--model \"D:\\m.gguf\" --port 58390 --api-key \"k\\\"ey\""},
        {"an empty key is an empty argument", "D:\\m.gguf", "",
         "--model \"D:\\m.gguf\" --port 58390 --api-key \"\""},
        {"a folder path ending in a backslash", "D:\\models\\", "k",
         "--model \"D:\\models\\\\\" --port 58390 --api-key k"},
    };
    for (const Case& c : cases) {
        Machine m;
        MasterSettings s;
        s.llamaModel = c.model;
        // The expected texts spell this port out, so the rows do not rest on the default.
        s.llamaPort = 58390;
        s.llamaApiKey = c.key;
        EXPECT_EQ(planServices(s, m.inputs()).llama.args, c.args) << c.what;
    }

    // The script and the frpc configuration: a trailing backslash or a quote
    // does not end the quoted path early.
    Machine m;
    // The set configuration is used only if it exists, so the file has to be listed here;
    // otherwise the plan would fall back to G:\frp\frpc.toml and the quote would go untested.
    m.files = {"E:\\frp\\a\"b.toml"};
    MasterSettings s;
    s.proxyScript = "G:\\web dir\\";
    s.frpcConfig = "E:\\frp\\a\"b.toml";
    ServicePlan p = planServices(s, m.inputs());
    EXPECT_EQ(p.backend.args, "\"G:\\web dir\\\\\"");
    EXPECT_EQ(p.frpc.args, "-c \"E:\\frp\\a\\\"b.toml\"");
}

// A device key comes first, and the token is then left out, as the first row shows with both
// given. Without a device key a token gives the ZEL_IM_ pair, and with neither the agent gets just
// the base URL.
TEST(SvcConfigAgent, EnvironmentCases) {
    struct Case {
        const char* what;
        std::string deviceKey;
        std::string deviceName;
        std::string token;
        EnvList env;
        // True in the two rows where a name variable must be filled while deviceName is empty.
        bool asksComputerName;
    };
    const Case cases[] = {
        {"device key and a set name",
         "QRM-KEY-7391",
         "前台电脑",
         "tok",
         {{"ZEL_BASE_URL", "http://127.0.0.1:8090"},
          {"ZEL_DEVICE_KEY", "QRM-KEY-7391"},
          {"ZEL_DEVICE_NAME", "前台电脑"}},
         false},
        {"device key, name from the computer",
         "K",
         "",
         "",
         {{"ZEL_BASE_URL", "http://127.0.0.1:8090"},
          {"ZEL_DEVICE_KEY", "K"},
          {"ZEL_DEVICE_NAME", "LAB-PC-07"}},
         true},
        {"no device key, signed-in user",
         "",
         "",
         "user-token",
         {{"ZEL_BASE_URL", "http://127.0.0.1:8090"},
          {"ZEL_IM_TOKEN", "user-token"},
          {"ZEL_IM_ME", "LAB-PC-07"}},
         true},
        {"neither: only the base URL",
         "",
         "named",
         "",
         {{"ZEL_BASE_URL", "http://127.0.0.1:8090"}},
         false},
    };
    for (const Case& c : cases) {
        Machine m;
        MasterSettings s;
        s.deviceKey = c.deviceKey;
        s.deviceName = c.deviceName;
        ServicePlan p = planServices(s, m.inputs(c.token));
        EXPECT_EQ(p.agent.env, c.env) << c.what;
        // Compares whether the name was asked for, not how often.
        EXPECT_EQ(m.computerNameCalls > 0, c.asksComputerName) << c.what;
        EXPECT_EQ(p.agent.exePath, "D:\\zel\\agent\\im_notifier.exe") << c.what;
        EXPECT_EQ(p.agent.args, "") << c.what;
        EXPECT_EQ(p.agent.workDir, "") << c.what;
        EXPECT_EQ(p.agent.stdoutLog, "") << c.what;
        EXPECT_EQ(p.agent.probe.kind, ProbeSpec::Kind::None) << c.what;
        // The restart policy belongs to the plan, not to the agent's launch, and is the same in
        // these rows however the agent signs in.
        EXPECT_TRUE(p.agentAutoRestart);
        EXPECT_EQ(p.agentRestartLimit, 10);
        EXPECT_EQ(p.agentRestartDelayMs, 5000);
    }

    // The agent talks to the local backend's port; a configured program wins.
    Machine m;
    MasterSettings s;
    s.proxyPort = 9100;
    s.agentExe = "E:\\agent\\agent.exe";
    // An empty device key selects the token branch, where the computer name goes into ZEL_IM_ME.
    s.deviceKey.clear();
    m.computer.clear(); // unreadable computer name: empty device name
    ServicePlan p = planServices(s, m.inputs("t"));
    EXPECT_EQ(p.agent.exePath, "E:\\agent\\agent.exe");
    // The empty name is passed on as a variable with an empty value; the pair is not dropped.
    EXPECT_EQ(p.agent.env, (EnvList{{"ZEL_BASE_URL", "http://127.0.0.1:9100"},
                                    {"ZEL_IM_TOKEN", "t"},
                                    {"ZEL_IM_ME", ""}}));
}

} // namespace
