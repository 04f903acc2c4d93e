#include "svc/service_config.h"

#include "core/text.h"
#include "svc/command_line.h"

#include <initializer_list>

namespace zel::svc {

namespace {

// An unset fileExists counts as "not there"; calling an empty std::function would throw
// std::bad_function_call.
bool exists(const ConfigInputs& in, const std::string& path) {
    return in.fileExists && in.fileExists(path);
}

// The first candidate that exists as a file, else `otherwise`.
std::string firstExisting(const ConfigInputs& in, std::initializer_list<std::string> candidates,
                          std::string_view otherwise) {
    // List order is priority: the search stops at the first hit.
    for (const std::string& c : candidates)
        if (exists(in, c)) return c;
    // The fallback is returned without a check, so the result may name a file that does not exist.
    return std::string(otherwise);
}

ProbeSpec endpointProbe(int port, std::string path, std::string bearerKey) {
    ProbeSpec p;
    p.kind = ProbeSpec::Kind::LocalEndpoint;
    p.port = port;
    p.path = std::move(path);
    p.bearerKey = std::move(bearerKey);
    return p;
}

} // namespace

// The folder must come without a trailing separator, since one is always added: "C:\app" and
// "frpc.log" give "C:\app\frpc.log".
std::string exeDirPath(std::string_view folder, std::string_view name) {
    std::string p(folder);
    p += '\\';
    p += name;
    return p;
}

std::string parentFolder(std::string_view path) {
    std::size_t cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
}

ServicePlan planServices(const MasterSettings& s, const ConfigInputs& in) {
    ServicePlan plan;

    ServiceLaunch& backend = plan.backend;
    backend.exePath =
        !s.proxyNode.empty()
            ? s.proxyNode
            : firstExisting(in, {std::string(kNodeProgramFiles), std::string(kNodeProgramFilesX86)},
                            "node");
    backend.args = quoteArgumentAlways(s.proxyScript);
    backend.workDir = parentFolder(s.proxyScript);
    backend.stdoutLog = exeDirPath(in.logFolder, "proxy-master-out.log");
    backend.stderrLog = exeDirPath(in.logFolder, "proxy-master-err.log");
    // The key goes into a query: encoded, so that no character of it can end
    // the parameter or the path (the reference key reads the same encoded).
    backend.probe =
        endpointProbe(s.proxyPort, std::string(kBackendVersionPath) + urlEncode(in.backendProbeKey),
                      std::string());

    ServiceLaunch& frpc = plan.frpc;
    std::string config;
    if (!s.frpcConfig.empty() && exists(in, s.frpcConfig))
        config = s.frpcConfig;
    else
        config =
            firstExisting(in, {exeDirPath(in.exeFolder, "frpc\\frpc.toml")}, kFrpcFallbackConfig);
    frpc.exePath =
        !s.frpcExe.empty()
            ? s.frpcExe
            : firstExisting(in,
                            {exeDirPath(in.exeFolder, "frpc\\frpc.exe"),
                             exeDirPath(in.exeFolder, "frpc.exe"), std::string(kFrpcFallbackExe)},
                            "frpc");
    frpc.args = "-c " + quoteArgumentAlways(config);
    frpc.workDir = parentFolder(config);
    frpc.stdoutLog = exeDirPath(in.logFolder, "frpc.log");
    frpc.probe.kind = ProbeSpec::Kind::ProcessName;
    frpc.probe.processName = "frpc.exe";

    ServiceLaunch& llama = plan.llama;
    llama.exePath = s.llamaExe;
    // Each value is one argument whatever it holds: a key with a blank (or
    // one reading "x --host 0.0.0.0") must not become arguments of its own.
    llama.args = "--model " + quoteArgumentAlways(s.llamaModel) + " --port " +
                 std::to_string(s.llamaPort) + " --api-key " + quoteArgument(s.llamaApiKey);
    llama.stdoutLog = exeDirPath(in.logFolder, "llama-4b.log");
    llama.probe = endpointProbe(s.llamaPort, std::string(kModelListPath), s.llamaApiKey);

    ServiceLaunch& agent = plan.agent;
    agent.exePath =
        !s.agentExe.empty() ? s.agentExe : exeDirPath(in.exeFolder, "agent\\im_notifier.exe");
    auto deviceName = [&] {
        if (!s.deviceName.empty()) return s.deviceName;
        return in.computerName ? in.computerName() : std::string();
    };
    agent.env.emplace_back("ZEL_BASE_URL", "http://127.0.0.1:" + std::to_string(s.proxyPort));
    if (!s.deviceKey.empty()) {
        agent.env.emplace_back("ZEL_DEVICE_KEY", s.deviceKey);
        agent.env.emplace_back("ZEL_DEVICE_NAME", deviceName());
    } else if (!in.token.empty()) {
        agent.env.emplace_back("ZEL_IM_TOKEN", in.token);
        agent.env.emplace_back("ZEL_IM_ME", deviceName());
    }
    return plan;
}

} // namespace zel::svc
