// Whether a window's layout holds at its scale: no two visible sibling
// controls overlap, no control reaches past its parent's client area, and
// every control's text fits it. A text fits when the ink it leaves, drawn in
// the control's own font the way the control draws it, lies inside the
// control: a label's text wrapped as the label wraps it, a button's label
// with room on both sides, a check box's next to its box, each item of a
// list box; the items of a drop-down list are measured against the room
// beside its arrow, and an edit box's line against its height.
// Problems come back as readable lines; an empty list means the layout holds.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text.h"
#include "ui/metrics.h"
#include "ui/window_scale_win.h"
#include "ui/window_win.h"

namespace zeltest {

struct LayoutCheck {
    std::string where; // the window and the scale, for the problem lines
    std::vector<std::string> problems;

    void add(const std::string& line) { problems.push_back(where + ": " + line); }
};

inline std::wstring classOf(HWND w) {
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    return cls;
}

inline std::string describe(HWND w) {
    return zel::toUtf8(classOf(w)) + " " + std::to_string(GetDlgCtrlID(w)) + " \"" +
           zel::toUtf8(zel::windowText(w)) + "\"";
}

// A window's rectangle in its parent's client coordinates.
inline RECT rectInParent(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

inline std::string rectText(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + ")";
}

// Where a text leaves ink when drawn with DrawText(format) into a box of
// width × height at (0, 0) without clipping: the bounding rectangle of the
// pixels it touches (empty when it draws nothing). What lies outside the box
// is what a control that clips to it cuts off.
inline RECT inkBox(HFONT font, const std::wstring& text, UINT format, int width, int height) {
    RECT none{0, 0, 0, 0};
    if (text.empty() || width <= 0 || height <= 0) return none;
    const int margin = 64 + height;
    const int cw = width + 2 * margin, ch = height + 2 * margin;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = cw;
    bi.bmiHeader.biHeight = -ch; // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        DeleteDC(dc);
        return none;
    }
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font);
    const auto* pixels = static_cast<std::uint32_t*>(bits);
    std::fill(static_cast<std::uint32_t*>(bits), static_cast<std::uint32_t*>(bits) + cw * ch,
              0xFFFFFFu);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT box{margin, margin, margin + width, margin + height};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, format | DT_NOCLIP);
    GdiFlush();
    RECT ink{cw, ch, -1, -1};
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            if ((pixels[y * cw + x] & 0xFFFFFFu) != 0xFFFFFFu) {
                ink.left = std::min<LONG>(ink.left, x);
                ink.top = std::min<LONG>(ink.top, y);
                ink.right = std::max<LONG>(ink.right, x + 1);
                ink.bottom = std::max<LONG>(ink.bottom, y + 1);
            }
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    if (ink.right < 0) return none;
    return RECT{ink.left - margin, ink.top - margin, ink.right - margin, ink.bottom - margin};
}

inline HFONT fontOf(HWND control) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    return font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

inline int lineWidth(HFONT font, const std::wstring& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE s{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
    SelectObject(dc, old);
    DeleteDC(dc);
    return s.cx;
}

// The ink of `text` drawn into `box` (its coordinates) must stay inside
// `allowed` (the same coordinates).
inline void checkInk(HWND w, LayoutCheck& check, HFONT font, const std::wstring& text, UINT format,
                     const RECT& box, const RECT& allowed, const char* what) {
    const RECT ink = inkBox(font, text, format, box.right - box.left, box.bottom - box.top);
    if (ink.right <= ink.left) return;
    const RECT at{ink.left + box.left, ink.top + box.top, ink.right + box.left,
                  ink.bottom + box.top};
    if (at.left < allowed.left || at.top < allowed.top || at.right > allowed.right ||
        at.bottom > allowed.bottom)
        check.add(describe(w) + ": " + what + " is drawn at " + rectText(at) + ", outside " +
                  rectText(allowed));
}

inline void checkText(HWND w, LayoutCheck& check) {
    const std::wstring cls = classOf(w);
    const LONG style = GetWindowLongW(w, GWL_STYLE);
    RECT client;
    GetClientRect(w, &client);
    const zel::Scale s = zel::windowScale(w);
    const std::wstring text = zel::windowText(w);
    const HFONT font = fontOf(w);
    if (_wcsicmp(cls.c_str(), L"Static") == 0) {
        const LONG type = style & SS_TYPEMASK;
        UINT format = DT_EXPANDTABS | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
        if (type == SS_LEFT)
            format |= DT_LEFT | DT_WORDBREAK;
        else if (type == SS_CENTER)
            format |= DT_CENTER | DT_WORDBREAK;
        else if (type == SS_RIGHT)
            format |= DT_RIGHT | DT_WORDBREAK;
        else if (type == SS_LEFTNOWORDWRAP)
            format |= DT_LEFT | DT_SINGLELINE;
        else
            return;
        // A text that may be of any length (a name from the server) ends in "…".
        if (style & SS_ENDELLIPSIS)
            format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_END_ELLIPSIS;
        checkInk(w, check, font, text, format, client, client, "its text");
        return;
    }
    if (_wcsicmp(cls.c_str(), L"Button") == 0) {
        const LONG type = style & BS_TYPEMASK;
        if (type == BS_OWNERDRAW || type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
            // The label with room on both sides.
            const RECT room{s(2), 0, client.right - s(2), client.bottom};
            checkInk(w, check, font, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
                     client, room, "its label");
        } else if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX) {
            const RECT label{s(13) + s(4), 0, client.right, client.bottom};
            checkInk(w, check, font, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
                     label, client, "its label");
        }
        return;
    }
    if (_wcsicmp(cls.c_str(), L"Edit") == 0) {
        if (style & ES_MULTILINE) return; // it scrolls
        // Its line, whatever is typed: only the height counts, the box scrolls sideways.
        const RECT tall{0, 0, client.right, client.bottom};
        RECT allowed{-100000, 0, 100000, client.bottom};
        checkInk(w, check, font, text.empty() ? std::wstring(L"国Wgy") : text,
                 DT_LEFT | DT_SINGLELINE | DT_NOPREFIX, tall, allowed, "its line");
        return;
    }
    if (_wcsicmp(cls.c_str(), L"ComboBox") == 0) {
        if ((style & 3) != CBS_DROPDOWNLIST) return; // an editable box scrolls its text
        const int room =
            client.right - GetSystemMetricsForDpi(SM_CXVSCROLL, zel::monitorDpi(w)) - s(6);
        const LRESULT n = SendMessageW(w, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n && i < 200; ++i) {
            const LRESULT len = SendMessageW(w, CB_GETLBTEXTLEN, WPARAM(i), 0);
            if (len <= 0 || len > 500) continue;
            std::wstring item(static_cast<std::size_t>(len) + 1, L'\0');
            SendMessageW(w, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item.data()));
            item.resize(static_cast<std::size_t>(len));
            if (lineWidth(font, item) > room)
                check.add(describe(w) + ": item \"" + zel::toUtf8(item) + "\" needs " +
                          std::to_string(lineWidth(font, item)) + " of " + std::to_string(room));
        }
        return;
    }
    if (_wcsicmp(cls.c_str(), L"ListBox") == 0) {
        const int itemHeight = static_cast<int>(SendMessageW(w, LB_GETITEMHEIGHT, 0, 0));
        const LRESULT n = SendMessageW(w, LB_GETCOUNT, 0, 0);
        const RECT box{s(2), 0, client.right, itemHeight};
        const RECT allowed{0, 0, client.right, itemHeight};
        for (LRESULT i = 0; i < n && i < 200; ++i) {
            const LRESULT len = SendMessageW(w, LB_GETTEXTLEN, WPARAM(i), 0);
            if (len <= 0 || len > 500) continue;
            std::wstring item(static_cast<std::size_t>(len) + 1, L'\0');
            SendMessageW(w, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item.data()));
            item.resize(static_cast<std::size_t>(len));
            checkInk(w, check, font, item, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, box,
                     allowed, "an item");
        }
    }
}

// Windows whose children are laid out by the console (its own classes) are
// looked into; those whose children scroll may hold children outside.
inline bool isConsoleContainer(HWND w) {
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    return wcsncmp(cls, L"Zel", 3) == 0;
}
inline bool scrollsItsChildren(HWND w) {
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    return wcscmp(cls, L"ZelModelRows") == 0 || wcscmp(cls, L"ZelRoomBoxes") == 0;
}

inline void checkChildren(HWND parent, LayoutCheck& check) {
    std::vector<HWND> shown;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowVisible(c)) continue;
        const RECT r = rectInParent(c);
        if (r.right <= r.left || r.bottom <= r.top) continue;
        shown.push_back(c);
    }
    RECT client;
    GetClientRect(parent, &client);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const RECT a = rectInParent(shown[i]);
        RECT visible;
        if (!scrollsItsChildren(parent)) {
            if (a.left < 0 || a.top < 0 || a.right > client.right || a.bottom > client.bottom)
                check.add(describe(shown[i]) + " " + rectText(a) + " reaches past " +
                          describe(parent) + " " + rectText(client));
        } else if (!IntersectRect(&visible, &a, &client)) {
            continue; // scrolled out of sight
        }
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const RECT b = rectInParent(shown[j]);
            RECT both;
            if (IntersectRect(&both, &a, &b))
                check.add(describe(shown[i]) + " " + rectText(a) + " overlaps " +
                          describe(shown[j]) + " " + rectText(b));
        }
        checkText(shown[i], check);
        if (isConsoleContainer(shown[i])) checkChildren(shown[i], check);
    }
}

// The whole window: its children, theirs, and their texts.
inline std::vector<std::string> layoutProblems(HWND root, const std::string& where) {
    LayoutCheck check{where, {}};
    checkChildren(root, check);
    return check.problems;
}

} // namespace zeltest
