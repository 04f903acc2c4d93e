#include "update/update_script.h"

namespace zel {

std::string updateFolder(std::string_view exePath) {
    std::size_t slash = exePath.rfind('\\');
    if (slash == std::string_view::npos) return ".";
    return std::string(exePath.substr(0, slash));
}

std::string updateFilePath(std::string_view exePath, std::string_view name) {
    std::string path = updateFolder(exePath);
    path += '\\';
    path += name;
    return path;
}

std::string quotedPath(std::string_view path) {
    std::string out = "\"";
    out += path;
    out += '"';
    return out;
}

std::string updateScriptText(std::string_view exePath, unsigned long pid) {
    const std::string download = quotedPath(updateFilePath(exePath, kUpdateDownloadName));
    const std::string script = quotedPath(updateFilePath(exePath, kUpdateScriptName));
    const std::string exe = quotedPath(exePath);
    std::string text;
    text += "@echo off\r\n";
    text += "taskkill /PID " + std::to_string(pid) + " /F >nul 2>&1\r\n";
    text += "ping 127.0.0.1 -n 3 >nul\r\n";
    text += "copy /y " + download + " " + exe + " >nul\r\n";
    text += "del " + download + " >nul\r\n";
    text += "start \"\" " + exe + "\r\n";
    text += "del " + script + "\r\n";
    return text;
}

std::string updateScriptArguments(std::string_view scriptPath) {
    return "/c \"" + quotedPath(scriptPath) + "\"";
}

} // namespace zel
