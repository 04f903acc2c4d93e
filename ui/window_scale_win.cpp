#include "ui/window_scale_win.h"

#include <commctrl.h>

#include <array>
#include <atomic>
#include <memory>
#include <type_traits>
#include <vector>

namespace zel {

namespace {

constexpr wchar_t kScaleProperty[] = L"ZelWindowScale";
constexpr UINT_PTR kScaleSubclassId = 0x5CA1E;

std::atomic<int> g_liveFonts{0};

struct FontDeleter {
    void operator()(HFONT font) const {
        if (font && DeleteObject(font)) --g_liveFonts;
    }
};
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;
using FontSet = std::array<UniqueFont, 3>; // indexed by FontRole

UniqueFont makeFont(FontRole role, int dpi) {
    const int weight = role == FontRole::Title ? FW_BOLD : FW_NORMAL;
    HFONT font = CreateFontW(-scaleMetric(fontHeight(role), dpi), 0, 0, 0, weight, FALSE, FALSE,
                             FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Microsoft YaHei");
    if (font) ++g_liveFonts;
    return UniqueFont(font);
}

FontSet makeFonts(int dpi) {
    return {makeFont(FontRole::Body, dpi), makeFont(FontRole::Small, dpi),
            makeFont(FontRole::Title, dpi)};
}

std::size_t indexOf(FontRole role) {
    return static_cast<std::size_t>(role);
}

struct ScaleRecord {
    int dpi = 96;        // what the window is drawn at
    int monitorDpi = 96; // its monitor's
    bool hasDesign = false;
    ScaleDesign design;
    FontSet fonts;
};

ScaleRecord* recordOf(HWND root) {
    return root ? static_cast<ScaleRecord*>(GetPropW(root, kScaleProperty)) : nullptr;
}

int dpiOfWindow(HWND window) {
    UINT dpi = window ? GetDpiForWindow(window) : 0;
    if (!dpi) dpi = GetDpiForSystem();
    return dpi ? static_cast<int>(dpi) : 96;
}

Rect toRect(const RECT& r) {
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Rect workAreaOfMonitor(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor && GetMonitorInfoW(monitor, &info)) return toRect(info.rcWork);
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return toRect(area);
}

// The design with what its frame adds at the monitor's DPI.
WindowDesign frameDesign(const ScaleDesign& d, int monitorDpi) {
    WindowDesign w{d.width, d.height, 0, 0};
    if (d.clientSize) {
        RECT frame{0, 0, 0, 0};
        AdjustWindowRectExForDpi(&frame, d.style, FALSE, d.exStyle, static_cast<UINT>(monitorDpi));
        w.frameWidth = frame.right - frame.left;
        w.frameHeight = frame.bottom - frame.top;
    }
    return w;
}

int layoutDpi(const ScaleRecord& r, HMONITOR monitor) {
    if (!r.hasDesign) return r.monitorDpi;
    const Rect area = workAreaOfMonitor(monitor);
    return fittingDpi(r.monitorDpi, frameDesign(r.design, r.monitorDpi), area.width, area.height);
}

// Every window inside `root`, parents before their children.
void collectDescendants(HWND parent, std::vector<HWND>& out) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        out.push_back(child);
        collectDescendants(child, out);
    }
}

std::vector<HWND> descendantsOf(HWND root) {
    std::vector<HWND> all;
    collectDescendants(root, all);
    return all;
}

// The title bar in the dark look where Windows offers it; nothing where not.
void askDarkTitleBar(HWND root) {
    using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    static const SetAttribute setAttribute = [] {
        HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return dwm ? reinterpret_cast<SetAttribute>(
                         reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")))
                   : nullptr;
    }();
    if (!setAttribute) return;
    const BOOL dark = TRUE;
    // DWMWA_USE_IMMERSIVE_DARK_MODE is 20 since Windows 10 20H1 and was 19 before.
    if (FAILED(setAttribute(root, 20, &dark, sizeof dark)))
        setAttribute(root, 19, &dark, sizeof dark);
}

// The window's new rectangle: the one Windows suggests (the old one scaled
// by the change of the monitors' DPI) while the window is drawn at its
// monitors' DPI; a window drawn at a capped scale before or after grows by
// the change of the scale it is drawn at instead, and one of a fixed design
// (not resizable) has its design's size at that scale. Wholly on the work area.
Rect rectAfterChange(HWND root, const ScaleRecord& r, int oldDrawn, int oldMonitor,
                     const RECT& suggested, const Rect& area) {
    Rect target = toRect(suggested);
    const bool resizable = (GetWindowLongW(root, GWL_STYLE) & WS_THICKFRAME) != 0;
    if (r.hasDesign && !resizable) {
        const Rect outer = designFrame(frameDesign(r.design, r.monitorDpi), r.dpi);
        target.width = outer.width;
        target.height = outer.height;
    } else if (oldDrawn != oldMonitor || r.dpi != r.monitorDpi) {
        RECT now;
        GetWindowRect(root, &now);
        target.width = MulDiv(now.right - now.left, r.dpi, oldDrawn);
        target.height = MulDiv(now.bottom - now.top, r.dpi, oldDrawn);
    }
    return placeWithin(target, area);
}

void onDpiChanged(HWND root, ScaleRecord& r, int newDpi, const RECT& suggested) {
    const int oldDrawn = r.dpi, oldMonitor = r.monitorDpi;
    r.monitorDpi = newDpi > 0 ? newDpi : 96;
    const HMONITOR monitor = MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST);
    FontSet old = std::move(r.fonts);
    r.dpi = layoutDpi(r, monitor);
    r.fonts = makeFonts(r.dpi);

    // The controls that used the old fonts get the new ones.
    const std::vector<HWND> inside = descendantsOf(root);
    for (HWND w : inside) {
        const HFONT used = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
        for (std::size_t i = 0; i < old.size(); ++i)
            if (used && used == old[i].get())
                SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(r.fonts[i].get()), FALSE);
    }
    // Everything measures and lays out again at the new scale, inside first.
    const UINT changed = scaleChangedMessage();
    for (HWND w : inside)
        if (IsWindow(w)) SendMessageW(w, changed, 0, 0);
    SendMessageW(root, changed, 0, 0);

    const Rect target =
        rectAfterChange(root, r, oldDrawn, oldMonitor, suggested, workAreaOfMonitor(monitor));
    SetWindowPos(root, nullptr, target.x, target.y, target.width, target.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(root, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    // `old` goes here: no control uses those fonts any more.
}

LRESULT CALLBACK scaleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR data) {
    auto* r = reinterpret_cast<ScaleRecord*>(data);
    switch (message) {
    case WM_DPICHANGED:
        if (lParam) {
            onDpiChanged(window, *r, LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        }
        break;
    case WM_NCDESTROY: {
        // The window and its children are done with the fonts by now.
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        RemoveWindowSubclass(window, scaleProc, kScaleSubclassId);
        RemovePropW(window, kScaleProperty);
        delete r;
        return result;
    }
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

// The record of the top-level window `window` belongs to; made on first use
// from the window's own thread.
ScaleRecord* rootRecord(HWND window, HWND& root) {
    root = window ? GetAncestor(window, GA_ROOT) : nullptr;
    if (!root) return nullptr;
    ScaleRecord* r = recordOf(root);
    if (!r && GetWindowThreadProcessId(root, nullptr) == GetCurrentThreadId()) {
        attachWindowScale(root);
        r = recordOf(root);
    }
    return r;
}

} // namespace

void attachWindowScale(HWND root, const ScaleDesign* design) {
    if (!root) return;
    if (ScaleRecord* had = recordOf(root)) {
        // Attached on first use before the window said what it is designed at.
        if (!design || had->hasDesign) return;
        had->hasDesign = true;
        had->design = *design;
        const int dpi = layoutDpi(*had, MonitorFromWindow(root, MONITOR_DEFAULTTONEAREST));
        if (dpi != had->dpi) {
            had->dpi = dpi;
            had->fonts = makeFonts(dpi);
        }
        return;
    }
    auto r = std::make_unique<ScaleRecord>();
    r->monitorDpi = dpiOfWindow(root);
    if (design) {
        r->hasDesign = true;
        r->design = *design;
    }
    r->dpi = layoutDpi(*r, MonitorFromWindow(root, MONITOR_DEFAULTTONEAREST));
    r->fonts = makeFonts(r->dpi);
    if (!SetPropW(root, kScaleProperty, r.get())) return;
    if (!SetWindowSubclass(root, scaleProc, kScaleSubclassId,
                           reinterpret_cast<DWORD_PTR>(r.get()))) {
        RemovePropW(root, kScaleProperty);
        return;
    }
    r.release(); // freed with the window (WM_NCDESTROY)
    askDarkTitleBar(root);
}

Scale windowScale(HWND window) {
    HWND root = nullptr;
    if (const ScaleRecord* r = rootRecord(window, root)) return Scale{r->dpi};
    return Scale{dpiOfWindow(root ? root : window)};
}

HFONT windowFont(HWND window, FontRole role) {
    HWND root = nullptr;
    if (const ScaleRecord* r = rootRecord(window, root)) return r->fonts[indexOf(role)].get();
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

int monitorDpi(HWND window) {
    HWND root = nullptr;
    if (const ScaleRecord* r = rootRecord(window, root)) return r->monitorDpi;
    return dpiOfWindow(root ? root : window);
}

Rect workAreaOf(HWND window) {
    return workAreaOfMonitor(window ? MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)
                                    : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

Rect designFrameOf(HWND root, const ScaleDesign& design) {
    return designFrame(frameDesign(design, monitorDpi(root)), windowDpi(root));
}

UINT scaleChangedMessage() {
    static const UINT message = RegisterWindowMessageW(L"ZelWall.ScaleChanged");
    return message;
}

int liveScaleFonts() {
    return g_liveFonts.load();
}

} // namespace zel
