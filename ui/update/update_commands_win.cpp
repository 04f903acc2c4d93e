#include "ui/update/update_commands_win.h"

#include "core/app_state.h"
#include "core/text.h"
#include "net/api.h"
#include "ui/background_win.h"
#include "ui/post_win.h"
#include "update/update_download_win.h"
#include "update/update_files.h"
#include "update/update_guard.h"
#include "update/update_swap_win.h"

namespace zel {

namespace {

struct CheckCapture {};

struct DownloadCapture {
    std::string signature; // of the announced build, from the check answer
    UpdatePlace place;
};

void postError(HWND frame, std::string_view text) {
    UpdateMessage message;
    message.error = text;
    post<MsgUpdateResult>(frame, kUpdateResultError, std::move(message));
}

// The end of a download that did not lead to a swap: the progress
// line goes, a new download may start, and the failure is shown.
void endFailedDownload(HWND frame, std::string_view text) {
    postPlain<MsgUpdateProgress>(frame, 0, 0);
    releaseUpdateDownload();
    postError(frame, text);
}

void downloadWorker(HWND frame, const DownloadCapture& c) {
    UpdateProgressSteps steps;
    const UpdateProgress progress = [frame, &steps](std::uint64_t got, std::uint64_t total) {
        int percent = 0;
        if (steps.next(got, total, percent))
            postPlain<MsgUpdateProgress>(frame, static_cast<WPARAM>(static_cast<INT_PTR>(percent)),
                                         1);
    };
    const UpdateFetch fetch = [](const UpdateProgress& p) {
        return adminDownload(kUpdateDownloadPath, p);
    };
    const UpdateDownloadResult r = downloadUpdate(fetch, c.signature, c.place, progress);
    if (r.outcome != UpdateOutcome::Ready) {
        endFailedDownload(frame, r.text);
        return;
    }
    // The verified build takes the executable's place while this one runs
    // on (a running program's file can be renamed, not overwritten). When
    // that fails everything is as before and this build carries on.
    const SwapPaths paths = updateSwapPaths(toUtf8(c.place.exePath));
    if (swapInDownload(paths, systemSwapFiles()) != SwapOutcome::Swapped) {
        endFailedDownload(frame, kUpdateSwapFailedText);
        return;
    }
    // The program ends in order (the services stop with the main window) and
    // its last step starts the new build.
    setPendingUpdate(paths);
    quitRequested.store(true);
    postPlain<MsgUpdateProgress>(frame, 0, 0);
    PostMessageW(frame, WM_CLOSE, 0, 0);
}

void setSubtitle(FrameState& f, const std::string& text) {
    SetWindowTextW(f.subtitleLabel, toWide(text).c_str());
}

} // namespace

void checkForUpdate(FrameState& f) {
    runBackground(f.frame, CheckCapture{}, [](HWND frame, const CheckCapture&) {
        // No answer (no server, a refusal) reads as no update.
        post<MsgUpdateResult>(frame, kUpdateResultInfo,
                              UpdateMessage{readUpdateInfo(adminGet(updateCheckPath())), {}});
    });
}

void downloadAndApplyUpdate(FrameState& f, const std::string& signature) {
    // Two downloads would write the same two files.
    if (!claimUpdateDownload()) return;
    DownloadCapture capture{signature, currentUpdatePlace()};
    onUpdateProgress(f, kUpdateProgressUnknown, true);
    const bool started = runBackground(f.frame, std::move(capture), downloadWorker,
                                       [](HWND frame, const DownloadCapture&) {
                                           endFailedDownload(frame, kUpdateNetworkErrorText);
                                       });
    if (!started) {
        releaseUpdateDownload();
        onUpdateProgress(f, 0, false);
        FrameState* live = &f;
        frameMessageBox(live, toWide(kUpdateNotStartedText), toWide(kUpdateCheckCaption),
                        MB_OK | MB_ICONWARNING);
    }
}

void onUpdateResult(FrameState& f, int kind, const UpdateMessage& message) {
    const UpdatePrompt prompt = updatePrompt(kind, message.info, message.error);
    const std::wstring text = toWide(prompt.text);
    const std::wstring caption = toWide(prompt.caption);
    FrameState* live = &f;
    switch (prompt.kind) {
    case UpdatePromptKind::Warning:
        frameMessageBox(live, text, caption, MB_OK | MB_ICONWARNING);
        break;
    case UpdatePromptKind::Information:
        frameMessageBox(live, text, caption, MB_OK);
        break;
    case UpdatePromptKind::Question:
        if (frameMessageBox(live, text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES && live)
            downloadAndApplyUpdate(*live, message.info.signature);
        break;
    case UpdatePromptKind::None:
        break;
    }
}

void onUpdateProgress(FrameState& f, int percent, bool running) {
    const std::string now = toUtf8(windowText(f.subtitleLabel));
    const std::string next =
        running ? subtitleWithProgress(now, percent) : subtitleWithoutProgress(now);
    if (next != now) setSubtitle(f, next);
}

} // namespace zel
