#include "ui/schedule/course_dialog_win.h"

#include "core/text.h"
#include "ui/window_win.h"

#include <array>
#include <string>

namespace zel {

namespace {

constexpr wchar_t kClassName[] = L"ZelCourseDlg";
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;

struct CourseDialogState {
    HWND window = nullptr;
    HWND dayList = nullptr;
    std::array<HWND, 6> edits{};
    Course initial;
    CourseDialogResult result;
    bool done = false;
    UniqueBrush backgroundBrush = solidBrush(kColorBackground);
    UniqueBrush fieldBrush = solidBrush(kColorField);
};

CourseDialogState* stateOf(HWND window) {
    return reinterpret_cast<CourseDialogState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Ends the modal loop. The loop may be waiting in GetMessage while this runs
// inside a message sent from another thread, so a post wakes it.
void finish(CourseDialogState& s) {
    s.done = true;
    PostMessageW(s.window, WM_NULL, 0, 0);
}

HWND makeControl(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int id,
                 const CourseDlgControl& c) {
    Rect r = scaledRect(uiScale(), c.x, c.y, c.width, c.height);
    HWND control = CreateWindowExW(
        0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, r.x, r.y, r.width, r.height, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT,
                 reinterpret_cast<WPARAM>(c.smallFont ? smallFont() : bodyFont()), FALSE);
    return control;
}

void createControls(CourseDialogState& s) {
    const HWND w = s.window;
    for (const CourseDlgControl& c : courseDialogLayout()) {
        const std::wstring text = toWide(c.text);
        switch (c.kind) {
        case CourseDlgControlKind::Label:
            makeControl(w, L"STATIC", text, SS_LEFT | SS_NOPREFIX, -1, c);
            break;
        case CourseDlgControlKind::DayList:
            s.dayList = makeControl(w, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
                                    kCourseDayList, c);
            break;
        case CourseDlgControlKind::Edit:
            s.edits[static_cast<std::size_t>(c.field)] = makeControl(
                w, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, kCourseFirstEdit + c.field, c);
            break;
        case CourseDlgControlKind::SaveButton:
            makeControl(w, L"BUTTON", text, BS_OWNERDRAW | WS_TABSTOP, kCourseSaveButton, c);
            break;
        case CourseDlgControlKind::CancelButton:
            makeControl(w, L"BUTTON", text, BS_OWNERDRAW | WS_TABSTOP, kCourseCancelButton, c);
            break;
        }
    }
    for (const std::string& day : courseDayChoices()) {
        const std::wstring text = toWide(day);
        SendMessageW(s.dayList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageW(s.dayList, CB_SETCURSEL, static_cast<WPARAM>(courseDialogDayIndex(s.initial)), 0);
    const std::array<std::string, 6> texts = courseDialogTexts(s.initial);
    for (std::size_t i = 0; i < texts.size(); ++i)
        SetWindowTextW(s.edits[i], toWide(texts[i]).c_str());
}

void save(CourseDialogState& s) {
    const LRESULT day = SendMessageW(s.dayList, CB_GETCURSEL, 0, 0);
    std::array<std::string, 6> texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = toUtf8(windowText(s.edits[i]));
    Course course = courseFromDialog(s.initial, day == CB_ERR ? 0 : static_cast<int>(day), texts);
    const std::string problem = courseDialogError(course);
    if (!problem.empty()) {
        MessageBoxW(s.window, toWide(problem).c_str(), toWide(kCourseDialogErrorCaption).c_str(),
                    MB_OK | MB_ICONWARNING);
        return;
    }
    s.result.confirmed = true;
    s.result.course = std::move(course);
    finish(s);
}

void onCommand(CourseDialogState& s, int id, int code) {
    if (code != BN_CLICKED) return;
    switch (id) {
    case kCourseSaveButton:
        save(s);
        break;
    case kCourseCancelButton:
    case IDCANCEL: // Esc
        finish(s);
        break;
    default:
        break;
    }
}

LRESULT CALLBACK courseDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CourseDialogState* s = stateOf(window);
    switch (message) {
    case WM_NCCREATE: {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
        s = static_cast<CourseDialogState*>(created->lpCreateParams);
        s->window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
        break;
    }
    case WM_CREATE:
        createControls(*s);
        return 0;
    case WM_ERASEBKGND: {
        if (!s) break;
        RECT rc;
        GetClientRect(window, &rc);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, s->backgroundBrush.get());
        return 1;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        if (!s) break;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, colorOf(kColorText));
        SetBkColor(dc, colorOf(kColorField));
        return reinterpret_cast<LRESULT>(s->fieldBrush.get());
    }
    case WM_CTLCOLORSTATIC: {
        if (!s) break;
        HDC dc = reinterpret_cast<HDC>(wParam);
        // The weekday list draws its selection field through this message too.
        const bool field = reinterpret_cast<HWND>(lParam) == s->dayList;
        SetTextColor(dc, colorOf(field ? kColorText : kColorTextMuted));
        SetBkColor(dc, colorOf(field ? kColorField : kColorBackground));
        return reinterpret_cast<LRESULT>(field ? s->fieldBrush.get() : s->backgroundBrush.get());
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        paintOwnerButton(item, item.CtlID == kCourseSaveButton ? kColorAccent : kColorField,
                         bodyFont());
        return TRUE;
    }
    case WM_COMMAND:
        if (s) onCommand(*s, LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CLOSE:
        if (s) finish(*s);
        return 0;
    case WM_DESTROY:
        if (s) s->done = true;
        // Wake the loop: the window may end inside a message sent from another thread.
        PostMessageW(nullptr, WM_NULL, 0, 0);
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void registerClassOnce() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = courseDialogProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
}

} // namespace

CourseDialogResult runCourseDialog(HWND owner, const Course& initial) {
    registerClassOnce();
    CourseDialogState state;
    state.initial = initial;

    const int width = px(kCourseDlgWidth);
    const int height = px(kCourseDlgHeight);
    const POINT at = centredOver(owner, width, height);
    const std::wstring caption = toWide(courseDialogCaption(initial));
    HWND dialog = CreateWindowExW(kExStyle, kClassName, caption.c_str(), kStyle, at.x, at.y, width,
                                  height, owner, nullptr, GetModuleHandleW(nullptr), &state);
    if (!dialog) return {};
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
    SetFocus(state.edits[0]);
    // A quit request ends the dialog unconfirmed.
    if (!runModalLoop(owner, dialog, state.done)) state.result.confirmed = false;
    return state.result;
}

} // namespace zel
