// Start-up and the login/main-window cycle.
#pragma once

#include <atomic>
#include <string>

namespace zel {

// Set by the main window's tray command "退出程序"; never reset.
extern std::atomic<bool> quitRequested;

// Base URL for a cycle: the stored one, else the environment's, else the default.
std::string resolveBaseUrl(const std::string& stored, const std::string& environment);

// The whole program (Windows); returns the exit code, always 0.
int runApplication();

} // namespace zel
