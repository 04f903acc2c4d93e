// What the four supervised programs are launched with, decided from the
// settings: program paths with their fallbacks, arguments, working folders,
// log files, the desktop agent's environment and restart policy, and which
// health probe may adopt an instance that already runs. The file system and
// the computer name are asked through the functions of ConfigInputs, so the
// decisions carry no platform call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "svc/environment_block.h"

namespace zel::svc {

// How a record decides that a usable instance already runs.
struct ProbeSpec {
    enum class Kind { None, LocalEndpoint, ProcessName };
    Kind kind = Kind::None;
    int port = 0;            // LocalEndpoint: 127.0.0.1 port
    std::string path;        // LocalEndpoint: request path with its query
    std::string bearerKey;   // LocalEndpoint: "" sends no Authorization header
    std::string processName; // ProcessName: executable file name
};

// The fields one record receives.
struct ServiceLaunch {
    std::string exePath;
    std::string args;
    std::string workDir;
    std::string stdoutLog;
    std::string stderrLog;
    EnvList env;
    ProbeSpec probe;
};

struct ServicePlan {
    ServiceLaunch backend; // exePath, args, workDir, stdoutLog, stderrLog, probe
    ServiceLaunch frpc;    // exePath, args, workDir, stdoutLog, probe
    ServiceLaunch llama;   // exePath, args, stdoutLog, probe
    ServiceLaunch agent;   // exePath, env (never a probe)
    bool agentAutoRestart = true;
    std::int32_t agentRestartLimit = 10;
    std::int32_t agentRestartDelayMs = 5000;
};

struct ConfigInputs {
    std::string exeFolder; // the console's folder, no trailing separator
    // Where the logs go: this Windows user's settings folder (the console's
    // folder, or in a per-computer installation the user's own, which only
    // they may write), no trailing separator.
    std::string logFolder;
    std::string token;           // the signed-in user's token, may be empty
    std::string backendProbeKey; // the key the local backend expects
    // True when the path names an existing entry that is not a folder.
    std::function<bool(const std::string&)> fileExists;
    // The computer's name, "" when it cannot be read.
    std::function<std::string()> computerName;
};

inline constexpr std::string_view kNodeProgramFiles = "C:\\Program Files\\nodejs\\node.exe";
inline constexpr std::string_view kNodeProgramFilesX86 =
    "C:\\Program Files (x86)\\nodejs\\node.exe";
inline constexpr std::string_view kFrpcFallbackConfig = "G:\\frp\\frpc.toml";
inline constexpr std::string_view kFrpcFallbackExe = "G:\\frp\\frpc.exe";
inline constexpr std::string_view kBackendVersionPath =
    "/im/version?channel=app&current=0.0.0&key=";
inline constexpr std::string_view kModelListPath = "/v1/models";

// folder + "\" + name.
std::string exeDirPath(std::string_view folder, std::string_view name);
// The text before the last "\" or "/"; "" when there is neither.
std::string parentFolder(std::string_view path);

ServicePlan planServices(const MasterSettings& s, const ConfigInputs& in);

} // namespace zel::svc
