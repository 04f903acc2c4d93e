#include "ui/frame/unread_badge_win.h"

#include "ui/frame/unread_counts.h"
#include "ui/window_win.h"

#include <algorithm>
#include <string>

namespace zel {

Rect unreadBadgeRect(HDC dc, HWND window, int count, int right, int centreY) {
    const std::wstring text = unreadBadgeText(count);
    if (text.empty()) return {};
    const Scale s = windowScale(window);
    HGDIOBJ old = SelectObject(dc, smallFont(window));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    const int height = std::max<int>(s(20), size.cy + s(4));
    const int width = std::max<int>(height, size.cx + s(12));
    return Rect{right - width, centreY - height / 2, width, height};
}

Rect drawUnreadBadge(HDC dc, HWND window, int count, int right, int centreY) {
    const Rect r = unreadBadgeRect(dc, window, count, right, centreY);
    if (r.width <= 0) return r;
    const std::wstring text = unreadBadgeText(count);
    HBRUSH brush = CreateSolidBrush(colorOf(kColorAccent));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    // The pen is empty, so the shape reaches one pixel further to fill the whole box.
    RoundRect(dc, r.x, r.y, r.x + r.width + 1, r.y + r.height + 1, r.height, r.height);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
    RECT box{r.x, r.y, r.x + r.width, r.y + r.height};
    HGDIOBJ oldFont = SelectObject(dc, smallFont(window));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(dc, colorOf(kColorText));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    return r;
}

} // namespace zel
