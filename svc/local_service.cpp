/*
 * Ties each service to its on/off field in MasterSettings through one pointer-to-member lookup,
 * shared by both enabledFlag overloads so that reading and writing cannot pick different fields.
 */
#include "svc/local_service.h"

namespace zel::svc {

namespace {

bool MasterSettings::*flagMember(LocalService service) {
    switch (service) {
    case LocalService::Frpc:
        return &MasterSettings::frpcEnabled;
    case LocalService::Backend:
        return &MasterSettings::proxyEnabled;
    case LocalService::Gateway:
        return &MasterSettings::gatewayEnabled;
    case LocalService::Llama:
        return &MasterSettings::llamaEnabled;
    case LocalService::Agent:
        break;
    }
    // Agent, and a value outside the enum, end up here, so the caller never dereferences an unset
    // member pointer.
    return &MasterSettings::agentEnabled;
}

} // namespace

bool& enabledFlag(MasterSettings& s, LocalService service) {
    return s.*flagMember(service);
}

bool enabledFlag(const MasterSettings& s, LocalService service) {
    return s.*flagMember(service);
}

std::vector<LocalService> servicesToStart(const MasterSettings& s) {
    std::vector<LocalService> order;
    // With only llamaEnabled and proxyEnabled set, the result is Backend, Llama.
    for (LocalService service : {LocalService::Backend, LocalService::Frpc, LocalService::Gateway,
                                 LocalService::Agent, LocalService::Llama})
        if (enabledFlag(s, service)) order.push_back(service);
    return order;
}

} // namespace zel::svc
