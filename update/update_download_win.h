// The update download, run on a worker: fetch the announced build, check its
// signature, put it beside the executable as update-new.exe, write
// update.bat; then start the script. Blocking, and every failure comes back
// as a value with the text to show.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "net/http.h"

namespace zel {

using UpdateProgress = std::function<void(std::uint64_t got, std::uint64_t total)>;
// Fetches the new build (GET of kUpdateDownloadPath with the admin token),
// reporting progress as bytes arrive; the result must be whole (`complete`).
using UpdateFetch = std::function<HttpResult(const UpdateProgress& progress)>;

// Where and for whom an update is applied.
struct UpdatePlace {
    std::wstring exePath;  // the executable to replace (full path)
    unsigned long pid = 0; // the process the script ends
    std::string publicKey; // Base64 DER SubjectPublicKeyInfo of the trusted key
};
// The running executable (its module file name), this process and the key
// this build trusts.
UpdatePlace currentUpdatePlace();

enum class UpdateOutcome {
    Ready,          // update-new.exe and update.bat are in place
    NetworkError,   // nothing came, or the transfer broke off
    SignatureError, // the build is not signed by the trusted key: nothing written
    WriteError,     // the files could not be written: none is left behind
};

struct UpdateDownloadResult {
    UpdateOutcome outcome = UpdateOutcome::NetworkError;
    std::string text;        // what to show ("" when ready)
    std::wstring scriptPath; // update.bat, when ready
};

// The download's steps up to the script on disk. The bytes are checked
// against `signature` (from the check answer) before anything is written
// beside the executable; they are written under a temporary name that
// becomes update-new.exe only once whole. Any failure leaves neither file.
UpdateDownloadResult downloadUpdate(const UpdateFetch& fetch, std::string_view signature,
                                    const UpdatePlace& place, const UpdateProgress& progress = {});

// Starts "cmd.exe" with the script through the shell's "open" verb, hidden,
// without waiting. False when it could not be started.
bool startUpdateScript(const std::wstring& scriptPath);

} // namespace zel
