#include "ui/keyboard_win.h"

#include "ui/access_rules.h"
#include "ui/window_win.h"

#include <cwchar>

namespace zel {

namespace {

// For the cues only the property's presence counts, its value is a mere 1; the focus property
// holds the window handle itself.
constexpr wchar_t kCuesProperty[] = L"ZelKeyboardCues";
constexpr wchar_t kFocusProperty[] = L"ZelLastFocus";

HWND rootOf(HWND window) {
    HWND root = window ? GetAncestor(window, GA_ROOT) : nullptr;
    return root ? root : window;
}

// The high bit says the key is down as of the message being handled, not at this very moment, so a
// quick release does not spoil Shift+Tab.
bool keyDown(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

bool hasClassPrefix(HWND window, const wchar_t* prefix) {
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    return std::wcsncmp(cls, prefix, std::wcslen(prefix)) == 0;
}

// Window class names ignore case, so "BUTTON" and "Button" must compare equal here.
bool isClass(HWND window, const wchar_t* name) {
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    return _wcsicmp(cls, name) == 0;
}

// Looks at the window's own style, not at its parents: collectStops never enters a hidden or
// disabled container, and a root that is not shown yet still yields its stops.
bool usable(HWND window) {
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

bool isStop(HWND window) {
    return (GetWindowLongW(window, GWL_STYLE) & WS_TABSTOP) != 0;
}

// A window that holds stops: one without children (a scroll bar of the
// console's own) holds none and takes no place in the reading order.
bool isContainer(HWND window) {
    if (!GetWindow(window, GW_CHILD) && !isStop(window)) return false;
    return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) ||
           hasClassPrefix(window, L"Zel");
}

// Two points are mapped at once, the corners of the rectangle, from the screen to the client
// coordinates of `parent`, so that siblings can be compared.
Rect placeIn(HWND parent, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The stops inside `parent`, `parent` itself among them when it is a stop.
void collectStops(HWND parent, bool parentIsStop, std::vector<HWND>& out) {
    std::vector<HWND> entries;
    std::vector<Rect> places;
    if (parentIsStop) {
        RECT own{};
        // A window that does not know the message leaves it unanswered; the empty rectangle at the
        // origin then stands for its place.
        const bool answered =
            SendMessageW(parent, focusPlaceMessage(), 0, reinterpret_cast<LPARAM>(&own)) == TRUE;
        entries.push_back(parent);
        places.push_back(answered
                             ? Rect{own.left, own.top, own.right - own.left, own.bottom - own.top}
                             : Rect{});
    }
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // A child that is neither a stop nor a container is left out together with whatever is
        // inside it.
        if (!usable(child) || (!isStop(child) && !isContainer(child))) continue;
        entries.push_back(child);
        places.push_back(placeIn(parent, child));
    }
    // The order comes back as indices into `places`, so `entries` and `places` must be filled in
    // step.
    for (std::size_t i : readingOrder(places)) {
        HWND w = entries[i];
        // The parent has to be told apart first: being a container as a rule, it would otherwise
        // be walked again without end.
        if (w == parent)
            out.push_back(parent);
        else if (isContainer(w))
            collectStops(w, isStop(w), out);
        else
            out.push_back(w);
    }
}

bool isPushButton(HWND window) {
    if (!isClass(window, L"Button")) return false;
    // The button type is a number in the low style bits, not a set of flags, so it is masked out
    // and compared whole. Check boxes and radio buttons are left out and do not react to Enter.
    const LONG type = GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

} // namespace

void initKeyboardCues(HWND root, bool shown) {
    if (shown) {
        SetPropW(root, kCuesProperty, reinterpret_cast<HANDLE>(1));
        return;
    }
    RemovePropW(root, kCuesProperty);
    SendMessageW(root, WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
}

bool keyboardCuesShown(HWND window) {
    HWND root = rootOf(window);
    return root && GetPropW(root, kCuesProperty);
}

void showKeyboardCues(HWND root) {
    root = rootOf(root);
    // Only the first key does any work; later ones end here, so typing does not repaint the window
    // each time.
    if (!root || GetPropW(root, kCuesProperty)) return;
    SetPropW(root, kCuesProperty, reinterpret_cast<HANDLE>(1));
    SendMessageW(root, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
    RedrawWindow(root, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void forgetKeyboardState(HWND root) {
    RemovePropW(root, kCuesProperty);
    RemovePropW(root, kFocusProperty);
}

// When the focus is on `root` itself or outside it, the older entry is dropped, so restoreFocus
// cannot bring back a stale place.
void rememberFocus(HWND root) {
    HWND focus = GetFocus();
    if (focus && focus != root && IsChild(root, focus))
        SetPropW(root, kFocusProperty, focus);
    else
        RemovePropW(root, kFocusProperty);
}

bool restoreFocus(HWND root) {
    HWND focus = static_cast<HWND>(GetPropW(root, kFocusProperty));
    // The remembered control may have been destroyed, hidden or disabled in the meantime. IsChild
    // also rules out a handle the system has since given to a window elsewhere.
    if (!focus || !IsWindow(focus) || !IsChild(root, focus) || !IsWindowVisible(focus) ||
        !IsWindowEnabled(focus))
        return false;
    SetFocus(focus);
    return true;
}

bool isKeyboardNavigation(const MSG& msg) {
    if (msg.message == WM_SYSKEYDOWN) return true;
    if (msg.message != WM_KEYDOWN) return false;
    switch (msg.wParam) {
    case VK_TAB:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
    case VK_APPS:
        return true;
    default:
        return false;
    }
}

UINT focusPlaceMessage() {
    // Registered once per process; the number is only known at run time, so it cannot be a case
    // label in a window procedure.
    static const UINT message = RegisterWindowMessageW(L"ZelWall.FocusPlace");
    return message;
}

std::vector<HWND> tabStops(HWND root) {
    std::vector<HWND> stops;
    if (root) collectStops(root, false, stops);
    return stops;
}

// Climbs from the focus to the stop that holds it, then steps on from that index. Returns nullptr
// when there is no stop to go to.
HWND nextTabStop(HWND root, HWND from, bool backward) {
    const std::vector<HWND> stops = tabStops(root);
    int current = -1;
    // The stop holding the focus: the window itself or the nearest stop around
    // it (the edit inside a combo box belongs to the box).
    for (HWND w = from; w && w != root && current < 0; w = GetParent(w))
        for (std::size_t i = 0; i < stops.size(); ++i)
            if (stops[i] == w) current = static_cast<int>(i);
    if (current < 0 && from) {
        // A container with the focus (a panel pressed between its fields):
        // Tab goes to its first stop, Shift+Tab to the stop before it.
        for (std::size_t i = 0; i < stops.size(); ++i)
            if (IsChild(from, stops[i])) {
                // If the container's first stop has index 3, Tab returns stop 3 itself, while
                // Shift+Tab takes 3 as the current place and steps back from there.
                if (!backward) return stops[i];
                current = static_cast<int>(i);
                break;
            }
    }
    const int next = nextStop(current, stops.size(), backward);
    return next < 0 ? nullptr : stops[static_cast<std::size_t>(next)];
}

HWND accessKeyButton(HWND root, wchar_t letter) {
    if (letter == 0) return nullptr;
    for (HWND stop : tabStops(root))
        if (isClass(stop, L"Button") && accessKeyOf(windowText(stop)) == letter) return stop;
    return nullptr;
}

bool pressAccessKey(HWND root, const MSG& msg) {
    // Alt is down while a key arrives as a system key (bit 29: the context code).
    if (!(msg.lParam & (1 << 29))) return false;
    wchar_t letter = 0;
    if (msg.message == WM_SYSKEYDOWN)
        letter = accessLetterOfKey(static_cast<unsigned>(msg.wParam));
    else if (msg.message == WM_SYSCHAR)
        letter = accessLetterOf(static_cast<wchar_t>(msg.wParam));
    else
        return false;
    HWND button = accessKeyButton(root, letter);
    if (!button) return false;
    // The window still sees the key, untranslated (no character, no beep), so
    // that letting Alt go afterwards does not open the window's menu.
    if (msg.message == WM_SYSKEYDOWN) DispatchMessageW(&msg);
    if (!IsWindow(button)) return true;
    // The click puts the focus on the button; the keyboard goes back where
    // it was (the text being typed, say) unless the press moved it elsewhere.
    HWND before = GetFocus();
    SendMessageW(button, BM_CLICK, 0, 0);
    if (before && before != button && GetFocus() == button && IsWindow(before) &&
        IsWindowVisible(before) && IsWindowEnabled(before))
        SetFocus(before);
    return true;
}

bool isWithin(HWND root, HWND window) {
    return window && (window == root || IsChild(root, window));
}

bool pressFocusedButton(HWND root, const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_RETURN || !isWithin(root, msg.hwnd))
        return false;
    // Outside a dialog a button reacts to Space but not to Enter, so the click is made here.
    if (!isPushButton(msg.hwnd) || GetFocus() != msg.hwnd) return false;
    SendMessageW(msg.hwnd, BM_CLICK, 0, 0);
    return true;
}

// The order matters: cues come first so that they appear even when the key does nothing else, and
// access keys come before the WM_KEYDOWN test because they arrive as WM_SYSKEYDOWN.
bool handleWindowKeys(HWND root, const MSG& msg) {
    if (!isWithin(root, msg.hwnd)) return false;
    if (isKeyboardNavigation(msg)) showKeyboardCues(root);
    if (pressAccessKey(root, msg)) return true;
    if (msg.message != WM_KEYDOWN) return false;
    // Ctrl+Tab and Alt+Tab are left alone. A plain Tab is used up even when there is no stop to
    // move to.
    if (msg.wParam == VK_TAB && !keyDown(VK_CONTROL) && !keyDown(VK_MENU)) {
        if (HWND next = nextTabStop(root, GetFocus(), keyDown(VK_SHIFT))) SetFocus(next);
        return true;
    }
    return pressFocusedButton(root, msg);
}

// `step` is written only when the result is true.
bool listKeyOf(WPARAM key, ListKey& step) {
    switch (key) {
    case VK_UP:
        step = ListKey::Up;
        return true;
    case VK_DOWN:
        step = ListKey::Down;
        return true;
    case VK_PRIOR:
        step = ListKey::PageUp;
        return true;
    case VK_NEXT:
        step = ListKey::PageDown;
        return true;
    case VK_HOME:
        step = ListKey::Home;
        return true;
    case VK_END:
        step = ListKey::End;
        return true;
    default:
        return false;
    }
}

} // namespace zel
