// The update download, run on a worker: fetch the announced build, check its
// signature and that it is newer than the running build, put it beside the
// executable as update-new.exe. Blocking, and every failure comes back as a
// value with the text to show.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "net/http.h"
#include "update/build_version.h"

namespace zel {

using UpdateProgress = std::function<void(std::uint64_t got, std::uint64_t total)>;
// Fetches the new build (GET of kUpdateDownloadPath with the admin token),
// reporting progress as bytes arrive; the result must be whole (`complete`).
using UpdateFetch = std::function<HttpResult(const UpdateProgress& progress)>;

// Where and for whom an update is applied.
struct UpdatePlace {
    std::wstring exePath;   // the executable to replace (full path)
    std::string publicKey;  // Base64 DER SubjectPublicKeyInfo of the trusted key
    BuildVersion running{}; // a download must be newer than this
};
// The running executable (its module file name), the key this build trusts
// and this build's version.
UpdatePlace currentUpdatePlace();

enum class UpdateOutcome {
    Ready,          // update-new.exe is in place
    NetworkError,   // nothing came, or the transfer broke off
    SignatureError, // the build is not signed by the trusted key: nothing written
    VersionError,   // not newer than the running build (or no version): nothing written
    WriteError,     // the file could not be written: nothing is left behind
};

struct UpdateDownloadResult {
    UpdateOutcome outcome = UpdateOutcome::NetworkError;
    std::string text;          // what to show ("" when ready)
    std::wstring downloadPath; // update-new.exe, when ready
};

// The download's steps up to update-new.exe on disk. The bytes are checked
// against `signature` (from the check answer), then the version resource of
// the genuine file must be newer than the running build, before anything is
// written beside the executable; they are written under a temporary name that
// becomes update-new.exe only once whole. Any failure leaves no file.
UpdateDownloadResult downloadUpdate(const UpdateFetch& fetch, std::string_view signature,
                                    const UpdatePlace& place, const UpdateProgress& progress = {});

} // namespace zel
