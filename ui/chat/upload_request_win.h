// A POST whose body is written to the connection piece by piece, for the
// large uploads of the chat panel: the body never has to exist whole, and
// the caller learns how much of it has gone out. Same server, base path,
// header, time-outs and answer rules as httpRequest; the status is recorded
// for the login-ending flags like every token call's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "net/http.h"

namespace zel {

// Replaces `piece` with the next part of the body; an empty piece ends it.
// Returns false when the body cannot be completed (the request is abandoned).
using BodyPieces = std::function<bool(std::string& piece)>;
// Bytes of the body sent so far, after each piece.
using SendProgress = std::function<void(std::uint64_t sent)>;

// POST of a body of exactly `length` bytes to `path` (appended to the base
// path). A body that fails, or that comes out longer or shorter than
// `length`, abandons the exchange: status 0, empty body.
HttpResult streamedPost(std::string_view path, std::uint64_t length, const BodyPieces& pieces,
                        const SendProgress& progress);

} // namespace zel
