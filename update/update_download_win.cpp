#include "update/update_download_win.h"

#include "core/settings_store.h"
#include "update/signature_cng_win.h"
#include "update/trusted_key.h"
#include "update/update_check.h"
#include "update/update_signature.h"
#include "update/version.h"

namespace zel {

namespace {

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
    place.sizeLimit = kUpdateSizeLimit;
    // An own version that cannot be read refuses every update rather than
    // accepting any.
    if (!parseBuildVersion(currentVersion, place.running))
        place.running = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    return place;
}

UpdateDownloadResult downloadUpdate(const UpdateFetch& fetch, std::string_view signature,
                                    const UpdatePlace& place, const UpdateProgress& progress,
                                    const std::function<bool()>& abandoned) {
    if (place.exePath.empty() || !fetch)
        return failure(UpdateOutcome::WriteError, kUpdateWriteErrorText);
    HeldDownload file = HeldDownload::create(place.exePath);
    if (!file.isOpen()) return failure(UpdateOutcome::WriteError, kUpdateWriteErrorText);

    // The body goes to the held file as it comes, hashed on its way: it is
    // never held whole, and nobody else can change it before it has been
    // checked and has taken the program's place.
    Sha256Stream hash;
    std::uint64_t written = 0;
    bool gaveUp = false, writeFailed = false, hashFailed = false;
    const BodySink sink = [&](std::string_view piece) {
        if (abandoned && abandoned()) {
            gaveUp = true;
            return false;
        }
        if (!hash.add(piece)) {
            hashFailed = true;
            return false;
        }
        if (!file.write(piece)) {
            writeFailed = true;
            return false;
        }
        written += piece.size();
        return true;
    };
    const HttpResult got = fetch(progress, sink, place.sizeLimit);
    if (gaveUp || (abandoned && abandoned())) return failure(UpdateOutcome::Abandoned, {});
    if (writeFailed) return failure(UpdateOutcome::WriteError, kUpdateWriteErrorText);
    if (got.tooLarge) return failure(UpdateOutcome::TooLarge, kUpdateTooLargeText);
    if (got.status != 200 || !got.complete || written == 0)
        return failure(UpdateOutcome::NetworkError, kUpdateNetworkErrorText);

    // Only a release of this program, and a newer one: a genuine older
    // build (one with a known fault, say) is not taken back.
    Sha256Digest digest{};
    const bool hashed = !hashFailed && hash.finish(digest);
    if (checkUpdateSignatureOfDigest(hashed ? &digest : nullptr, signature, place.publicKey,
                                     cngSignatureVerifier()) != SignatureCheck::Genuine)
        return failure(UpdateOutcome::SignatureError, kUpdateSignatureErrorText);
    BuildVersion offered{};
    if (!file.withContents(
            [&](std::string_view bytes) { return readImageFileVersion(bytes, offered); }) ||
        compareBuildVersions(offered, place.running) <= 0)
        return failure(UpdateOutcome::VersionError, kUpdateNotNewerText);
    if (!file.flush()) return failure(UpdateOutcome::WriteError, kUpdateWriteErrorText);

    UpdateDownloadResult r;
    r.outcome = UpdateOutcome::Ready;
    r.download = std::move(file);
    return r;
}

} // namespace zel
