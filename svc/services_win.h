// The four supervised local programs and their configuration from the
// settings. The records live for the whole run; ApplyConfig rewrites their
// launch fields (each under its record's mutex) and starts or stops nothing.
#pragma once

#include "svc/managed_process_win.h"
#include "svc/probe_win.h"
#include "svc/process_tree_win.h"
#include "svc/service_config.h"

namespace zel::svc {

extern ManagedProcess backendProcess; // Node.js with the local backend script
extern ManagedProcess frpcProcess;    // frpc tunnel client
extern ManagedProcess llamaProcess;   // llama-server
extern ManagedProcess agentProcess;   // desktop agent, relaunched automatically

// Fills the four records from settings(), the signed-in user's token, the
// console's folder and the deployment's backend probe key.
void ApplyConfig();

// The inputs ApplyConfig uses on this machine.
ConfigInputs currentConfigInputs();
// Writes a plan into the four records (backend, frpc, llama-server, agent),
// then their probes and the agent's restart settings.
void applyServicePlan(const ServicePlan& plan);

} // namespace zel::svc
