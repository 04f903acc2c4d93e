// The files of an update beside the executable and the batch script that
// swaps them in: it ends the running console, copies the download over the
// executable, removes the download, starts the new build and removes itself.
// Paths are UTF-8 text; the caller converts at the file-system boundary.
#pragma once

#include <string>
#include <string_view>

namespace zel {

inline constexpr std::string_view kUpdateDownloadName = "update-new.exe";
inline constexpr std::string_view kUpdateScriptName = "update.bat";
// The download is written under this name and renamed to update-new.exe
// only once it is whole.
inline constexpr std::string_view kUpdatePartialName = "update-new.exe.part";

// The executable's folder: the path up to, not including, its last
// backslash; "." when it has none.
std::string updateFolder(std::string_view exePath);
// updateFolder(exePath) + "\" + name
std::string updateFilePath(std::string_view exePath, std::string_view name);

// The path between double quotes.
std::string quotedPath(std::string_view path);

// The seven lines of update.bat, each ended by CR LF, for the executable at
// exePath and the process pid (UTF-8, no byte-order mark).
std::string updateScriptText(std::string_view exePath, unsigned long pid);

// Arguments of cmd.exe that run the script: /c ""<script path>"". cmd.exe
// removes the outer pair of quotes and runs the quoted path as it stands, also
// when the path holds characters such as ( ) & ^ that would otherwise make it
// drop the quotes around a lone quoted path.
std::string updateScriptArguments(std::string_view scriptPath);

} // namespace zel
