// Server calls that carry the signed-in identity, and the login-ending flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/endpoint.h"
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

// What a request carries: the identity and the server it goes to. A worker
// gets its launcher's copy through setThreadContext; a thread without one
// copies the current Session and server per request.
struct RequestContext {
    Session identity;
    ServerConfigRef server;
};
RequestContext currentRequestContext();
void setThreadContext(const RequestContext& context);
// Sets only the identity (the server stays the current one).
void setThreadIdentity(const Session& identity);
// Forgets the calling thread's context (a worker does so before it ends).
void clearThreadContext();
Session requestIdentity();
ServerConfigRef requestServer();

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

// A POST whose body (token included by the caller) is streamed in pieces,
// for large uploads; `progress` learns how much has gone out. Same answer
// rules as every token call, including the login-ending flags.
HttpResult streamedPost(std::string_view path, std::uint64_t length, const BodyPieces& pieces,
                        const SendProgress& progress);

// adminGetResult for a large answer (a download): its body goes piece by
// piece to `sink` as it arrives, reported to `progress` against the
// announced length, and no more than `limit` bytes are taken (the result
// says `tooLarge` otherwise).
HttpResult adminDownload(std::string_view path, const ReceiveProgress& progress,
                         const BodySink& sink, std::uint64_t limit);

} // namespace zel
