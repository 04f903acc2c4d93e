// Where a Windows user's settings file and the local services' logs are
// kept. A per-computer installation's folder may be changed by
// administrators only, so every user keeps their own file in their own
// local application data folder; a per-user installation and a copy run from
// any other folder keep the file beside the program.
#pragma once

#include <string>
#include <string_view>

namespace zel {

// The folder for an installation: `exeFolder` itself, or for a per-computer
// installation `localAppData` + "\ZelWall". Empty when a per-computer
// installation's user folder is unknown (not an absolute path): nothing is
// read or written then, rather than falling back to the shared folder.
std::string settingsFolderFor(bool perComputer, std::string_view exeFolder,
                              std::string_view localAppData);

// The name of the settings file inside the folder.
inline constexpr std::string_view kSettingsFileName = "master-settings.json";

// True for "C:\..." and "\\server\share..." (also with "/").
bool isAbsoluteWindowsPath(std::string_view path);

} // namespace zel
