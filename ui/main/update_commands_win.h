// "检查更新" of the servers list: the version check, the question, the
// signed download with its progress, and the hand-over to the update script.
#pragma once

#include "ui/main/frame_state_win.h"

namespace zel {

void checkForUpdate(FrameState& f);

} // namespace zel
