#include "ui/services/local_panel_win.h"

#include "core/settings.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "svc/local_services_win.h"
#include "svc/services_win.h"
#include "ui/services/local_panel_controls.h"
#include "ui/services/local_panel_fields.h"
#include "ui/services/local_panel_layout.h"
#include "ui/view_window_win.h"
#include "ui/window_win.h"

#include <commdlg.h>

#include <vector>

namespace zel::svc {

namespace {

constexpr wchar_t kClassName[] = L"ZelLocalPanel";
// Characters the open-file dialog may return (UTF-16 units, with the NUL).
constexpr DWORD kPathBufferLength = 65536;

LocalFileChooser g_chooser = nullptr; // UI thread only

struct LocalPanelState final : ViewWindow {
    UniqueBrush background = solidBrush(kColorBackground);
    UniqueBrush field = solidBrush(kColorField);
    // False once the window is gone: a modal step (a message box, the file
    // dialog) may outlive the panel when the main window closes meanwhile.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    ~LocalPanelState() override { *alive = false; }

    void onCreate() override;
    void onScaleChanged() override;
    void onDestroy() override;
    bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

LocalPanelState* stateOf(HWND panel) {
    return viewOf<LocalPanelState>(panel);
}

std::wstring filterText(const std::vector<FileFilter>& filters) {
    std::wstring text;
    for (const FileFilter& f : filters) {
        text += toWide(f.label);
        text += L'\0';
        text += toWide(f.pattern);
        text += L'\0';
    }
    // The dialog reads pairs until it meets an empty string, so the list needs this second NUL
    // after the last pattern's own.
    text += L'\0';
    return text;
}

bool chooseWithDialog(HWND owner, const LocalFileRequest& request, std::wstring& path) {
    std::vector<wchar_t> buffer(kPathBufferLength, L'\0');
    // Copies at most one unit less than the buffer holds; the zero fill then guarantees the
    // terminating NUL even for an overlong name.
    request.startName.copy(buffer.data(), kPathBufferLength - 1);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = request.filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = kPathBufferLength;
    ofn.Flags =
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    // Zero covers a dialog that failed to open as well as a cancel; both leave path untouched.
    if (!GetOpenFileNameW(&ofn)) return false;
    path = buffer.data();
    return true;
}

HWND makeControl(HWND panel, DWORD exStyle, const wchar_t* cls, const std::wstring& text,
                 DWORD style, int id, FontRole role) {
    const HFONT font = windowFont(panel, role);
    HWND control = CreateWindowExW(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0,
                                   0, 0, panel, reinterpret_cast<HMENU>(INT_PTR(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

void createControls(HWND panel) {
    const MasterSettings& s = settings();
    for (const LocalPanelGroup& g : localPanelGroups()) {
        makeControl(panel, 0, L"STATIC", toWide(g.title), SS_LEFT | SS_NOPREFIX, g.titleId,
                    FontRole::Body);
        for (int field : g.fieldIds) {
            DWORD style = WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
            if (field == kDeviceKeyField) style |= ES_PASSWORD;
            makeControl(panel, 0, L"EDIT", toWide(initialFieldText(s, field)), style, field,
                        FontRole::Body);
        }
        if (g.browseId != 0)
            makeControl(panel, 0, L"BUTTON", L"浏览…", WS_TABSTOP | BS_OWNERDRAW, g.browseId,
                        FontRole::Body);
        makeControl(panel, 0, L"BUTTON", toWide(g.startText), WS_TABSTOP | BS_OWNERDRAW, g.startId,
                    FontRole::Body);
        makeControl(panel, 0, L"BUTTON", toWide(g.stopText), WS_TABSTOP | BS_OWNERDRAW, g.stopId,
                    FontRole::Body);
        const DWORD statusStyle = SS_LEFT | SS_NOPREFIX | (g.statusOneLine ? SS_ENDELLIPSIS : 0);
        makeControl(panel, 0, L"STATIC", L"", statusStyle, g.statusId, FontRole::Small);
    }
    makeControl(panel, 0, L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, kSaveFailureLine,
                FontRole::Small);
}

void layoutPanel(HWND panel) {
    RECT client;
    GetClientRect(panel, &client);
    for (const PlacedControl& c : localPanelLayout(client.right, windowScale(panel)))
        placeWindow(GetDlgItem(panel, c.id), c.rect);
}

std::string fieldText(HWND panel, int id) {
    return toUtf8(windowText(GetDlgItem(panel, id)));
}

// Saves the settings and shows why when that failed. The fields keep what
// was typed either way, and the record keeps the values, so the next save
// that succeeds writes them.
void saveAndShow(HWND panel) {
    const std::wstring line = toWide(saveFailureText(saveSettings()));
    HWND label = GetDlgItem(panel, kSaveFailureLine);
    if (windowText(label) != line) SetWindowTextW(label, line.c_str());
}

void storeFields(HWND panel, LocalService service) {
    storeGroupFields(settings(), service, [panel](int id) { return fieldText(panel, id); });
    saveAndShow(panel);
}

// Shows a failed start's reason; false when the panel has gone meanwhile.
bool warnStartFailed(HWND panel, LocalService service) {
    LocalPanelState* st = stateOf(panel);
    if (!st) return false;
    // A copy of the pointer, not of the flag: the state may be deleted while the box is open, and
    // this keeps the flag readable afterwards.
    const std::shared_ptr<bool> alive = st->alive;
    ManagedProcess* record = recordOf(service);
    const std::wstring text = toWide(record ? lastError(*record) : std::string());
    const std::wstring caption = toWide(localPanelGroup(service).warningCaption);
    // Without an owner the box disables no window, so the main window can be closed while it is
    // up.
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    return *alive;
}

void startGroup(HWND panel, LocalService service) {
    storeFields(panel, service);
    MasterSettings& s = settings();
    if (service == LocalService::Gateway) {
        // The flag is kept on whatever the outcome; a failure shows in the status line.
        startService(service);
        s.gatewayEnabled = true;
        saveAndShow(panel);
        refreshStatus(panel);
        return;
    }
    ApplyConfig();
    const bool running = startService(service);
    enabledFlag(s, service) = running;
    saveAndShow(panel);
    refreshStatus(panel);
    if (!running && warnStartFailed(panel, service)) refreshStatus(panel);
}

void stopGroup(HWND panel, LocalService service) {
    enabledFlag(settings(), service) = false;
    saveAndShow(panel);
    stopService(service);
    refreshStatus(panel);
}

void browseGroup(HWND panel, LocalService service) {
    LocalPanelState* st = stateOf(panel);
    if (!st) return;
    const std::shared_ptr<bool> alive = st->alive;
    const LocalPanelGroup& group = localPanelGroup(service);
    LocalFileRequest request;
    request.startName = toWide(browseStartName(settings(), service));
    request.filter = filterText(browseFilters(group));
    std::wstring path;
    const LocalFileChooser choose = g_chooser ? g_chooser : chooseWithDialog;
    const bool chosen = choose(panel, request, path);
    // Must precede any further use of panel, whose handle may be invalid after the dialog.
    if (!*alive) return;
    if (chosen && !path.empty()) {
        // The path goes through the edit control and is read back by storeFields, so it is trimmed
        // like typed text and the field shows what was saved.
        SetWindowTextW(GetDlgItem(panel, group.browseFieldId), path.c_str());
        storeFields(panel, service);
    }
    refreshStatus(panel);
}

void onCommand(HWND panel, int id, int code) {
    // Edit fields report focus and text changes through the same message with other codes.
    // Dropping those means typing alone stores nothing.
    if (code != BN_CLICKED) return;
    const PanelCommandTarget target = panelCommandFor(id);
    switch (target.command) {
    case PanelCommand::Start:
        startGroup(panel, target.service);
        break;
    case PanelCommand::Stop:
        stopGroup(panel, target.service);
        break;
    case PanelCommand::Browse:
        browseGroup(panel, target.service);
        break;
    case PanelCommand::None:
        break;
    }
}

void paintButton(const DRAWITEMSTRUCT& item) {
    const PanelButtonLook look = panelButtonLook(static_cast<int>(item.CtlID));
    HDC dc = item.hDC;
    RECT rc = item.rcItem;
    fillRect(dc, rc, look.fill);
    const std::wstring label = toWide(look.label);
    HGDIOBJ old = SelectObject(dc, bodyFont(item.hwndItem));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(dc, colorOf(look.text));
    DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &rc,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, old);
}

void LocalPanelState::onCreate() {
    createControls(window);
    layoutPanel(window);
    refreshStatus(window);
    SetTimer(window, kLocalStatusTimerId, kLocalStatusPeriodMs, nullptr);
}

void LocalPanelState::onScaleChanged() {
    layoutPanel(window);
}

void LocalPanelState::onDestroy() {
    KillTimer(window, kLocalStatusTimerId);
}

bool LocalPanelState::onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    HWND panel = window;
    switch (message) {
    case WM_SIZE:
        layoutPanel(panel);
        return true;
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(panel, &rc);
        fillRect(reinterpret_cast<HDC>(wParam), rc, kColorBackground);
        result = 1;
        return true;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT: {
        const bool edit = message == WM_CTLCOLOREDIT;
        HDC dc = reinterpret_cast<HDC>(wParam);
        const bool alert =
            !edit && GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == kSaveFailureLine;
        SetTextColor(dc, colorOf(alert ? kColorAlert : kColorText));
        SetBkColor(dc, colorOf(edit ? kColorField : kColorBackground));
        result = reinterpret_cast<LRESULT>(edit ? field.get() : background.get());
        return true;
    }
    case WM_DRAWITEM:
        paintButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        result = TRUE;
        return true;
    case WM_COMMAND:
        onCommand(panel, LOWORD(wParam), HIWORD(wParam));
        return true;
    case WM_TIMER:
        if (wParam == kLocalStatusTimerId) refreshStatus(panel);
        return true;
    default:
        return false;
    }
}

// Holds the handle without destroying it: the panel is a child window and goes with its parent.
// refresh ignores its argument, since the panel recomputes its lines from the services.
class LocalServicesView final : public ContentView {
  public:
    explicit LocalServicesView(HWND panel) : panel_(panel) {}
    HWND window() const override { return panel_; }
    void refresh(const std::string&) override { refreshStatus(panel_); }

  private:
    HWND panel_;
};

} // namespace

HWND createLocalPanel(HWND parent) {
    RECT rc;
    GetClientRect(parent, &rc);
    return createViewWindow(std::make_unique<LocalPanelState>(), ViewClass{kClassName}, parent,
                            WS_CHILD | WS_CLIPCHILDREN, Rect{0, 0, rc.right, rc.bottom});
}

std::unique_ptr<ContentView> makeLocalServicesView(HWND frame) {
    HWND panel = createLocalPanel(frame);
    if (!panel) return nullptr;
    return std::make_unique<LocalServicesView>(panel);
}

// Does nothing for a panel that has been destroyed, so callers may use it after a step that could
// have closed the window.
void refreshStatus(HWND panel) {
    if (!stateOf(panel)) return;
    for (const LocalPanelGroup& g : localPanelGroups()) {
        HWND label = GetDlgItem(panel, g.statusId);
        const std::wstring line = toWide(serviceStatusLine(g.service));
        // Rewriting an unchanged line would only make it flicker.
        if (windowText(label) != line) SetWindowTextW(label, line.c_str());
    }
}

void setLocalFileChooser(LocalFileChooser chooser) {
    g_chooser = chooser;
}

} // namespace zel::svc
