// Versions of builds: the running build's text ("1.8.8") and the version
// resource of a downloaded executable, read from its bytes, so that an
// update older than (or as old as) the running build is refused before
// anything is written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

// major, minor, build, revision.
using BuildVersion = std::array<std::uint16_t, 4>;

// "1.8.8" or "1.8.8.0": one to four decimal numbers up to 65535, separated
// by dots; missing parts are 0. False for anything else.
bool parseBuildVersion(std::string_view text, BuildVersion& out);

// The file version (FILEVERSION) of the version resource of a Windows
// executable image given as its bytes (PE32 or PE32+). False when the bytes
// are not such an image or carry no readable version resource.
bool readImageFileVersion(std::string_view image, BuildVersion& out);

// Below, at or above zero as a is older than, the same as or newer than b.
int compareBuildVersions(const BuildVersion& a, const BuildVersion& b);

// "1.9.0.0".
std::string buildVersionText(const BuildVersion& v);

} // namespace zel
