// "检查更新" of the servers list: the version check, the question, the
// signed download with its progress, and the swap into the executable's place.
#pragma once

#include <string>

#include "ui/frame/frame_state_win.h"
#include "ui/update/update_flow.h"

namespace zel {

// Starts the check worker; its answer comes back as MsgUpdateResult.
void checkForUpdate(FrameState& f);

// Starts the download worker for the build the check announced with
// `signature`, unless a download already runs (then a box says so). The
// worker reports MsgUpdateProgress while the build arrives and, when it is
// genuine, newer and has taken the executable's place, asks the program to
// end (it starts the new build as it ends) and closes the frame; otherwise it
// reports the failure with MsgUpdateResult.
void downloadAndApplyUpdate(FrameState& f, const std::string& signature);

// The main window ends: a download it started and that has not reached its
// swap is abandoned (it leaves nothing behind, and another may start at
// once); a swap under way is waited for.
void endUpdateWithFrame();

// MsgUpdateResult: the box of the outcome (and the download after Yes).
void onUpdateResult(FrameState& f, int kind, const UpdateMessage& message);

// MsgUpdateProgress: the progress after the subtitle while `running`, taken
// away again when the download has ended.
void onUpdateProgress(FrameState& f, int percent, bool running);

} // namespace zel
