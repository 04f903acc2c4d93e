#include "ui/main/nav_panel_win.h"

#include "core/settings.h"
#include "core/text.h"
#include "ui/main/frame_layout.h"
#include "ui/main/frame_state_win.h"
#include "ui/post_win.h"

namespace zel {

namespace {

constexpr wchar_t kClassName[] = L"ZelWallNav";

void paintNavigation(HWND panel, HDC dc, const FrameState& f) {
    const Scale s = uiScale();
    RECT client;
    GetClientRect(panel, &client);
    const int width = client.right;
    fillRect(dc, client, kColorBar);
    fillRect(dc, Rect{0, 0, width, navigationProfileHeight(s)}, kColorField);

    const Session me = sessionSnapshot();
    drawTextAt(dc, s(16), s(16), toWide(me.name), titleFont(), kColorText);
    if (!me.sid.empty())
        drawTextAt(dc, s(16), s(46), L"账号：" + toWide(me.sid), smallFont(), kColorTextMuted);

    for (std::size_t i = 0; i < f.sections.size(); ++i) {
        const Rect band = navigationEntry(i, width, s);
        const bool selected = static_cast<int>(i) == f.currentIndex;
        fillRect(dc, band, selected ? kColorField : kColorBar);
        if (selected) fillRect(dc, Rect{0, band.y, s(3), band.height}, kColorAccent);
        drawTextAt(dc, s(20), band.y + s(9), toWide(f.sections[i].title), bodyFont(), kColorText);
        if (!f.sections[i].subtitle.empty())
            drawTextAt(dc, s(20), band.y + s(31), toWide(f.sections[i].subtitle), smallFont(),
                       kColorTextMuted);
    }
}

LRESULT CALLBACK navigationProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // painted whole in WM_PAINT
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(panel, &ps);
        if (const FrameState* f = frameStateOf(GetParent(panel))) paintNavigation(panel, dc, *f);
        EndPaint(panel, &ps);
        return 0;
    }
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN: {
        const FrameState* f = frameStateOf(GetParent(panel));
        if (!f) return 0;
        const int y = static_cast<short>(HIWORD(lParam));
        const int index = navigationEntryAt(y, f->sections.size(), uiScale());
        if (index >= 0) postPlain<MsgShowSection>(GetParent(panel), WPARAM(index), 0);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(panel, message, wParam, lParam);
}

void registerClassOnce() {
    static const bool registered = registerWindowClass(kClassName, navigationProc);
    (void)registered;
}

} // namespace

HWND createNavigationPanel(HWND frame) {
    registerClassOnce();
    return CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, frame, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

} // namespace zel
