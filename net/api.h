// Server calls that carry the signed-in identity, and the login-ending flags.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "net/http.h"

namespace zel {

// Raised by any token-carrying request answered 401 (expired) or 403 (banned).
extern std::atomic<bool> authExpired;
extern std::atomic<bool> authBanned;

std::string addQueryParam(std::string_view path, std::string_view key, std::string_view value);
std::string addTokenField(std::string_view body, std::string_view key, std::string_view value);

// Raises the flag that matches a status (401, 403); others change nothing.
void recordAuthStatus(int status);

// The identity a request carries. A worker gets the launcher's copy through
// setThreadIdentity; without one, the current Session is copied per request.
void setThreadIdentity(const Session& identity);
// Forgets the calling thread's identity (a worker does so before it ends).
void clearThreadIdentity();
Session requestIdentity();

std::string apiGet(std::string_view path);
std::string apiPost(std::string_view path, std::string_view body);
std::string adminGet(std::string_view path);
std::string adminPost(std::string_view path, std::string_view body);
// adminGet with the whole result, for downloads that must check `complete`.
HttpResult adminGetResult(std::string_view path);
// apiGet with the whole result, for downloads that must check `complete`.
HttpResult userGetResult(std::string_view path);
// POST with the user token added to the body, returning the whole result
// (uploads and commands that assemble their own bodies).
HttpResult userPostResult(std::string_view path, std::string_view body);

} // namespace zel
