// Paths and bodies of the remote desktop requests. Bodies are written in the
// field order the server expects; the token is added by the call that sends
// them (last body field or query parameter).
#pragma once

#include <string>
#include <string_view>

#include "ui/rdp/rdp_pointer.h"

namespace zel::rdp {

// The user's own computer (user token).
inline constexpr std::string_view kStatusPath = "/rdp/status"; // GET
inline constexpr std::string_view kAuthPath = "/rdp/auth";     // POST
inline constexpr std::string_view kInputPath = "/rdp/input";   // POST

// {"winUser":U,"winPwd":W}
std::string authBody(std::string_view winUser, std::string_view winPwd);
// {"type":T,"x":X,"y":Y,"button":B}
std::string inputBody(const InputEvent& e);
// The left button released at 0,0: sent when the view is left, so no button
// stays pressed on the remote computer.
InputEvent releaseEvent();

} // namespace zel::rdp

namespace zel::devrdp {

// A managed device (administrator token). Device ids are escaped in bodies
// and percent-encoded in paths.
inline constexpr std::string_view kAuthPath = "/admin/device/rdp/auth";   // POST
inline constexpr std::string_view kInputPath = "/admin/device/rdp/input"; // POST
inline constexpr std::string_view kStreamPath = "/admin/dev-events?adminToken=";

// "/admin/device/rdp/status?deviceId=" + the encoded id (GET)
std::string statusPath(std::string_view deviceId);
// {"deviceId":D,"winUser":U,"winPwd":W}
std::string authBody(std::string_view deviceId, std::string_view winUser, std::string_view winPwd);
// {"deviceId":D,"type":T,"x":X,"y":Y,"button":B}
std::string inputBody(std::string_view deviceId, const rdp::InputEvent& e);
// What follows kStreamPath: the token as stored, then "&deviceId=" and the
// encoded id.
std::string streamSuffix(std::string_view adminToken, std::string_view deviceId);

} // namespace zel::devrdp
