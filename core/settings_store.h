// Loading and saving the settings file beside the executable.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/settings.h"

namespace zel {

// Full path of the running executable, however long; empty when unknown.
std::wstring exePath();
// Folder of the running executable, without a trailing separator (UTF-8).
std::string exeFolder();
// exeFolder() + "\master-settings.json".
std::string settingsFilePath();
// exeFolder() + "\master-deploy.json": installation defaults of the secrets.
std::string deploymentFilePath();

// This installation's defaults: the deployment file over the reference values.
DeploymentDefaults deploymentDefaults();
// Sets deviceKey and llamaApiKey of the record to this installation's defaults.
// Called once before the first load.
void applyDeploymentDefaults();

void loadSettings();
// False when nothing was written (the file stays as it was).
bool saveSettings();
// Tests: make the per-user protection of secrets fail, as it can on a
// profile whose keys are unavailable.
void failSecretProtectionForTests(bool fail);
std::string generateDeviceId();

void rememberAccount(const SavedAccount& a);
void selectAccount(int index);
void forgetCurrentAccount();

// Per-user data protection of secret values ("dpapi:" + Base64 of the blob).
SecretCodec userSecretCodec();

// Replaces `path` with `data` through a temporary file in the same folder:
// the old file or the new one survives a failure at any point. failAfter
// simulates a device that stops accepting bytes after that many (tests).
bool writeFileReplacing(const std::string& path, std::string_view data,
                        std::size_t failAfter = static_cast<std::size_t>(-1));
bool readWholeFile(const std::string& path, std::string& out);

} // namespace zel
