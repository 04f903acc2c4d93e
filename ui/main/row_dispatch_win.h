// Presses in the list panel: which command a press means for the section on
// show (a menu at the cursor where the row has several), handed to the
// feature that carries it out.
#pragma once

#include "ui/frame/frame_state_win.h"

namespace zel {

// row: the row index, -1 for the header button; press: 0 left, 1 right.
void onRowAction(FrameState& f, int row, int press);

} // namespace zel
