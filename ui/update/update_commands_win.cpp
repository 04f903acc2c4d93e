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
    std::shared_ptr<UpdateTicket> ticket;
};

void postError(HWND frame, std::string_view text) {
    UpdateMessage message;
    message.error = text;
    post<MsgUpdateResult>(frame, kUpdateResultError, std::move(message));
}

// The end of a download that did not lead to a swap: the progress line
// goes, a new download may start, and the failure is shown (an abandoned
// download has no window left to tell).
void endFailedDownload(HWND frame, UpdateTicket& ticket, std::string_view text) {
    postPlain<MsgUpdateProgress>(frame, 0, 0);
    ticket.finish(false);
    if (!text.empty()) postError(frame, text);
}

void downloadWorker(HWND frame, const DownloadCapture& c) {
    UpdateProgressSteps steps;
    const UpdateProgress progress = [frame, &steps](std::uint64_t got, std::uint64_t total) {
        int percent = 0;
        if (steps.next(got, total, percent))
            postPlain<MsgUpdateProgress>(frame, static_cast<WPARAM>(static_cast<INT_PTR>(percent)),
                                         1);
    };
    const UpdateFetch fetch = [](const UpdateProgress& p, const BodySink& sink,
                                 std::uint64_t limit) {
        return adminDownload(kUpdateDownloadPath, p, sink, limit);
    };
    UpdateDownloadResult r = downloadUpdate(fetch, c.signature, c.place, progress,
                                            [&c] { return c.ticket->abandoned(); });
    if (r.outcome != UpdateOutcome::Ready) {
        endFailedDownload(frame, *c.ticket, r.text);
        return;
    }
    // The window that asked has ended meanwhile (a sign-out): nothing is
    // swapped, and the download goes.
    if (!c.ticket->commit()) {
        r.download.discard();
        c.ticket->finish(false);
        return;
    }
    // The verified build takes the executable's place while this one runs
    // on (a running program's file can be renamed, not overwritten).
    const SwapPaths paths = updateSwapPaths(toUtf8(c.place.exePath), toUtf8(r.download.path()));
    const SwapFiles files = systemSwapFiles(r.download);
    const SwapOutcome outcome = swapInDownload(paths, files);
    if (outcome == SwapOutcome::Swapped) {
        // The program ends in order (the services stop with the main
        // window) and its last step starts the new build.
        setPendingUpdate(paths);
        quitRequested.store(true);
        c.ticket->finish(true);
        postPlain<MsgUpdateProgress>(frame, 0, 0);
        PostMessageW(frame, WM_CLOSE, 0, 0);
        return;
    }
    r.download.discard();
    if (outcome != SwapOutcome::Broken) {
        // Everything is as before and this build carries on.
        endFailedDownload(frame, *c.ticket, kUpdateSwapFailedText);
        return;
    }
    // The running build could not go back under its name: the console keeps
    // trying, says so once it has worked, and tries again as it ends.
    setPendingRepair(paths, [frame] { postError(frame, kUpdateSwapFailedText); });
    endFailedDownload(frame, *c.ticket, updateIncompleteText(paths, files, false, true));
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
    // Two downloads would race to the same swap.
    std::shared_ptr<UpdateTicket> ticket = claimUpdateDownload();
    if (!ticket) {
        FrameState* live = &f;
        frameMessageBox(live, toWide(kUpdateBusyText), toWide(kUpdateCheckCaption),
                        MB_OK | MB_ICONINFORMATION);
        return;
    }
    DownloadCapture capture{signature, currentUpdatePlace(), ticket};
    onUpdateProgress(f, kUpdateProgressUnknown, true);
    const bool started = runBackground(
        f.frame, std::move(capture), downloadWorker, [](HWND frame, const DownloadCapture& c) {
            endFailedDownload(frame, *c.ticket, kUpdateNetworkErrorText);
        });
    if (!started) {
        ticket->finish(false);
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

void endUpdateWithFrame() {
    abandonUpdateDownload();
}

void onUpdateProgress(FrameState& f, int percent, bool running) {
    const std::string now = toUtf8(windowText(f.subtitleLabel));
    const std::string next =
        running ? subtitleWithProgress(now, percent) : subtitleWithoutProgress(now);
    if (next != now) setSubtitle(f, next);
}

} // namespace zel
