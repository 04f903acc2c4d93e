// The update download, run on a worker: fetch the announced build into a
// held file beside the executable (update/held_download_win.h) while hashing
// it, then check its signature and that it is newer than the running build.
// Blocking, and every failure comes back as a value with the text to show;
// a failed download leaves no file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "net/http.h"
#include "update/build_version.h"
#include "update/held_download_win.h"

namespace zel {

using UpdateProgress = std::function<void(std::uint64_t got, std::uint64_t total)>;
// Fetches the new build (GET of kUpdateDownloadPath with the admin token),
// handing its body piece by piece to `sink` and reporting progress as bytes
// arrive, taking no more than `limit` bytes; the result must be whole
// (`complete`) and not `tooLarge`.
using UpdateFetch = std::function<HttpResult(const UpdateProgress& progress, const BodySink& sink,
                                             std::uint64_t limit)>;

// Where and for whom an update is applied.
struct UpdatePlace {
    std::wstring exePath;        // the executable to replace (full path)
    std::string publicKey;       // Base64 DER SubjectPublicKeyInfo of the trusted key
    BuildVersion running{};      // a download must be newer than this
    std::uint64_t sizeLimit = 0; // the longest download taken
};
// The running executable (its module file name), the key this build trusts,
// this build's version and kUpdateSizeLimit.
UpdatePlace currentUpdatePlace();

enum class UpdateOutcome {
    Ready,          // the verified build is held beside the executable
    NetworkError,   // nothing came, or the transfer broke off
    TooLarge,       // longer than the limit, or announced so
    SignatureError, // the build is not signed by the trusted key
    VersionError,   // not newer than the running build (or no version)
    WriteError,     // the file could not be made or written
    Abandoned,      // the caller gave up (its window ended)
};

struct UpdateDownloadResult {
    UpdateOutcome outcome = UpdateOutcome::NetworkError;
    std::string text;      // what to show ("" when ready or abandoned)
    HeldDownload download; // when ready: the verified build, still held
};

// The download's steps up to a verified build held beside the executable.
// The body is written to the held file as it arrives and hashed on the way;
// the digest must carry `signature` (from the check answer) by the trusted
// key, and the version resource of the file must be newer than the running
// build. `abandoned` is asked before every piece; when it says so the
// download stops. Any failure leaves no file.
UpdateDownloadResult downloadUpdate(const UpdateFetch& fetch, std::string_view signature,
                                    const UpdatePlace& place, const UpdateProgress& progress = {},
                                    const std::function<bool()>& abandoned = {});

} // namespace zel
