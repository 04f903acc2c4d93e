/*
 * Routes start, stop and status requests by service: recordOf yields a supervised record, and its
 * nullptr sends the request to the gateway's functions instead. The window-wide start and stop run
 * the same per-service functions in a fixed order.
 */
#include "svc/local_services_win.h"

#include "core/settings.h"
#include "gateway/gateway.h"
#include "svc/services_win.h"
#include "svc/status_text.h"

namespace zel::svc {

ManagedProcess* recordOf(LocalService service) {
    switch (service) {
    case LocalService::Frpc:
        return &frpcProcess;
    case LocalService::Backend:
        return &backendProcess;
    case LocalService::Llama:
        return &llamaProcess;
    case LocalService::Agent:
        return &agentProcess;
    case LocalService::Gateway:
        break;
    }
    return nullptr;
}

bool startService(LocalService service) {
    if (ManagedProcess* record = recordOf(service)) return start(*record);
    // gatewayStart's outcome is read from its error text, empty meaning success.
    gatewayStart();
    return gatewayLastError().empty();
}

void stopService(LocalService service) {
    if (ManagedProcess* record = recordOf(service))
        stop(*record);
    else
        gatewayStop();
}

std::string serviceStatusLine(LocalService service) {
    // The gateway's own line already names a failed start's reason.
    ManagedProcess* record = recordOf(service);
    if (!record) return gatewayStatusText();
    const std::string status = statusText(*record);
    return statusWithReason(status, lastError(*record));
}

void startEnabledServices() {
    ApplyConfig();
    // A failed start does not keep the later services from starting; its result is dropped here.
    for (LocalService service : servicesToStart(settings()))
        startService(service);
}

void stopLocalServices() {
    // One after another: each launched program may take its full 1.5 s wait.
    for (LocalService service : kStopOrder)
        stopService(service);
}

} // namespace zel::svc
