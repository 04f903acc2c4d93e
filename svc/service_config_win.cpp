#include "svc/services_win.h"

#include "core/settings.h"
#include "core/settings_store.h"
#include "core/text.h"

namespace zel::svc {

ManagedProcess backendProcess;
ManagedProcess frpcProcess;
ManagedProcess llamaProcess;
ManagedProcess agentProcess;

namespace {

// A failed query, for instance on a missing path, counts as no file.
bool existsAsFile(const std::string& path) {
    DWORD attributes = GetFileAttributesW(toWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string computerName() {
    wchar_t name[256];
    DWORD size = 256;
    // size goes in as the buffer's capacity and comes back as the length without the terminating
    // null, so the view below covers just the name.
    if (!GetComputerNameW(name, &size)) return std::string();
    return toUtf8(std::wstring_view(name, size));
}

std::string backendProbeKey() {
    std::string content;
    readWholeFile(deploymentFilePath(), content);
    return parseDeploymentDefaults(content).backendProbeKey;
}

std::function<bool()> probeFor(const ProbeSpec& spec) {
    switch (spec.kind) {
    case ProbeSpec::Kind::LocalEndpoint:
        // The fields are captured as copies because the probe outlives the spec: in ApplyConfig
        // the plan is a temporary, gone when the statement ends.
        return [port = spec.port, path = spec.path, key = spec.bearerKey] {
            return probeLocalEndpoint(port, path, key);
        };
    case ProbeSpec::Kind::ProcessName:
        return [name = spec.processName] { return isProcessRunning(name); };
    case ProbeSpec::Kind::None:
        break;
    }
    // An empty function stands for "no probe"; test it before calling, as calling it throws.
    return {};
}

} // namespace

ConfigInputs currentConfigInputs() {
    ConfigInputs in;
    in.exeFolder = exeFolder();
    // The logs go beside the settings; the folder is made when missing (a
    // per-computer installation's user folder before the first save).
    prepareSettingsFolder();
    in.logFolder = settingsFolder();
    in.token = sessionSnapshot().token;
    in.backendProbeKey = backendProbeKey();
    in.fileExists = existsAsFile;
    in.computerName = computerName;
    return in;
}

void applyServicePlan(const ServicePlan& plan) {
    {
        std::lock_guard<std::mutex> lock(backendProcess.mutex);
        backendProcess.exePath = plan.backend.exePath;
        backendProcess.args = plan.backend.args;
        backendProcess.workDir = plan.backend.workDir;
        backendProcess.stdoutLog = plan.backend.stdoutLog;
        backendProcess.stderrLog = plan.backend.stderrLog;
    }
    {
        // Only the fields planned for this record are written; its stderrLog keeps the value it
        // had.
        std::lock_guard<std::mutex> lock(frpcProcess.mutex);
        frpcProcess.exePath = plan.frpc.exePath;
        frpcProcess.args = plan.frpc.args;
        frpcProcess.workDir = plan.frpc.workDir;
        frpcProcess.stdoutLog = plan.frpc.stdoutLog;
    }
    {
        std::lock_guard<std::mutex> lock(llamaProcess.mutex);
        llamaProcess.exePath = plan.llama.exePath;
        llamaProcess.args = plan.llama.args;
        llamaProcess.stdoutLog = plan.llama.stdoutLog;
    }
    {
        std::lock_guard<std::mutex> lock(agentProcess.mutex);
        agentProcess.exePath = plan.agent.exePath;
        agentProcess.env = plan.agent.env;
    }
    // Probes and the agent's restart policy last.
    struct Target {
        // A reference, so that the loop below writes the global record itself.
        ManagedProcess& record;
        const ServiceLaunch& launch;
    };
    const Target targets[] = {{backendProcess, plan.backend},
                              {frpcProcess, plan.frpc},
                              {llamaProcess, plan.llama},
                              {agentProcess, plan.agent}};
    for (const Target& t : targets) {
        std::lock_guard<std::mutex> lock(t.record.mutex);
        // The agent's spec has Kind::None, so this clears its probe.
        t.record.probe = probeFor(t.launch.probe);
    }
    // The loop released this mutex at the end of its last pass; std::mutex is not recursive, so
    // locking it again while held would be undefined.
    std::lock_guard<std::mutex> lock(agentProcess.mutex);
    agentProcess.autoRestart = plan.agentAutoRestart;
    agentProcess.restartLimit = plan.agentRestartLimit;
    agentProcess.restartDelayMs = plan.agentRestartDelayMs;
}

void ApplyConfig() {
    applyServicePlan(planServices(settings(), currentConfigInputs()));
}

} // namespace zel::svc
