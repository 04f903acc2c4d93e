// GDI+ for this process: the screen capture and the remote desktop's frames
// both use it.
#pragma once

namespace zel {

// Started on first use, shut down at exit. False when it could not be started.
bool ensureGdiplus();

} // namespace zel
