#include "core/settings_place.h"

namespace zel {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

bool isAbsoluteWindowsPath(std::string_view path) {
    if (path.size() >= 3 && isLetter(path[0]) && path[1] == ':' && isSeparator(path[2]))
        return true;
    return path.size() >= 3 && isSeparator(path[0]) && isSeparator(path[1]) &&
           !isSeparator(path[2]);
}

std::string settingsFolderFor(bool perComputer, std::string_view exeFolder,
                              std::string_view localAppData) {
    if (!perComputer) return std::string(exeFolder);
    if (!isAbsoluteWindowsPath(localAppData)) return std::string();
    std::string folder(localAppData);
    while (folder.size() > 3 && isSeparator(folder.back()))
        folder.pop_back();
    if (!isSeparator(folder.back())) folder += '\\';
    folder += "ZelWall";
    return folder;
}

} // namespace zel
