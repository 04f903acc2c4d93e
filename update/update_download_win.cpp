#include "update/update_download_win.h"

#include "core/settings_store.h"
#include "core/text.h"
#include "update/signature_cng_win.h"
#include "update/trusted_key.h"
#include "update/update_check.h"
#include "update/update_files.h"
#include "update/update_signature.h"
#include "update/version.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace zel {

namespace {

struct FileCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};

// Writes bytes to path (created or truncated) and flushes them; false when
// any of it could not be written. A failed write leaves what it wrote.
bool writeFileWhole(const std::wstring& path, std::string_view bytes) {
    HANDLE raw = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return false;
    std::unique_ptr<void, FileCloser> file(raw);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD wrote = 0;
        if (!WriteFile(raw, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0)
            return false;
        done += wrote;
    }
    if (!FlushFileBuffers(raw)) return false;
    return CloseHandle(file.release()) != 0;
}

UpdateDownloadResult failure(UpdateOutcome outcome, std::string_view text) {
    UpdateDownloadResult r;
    r.outcome = outcome;
    r.text = text;
    return r;
}

} // namespace

UpdatePlace currentUpdatePlace() {
    UpdatePlace place;
    place.exePath = exePath();
    place.publicKey = trustedUpdateKey();
    // An own version that cannot be read refuses every update rather than
    // accepting any.
    if (!parseBuildVersion(currentVersion, place.running))
        place.running = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    return place;
}

UpdateDownloadResult downloadUpdate(const UpdateFetch& fetch, std::string_view signature,
                                    const UpdatePlace& place, const UpdateProgress& progress) {
    HttpResult got = fetch ? fetch(progress) : HttpResult{};
    if (got.status != 200 || got.body.empty() || !got.complete)
        return failure(UpdateOutcome::NetworkError, kUpdateNetworkErrorText);

    // Nothing is written beside the executable before the bytes are known
    // to be a release of this program, and a newer one: a genuine older
    // build (one with a known fault, say) is not taken back.
    if (checkUpdateSignature(got.body, signature, place.publicKey, cngSignatureVerifier()) !=
        SignatureCheck::Genuine)
        return failure(UpdateOutcome::SignatureError, kUpdateSignatureErrorText);
    BuildVersion offered{};
    if (!readImageFileVersion(got.body, offered) ||
        compareBuildVersions(offered, place.running) <= 0)
        return failure(UpdateOutcome::VersionError, kUpdateNotNewerText);

    const std::string exe = toUtf8(place.exePath);
    if (exe.empty()) return failure(UpdateOutcome::WriteError, kUpdateWriteErrorText);
    const std::wstring partial = toWide(updateFilePath(exe, kUpdatePartialName));
    const std::wstring download = toWide(updateFilePath(exe, kUpdateDownloadName));

    if (!writeFileWhole(partial, got.body) ||
        !MoveFileExW(partial.c_str(), download.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(partial.c_str());
        return failure(UpdateOutcome::WriteError, kUpdateWriteErrorText);
    }
    UpdateDownloadResult r;
    r.outcome = UpdateOutcome::Ready;
    r.downloadPath = download;
    return r;
}

} // namespace zel
