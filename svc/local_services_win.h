// Starting, stopping and reading the status of the five local services by
// name: the four supervised programs and the model gateway.
#pragma once

#include <string>

#include "svc/local_service.h"
#include "svc/managed_process_win.h"

namespace zel::svc {

// The supervised record of a program; nullptr for the gateway.
ManagedProcess* recordOf(LocalService service);

// Starts one service from the configuration in effect: true when it runs.
// For a program the reason of a failure is in its record's lastError.
bool startService(LocalService service);
void stopService(LocalService service);

// The service's status line, a program's last failure in brackets after it.
std::string serviceStatusLine(LocalService service);

// What a new main window runs: applies the configuration and starts every
// enabled service in the start order.
void startEnabledServices();
// What a closing main window runs: stops all five in the stop order.
void stopLocalServices();

} // namespace zel::svc
