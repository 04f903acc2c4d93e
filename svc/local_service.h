// The five local services the console hosts, and the order in which the main
// window starts and stops them.
#pragma once

#include <array>
#include <vector>

#include "core/settings.h"

namespace zel::svc {

// In the order of the local services panel's groups.
enum class LocalService { Frpc, Backend, Gateway, Llama, Agent };

inline constexpr std::array<LocalService, 5> kPanelOrder = {
    LocalService::Frpc, LocalService::Backend, LocalService::Gateway, LocalService::Llama,
    LocalService::Agent};

// The setting that says whether the service starts with the main window.
bool& enabledFlag(MasterSettings& s, LocalService service);
bool enabledFlag(const MasterSettings& s, LocalService service);

// The services a new main window starts, in their order: the backend, the
// tunnel, the gateway, the agent, the model server, each only when enabled.
std::vector<LocalService> servicesToStart(const MasterSettings& s);

// The order a closing main window stops them in (all five, whatever runs).
inline constexpr std::array<LocalService, 5> kStopOrder = {
    LocalService::Agent, LocalService::Llama, LocalService::Gateway, LocalService::Backend,
    LocalService::Frpc};

} // namespace zel::svc
