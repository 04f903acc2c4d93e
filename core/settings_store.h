// Loading and saving this Windows user's settings file: beside the
// executable, or in a per-computer installation in the user's own folder
// (core/settings_place.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "core/settings_save.h"

namespace zel {

// Full path of the running executable, however long; empty when unknown.
std::wstring exePath();
// Folder of the running executable, without a trailing separator (UTF-8).
std::string exeFolder();
// exeFolder() + "\master-deploy.json": the installation's defaults and kind.
std::string deploymentFilePath();
// True when the deployment file names a per-computer installation.
bool perComputerInstallation();
// Where this Windows user's settings file and the local services' logs go
// (UTF-8, no trailing separator): the executable's folder, or in a
// per-computer installation %LOCALAPPDATA%\ZelWall. Empty when that folder
// cannot be found.
std::string settingsFolder();
// Makes settingsFolder() when it is missing; false when it cannot be made.
bool prepareSettingsFolder();
// settingsFolder() + "\master-settings.json"; empty when there is no folder.
std::string settingsFilePath();

// This installation's defaults: the deployment file over the reference values.
DeploymentDefaults deploymentDefaults();
// Sets deviceKey and llamaApiKey of the record to this installation's defaults.
// Called once before the first load.
void applyDeploymentDefaults();

// Reads the file into the record. In a per-computer installation a user
// without a file of their own yet first takes over what the folder's old
// shared file held for them (takeOverSharedSettings), once: that is saved at
// once, and from then on only the user's own file is read.
void loadSettings();
// False, with the reason, when nothing was written (the file stays as it
// was).
SaveResult saveSettings();
// Tests: make the per-user protection of secrets fail, as it can on a
// profile whose keys are unavailable.
void failSecretProtectionForTests(bool fail);
// Tests: take the old shared settings file for one another user wrote
// (Wine gives every file the one user's ownership).
void treatSharedSettingsAsForeignForTests(bool foreign);
std::string generateDeviceId();

void rememberAccount(const SavedAccount& a);
void selectAccount(int index);
void forgetCurrentAccount();

// Per-user data protection of secret values ("dpapi:" + Base64 of the blob).
SecretCodec userSecretCodec();

// Replaces `path` with `data` through a temporary file of a name no other
// writer uses, in the same folder: the old file or the new one survives a
// failure at any point. While another program holds the old file without
// delete sharing, the replacement is tried again for about a second, then
// fails as FileBusy. failAfter simulates a device that stops accepting bytes
// after that many (tests).
SaveResult replaceFileWhole(const std::string& path, std::string_view data,
                            std::size_t failAfter = static_cast<std::size_t>(-1));
// replaceFileWhole, true when it succeeded.
bool writeFileReplacing(const std::string& path, std::string_view data,
                        std::size_t failAfter = static_cast<std::size_t>(-1));
bool readWholeFile(const std::string& path, std::string& out);

} // namespace zel
