// The unread count as the lists and the navigation draw it: a filled accent
// circle (a rounded bar for two digits or more) with the number, "99+" above
// 99, at the right of a row or an entry.
#pragma once

#include <windows.h>

#include "ui/metrics.h"

namespace zel {

// Where the badge of `count` goes in `window` (its scale and small font),
// right-aligned at `right` and centred on `centreY`; an empty rectangle for
// no count.
Rect unreadBadgeRect(HDC dc, HWND window, int count, int right, int centreY);

// Draws it there and returns its rectangle (empty for no count).
Rect drawUnreadBadge(HDC dc, HWND window, int count, int right, int centreY);

} // namespace zel
