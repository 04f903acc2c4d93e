// What the main window does with the server's events, class reminders and
// a ban. Everything runs on the UI thread.
#pragma once

#include <string>

#include "ui/frame/frame_state_win.h"
#include "ui/posted_records.h"

namespace zel {

// One event of the stream ("name\ndata").
void onServerEvent(FrameState& f, const std::string& text);
void onClassRemind(FrameState& f, const TextPair& reminder);
void onBanned(FrameState& f, const std::wstring& reason);

} // namespace zel
