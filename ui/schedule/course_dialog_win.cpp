#include "ui/schedule/course_dialog_win.h"

#include "core/text.h"
#include "ui/dialog_win.h"

#include <array>
#include <string>

namespace zel {

namespace {

constexpr wchar_t kClassName[] = L"ZelCourseDlg";

struct CourseDialog final : DialogWindow {
    HWND dayList = nullptr;
    // Indexed by the layout's field number, the same order as courseDialogTexts and
    // courseFromDialog use.
    std::array<HWND, 6> edits{};
    Course initial;
    CourseDialogResult result;

    void onCreate() override;
    void onShown() override { SetFocus(edits[0]); }
    void onCommand(int id, int code) override;
    Rgb buttonFill(int id) const override {
        return id == kCourseSaveButton ? kColorAccent : kColorField;
    }
    // The weekday list draws its selection field through the static colours.
    StaticLook staticLook(HWND control) const override {
        return control == dayList ? StaticLook::Field : StaticLook::Muted;
    }
    void save();
};

HWND makeControl(DialogWindow& d, const wchar_t* cls, const std::wstring& text, DWORD style, int id,
                 const CourseDlgControl& c) {
    return d.addControl(0, cls, text, WS_VISIBLE | style, id, Rect{c.x, c.y, c.width, c.height},
                        c.smallFont ? FontRole::Small : FontRole::Body);
}

void CourseDialog::onCreate() {
    DialogWindow& w = *this;
    for (const CourseDlgControl& c : courseDialogLayout()) {
        const std::wstring text = toWide(c.text);
        switch (c.kind) {
        case CourseDlgControlKind::Label:
            makeControl(w, L"STATIC", text, SS_LEFT | SS_NOPREFIX, -1, c);
            break;
        case CourseDlgControlKind::DayList:
            dayList = makeControl(w, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
                                  kCourseDayList, c);
            break;
        case CourseDlgControlKind::Edit: {
            // The rows touch: right below its label (the label's top and
            // height, each scaled) and down to the next row's label, so that
            // no two overlap after rounding at any scale.
            constexpr int kLabelHeight = 16;
            auto place = [c](const Scale& s) {
                const int top = s(c.y - kLabelHeight) + s(kLabelHeight);
                const int nextLabel = s(c.y + c.height);
                return Rect{s(c.x), top, s(c.width), nextLabel - top};
            };
            edits[static_cast<std::size_t>(c.field)] =
                addControl(0, L"EDIT", L"", WS_VISIBLE | ES_AUTOHSCROLL | WS_TABSTOP,
                           kCourseFirstEdit + c.field, place, FontRole::Body);
            break;
        }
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
        SendMessageW(dayList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageW(dayList, CB_SETCURSEL, static_cast<WPARAM>(courseDialogDayIndex(initial)), 0);
    const std::array<std::string, 6> texts = courseDialogTexts(initial);
    for (std::size_t i = 0; i < texts.size(); ++i)
        SetWindowTextW(edits[i], toWide(texts[i]).c_str());
}

void CourseDialog::save() {
    const LRESULT day = SendMessageW(dayList, CB_GETCURSEL, 0, 0);
    std::array<std::string, 6> texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = toUtf8(windowText(edits[i]));
    // CB_ERR means that nothing is selected and is saved as day 0, not scheduled. The id and the
    // mute state have no controls, so they are carried over from the initial course.
    Course course = courseFromDialog(initial, day == CB_ERR ? 0 : static_cast<int>(day), texts);
    const std::string problem = courseDialogError(course);
    if (!problem.empty()) {
        MessageBoxW(window, toWide(problem).c_str(), toWide(kCourseDialogErrorCaption).c_str(),
                    MB_OK | MB_ICONWARNING);
        // Returning without finish() keeps the dialog open with the typed texts intact.
        return;
    }
    result.confirmed = true;
    result.course = std::move(course);
    finish();
}

void CourseDialog::onCommand(int id, int code) {
    // Edits and the combo box report their own notification codes through WM_COMMAND as well;
    // those are dropped here.
    if (code != BN_CLICKED) return;
    switch (id) {
    case kCourseSaveButton:
        save();
        break;
    case kCourseCancelButton:
    case IDCANCEL: // Esc
        finish();
        break;
    default:
        break;
    }
}

} // namespace

CourseDialogResult runCourseDialog(HWND owner, const Course& initial) {
    CourseDialog dialog;
    // Must be set before runDialog, because onCreate fills the controls from it.
    dialog.initial = initial;
    DialogFrame frame;
    frame.className = kClassName;
    frame.title = toWide(courseDialogCaption(initial));
    frame.width = kCourseDlgWidth;
    frame.height = kCourseDlgHeight;
    // A quit request ends the dialog unconfirmed.
    if (!runDialog(owner, dialog, frame)) return {};
    return dialog.result;
}

} // namespace zel
