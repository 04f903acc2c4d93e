/*
 * Runs one modal window for three kinds of record, laid out from the spec that recordDialogSpec
 * returns for the kind. The window handles plain texts; each public function supplies a check
 * closure that turns them into its own record type and returns an error text. Data goes from the
 * initial record through recordTexts into the controls in onCreate, and back through typedTexts
 * into the closure when OK is pressed. Spec rows, initial texts, controls and typed texts share
 * one index, the row number, so their order must stay the same. The spec and the check have to be
 * set before runDialog, because the window's handlers use them untested.
 */
#include "ui/admin/record_dialog_win.h"

#include "core/text.h"
#include "ui/dialog_win.h"

#include <functional>
#include <string>
#include <vector>

namespace zel {

namespace {

// Checks the texts as typed (row order): "" when they are accepted, else the
// message to show.
using RecordCheck = std::function<std::string(const std::vector<std::string>&)>;

struct RecordDialogWindow final : DialogWindow {
    const RecordDialogSpec* spec = nullptr;
    bool editMode = false;
    std::vector<std::string> initialTexts; // row order
    RecordCheck check;
    std::vector<HWND> fields; // row order
    // Starts false and is set in confirm alone, so cancel, Esc and the close box all count as not
    // accepted.
    bool ok = false;

    void onCreate() override;
    void onShown() override;
    void onCommand(int id, int code) override;
    Rgb buttonFill(int id) const override { return id == spec->okId ? kColorAccent : kColorField; }
    // The sex list's selection field and the locked first field keep the
    // field colours; labels are secondary text.
    StaticLook staticLook(HWND control) const override;

    // The row is not range-checked. Indexes into fields are valid here, as onCreate adds one
    // control per spec row.
    bool isSexList(std::size_t row) const {
        return spec->rows[row].kind == RecordFieldKind::SexList;
    }
    std::vector<std::string> typedTexts() const;
    void confirm();
};

HWND makeControl(DialogWindow& d, const wchar_t* cls, const std::wstring& text, DWORD style, int id,
                 const Rect& units, FontRole font) {
    return d.addControl(0, cls, text, WS_VISIBLE | style, id, units, font);
}

void RecordDialogWindow::onCreate() {
    DialogWindow& w = *this;
    for (std::size_t n = 0; n < spec->rows.size(); ++n) {
        const RecordDialogRow& row = spec->rows[n];
        const int r = static_cast<int>(n);
        makeControl(w, L"STATIC", toWide(row.label), SS_LEFT | SS_NOPREFIX, row.labelId,
                    recordLabelRect(r), FontRole::Small);
        // A missing text counts as empty, so add mode can pass an empty list and still get all its
        // controls.
        const std::string initial = n < initialTexts.size() ? initialTexts[n] : std::string();
        HWND field = nullptr;
        if (row.kind == RecordFieldKind::SexList) {
            field = makeControl(w, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
                                row.fieldId, recordFieldRect(r, row.kind), FontRole::Body);
            // Entry i is sexOfChoice(i), so typedTexts can turn the selected position back into
            // its text with the same function. Sorting the list would break that.
            for (int i = 0; i < kSexChoiceCount; ++i) {
                const std::wstring item = toWide(sexOfChoice(i));
                SendMessageW(field, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
            }
            SendMessageW(field, CB_SETCURSEL, static_cast<WPARAM>(choiceOfSex(initial)), 0);
        } else {
            const DWORD masked = row.kind == RecordFieldKind::Masked ? ES_PASSWORD : 0;
            field = makeControl(w, L"EDIT", toWide(initial), ES_AUTOHSCROLL | WS_TABSTOP | masked,
                                row.fieldId, recordFieldRect(r, row.kind), FontRole::Body);
        }
        // Done for both kinds of control, so that fields[n] is the control of spec row n.
        fields.push_back(field);
    }
    makeControl(w, L"BUTTON", L"确定", BS_OWNERDRAW | WS_TABSTOP, spec->okId, recordOkRect(*spec),
                FontRole::Body);
    makeControl(w, L"BUTTON", L"取消", BS_OWNERDRAW | WS_TABSTOP, spec->cancelId,
                recordCancelRect(*spec), FontRole::Body);
    if (editMode && !fields.empty()) {
        // The identifier of the record being edited cannot change.
        SendMessageW(fields[0], EM_SETREADONLY, TRUE, 0);
        // A read-only field could still take the focus; a disabled one cannot. Its text stays in
        // the control, so typedTexts still returns it as the first element.
        EnableWindow(fields[0], FALSE);
    }
}

void RecordDialogWindow::onShown() {
    // In edit mode the first field is disabled, so the focus goes to the second. A dialog with no
    // such row sets no focus here.
    const std::size_t first = editMode ? 1 : 0;
    if (first < fields.size()) SetFocus(fields[first]);
}

// Windows asks for the colours of read-only and disabled edit controls as it does for labels, with
// WM_CTLCOLORSTATIC. Comparing handles is what tells input fields from labels.
StaticLook RecordDialogWindow::staticLook(HWND control) const {
    for (std::size_t n = 0; n < fields.size(); ++n)
        if (fields[n] == control) return StaticLook::Field;
    return StaticLook::Muted;
}

std::vector<std::string> RecordDialogWindow::typedTexts() const {
    std::vector<std::string> texts;
    for (std::size_t n = 0; n < fields.size(); ++n) {
        if (isSexList(n)) {
            // CB_ERR (-1) means that nothing is selected; it is read as choice 0 so that no
            // negative index reaches sexOfChoice.
            const LRESULT choice = SendMessageW(fields[n], CB_GETCURSEL, 0, 0);
            texts.push_back(sexOfChoice(choice == CB_ERR ? 0 : static_cast<int>(choice)));
        } else {
            texts.push_back(toUtf8(windowText(fields[n])));
        }
    }
    return texts;
}

// The check also stores the record it builds, so it runs again on each press of OK and the last
// run decides what the caller gets.
void RecordDialogWindow::confirm() {
    const std::string problem = check(typedTexts());
    if (!problem.empty()) {
        // Every field stays as typed.
        MessageBoxW(window, toWide(problem).c_str(), toWide(spec->warningCaption).c_str(),
                    MB_OK | MB_ICONWARNING);
        return;
    }
    // Cancel ends through finish as well; this flag is what tells the two apart afterwards.
    ok = true;
    finish();
}

void RecordDialogWindow::onCommand(int id, int code) {
    // Edit and list controls send their notifications through WM_COMMAND too, with other codes.
    // Esc passes this test because its IDCANCEL command carries code 0, which equals BN_CLICKED.
    if (code != BN_CLICKED) return;
    if (id == spec->okId)
        confirm();
    else if (id == spec->cancelId || id == IDCANCEL) // IDCANCEL: Esc
        finish();
}

// Runs the dialog of `kind`; `check` validates the typed texts and keeps the
// accepted record. True when OK accepted them.
bool runRecordDialog(HWND owner, RecordKind kind, bool editMode,
                     std::vector<std::string> initialTexts, RecordCheck check) {
    const RecordDialogSpec& spec = recordDialogSpec(kind);
    RecordDialogWindow dialog;
    dialog.spec = &spec;
    dialog.editMode = editMode;
    dialog.initialTexts = std::move(initialTexts);
    dialog.check = std::move(check);
    // Kept in a named variable so that the pointer from c_str() stays valid until runDialog
    // returns.
    const std::wstring className = toWide(spec.windowClass);
    DialogFrame frame;
    frame.className = className.c_str();
    frame.title = toWide(editMode ? spec.editTitle : spec.addTitle);
    frame.width = spec.width;
    frame.height = spec.height;
    // The record outlives the window: its flag is read after any way of closing.
    const bool ended = runDialog(owner, dialog, frame);
    return ended && dialog.ok;
}

} // namespace

// The closure writes to local variables by reference, which works because runRecordDialog returns
// only after the dialog has ended. A rejected attempt also overwrites accepted, so it is returned
// only when ok is true.
std::optional<StudentRecord> runStudentDialog(HWND owner, bool editMode,
                                              const std::optional<StudentRecord>& initial) {
    const StudentRecord start = initial.value_or(StudentRecord{});
    StudentRecord accepted;
    // This depends on initial, not on editMode: without a record the list is empty and the rows
    // start blank, instead of showing the values of a default record.
    const bool ok = runRecordDialog(owner, RecordKind::Student, editMode,
                                    initial ? recordTexts(start) : std::vector<std::string>{},
                                    [&](const std::vector<std::string>& texts) {
                                        accepted = studentRecordFromDialog(start, editMode, texts);
                                        return studentRecordError(accepted);
                                    });
    if (!ok) return std::nullopt;
    return accepted;
}

std::optional<CanteenRecord> runCanteenDialog(HWND owner, bool editMode,
                                              const std::optional<CanteenRecord>& initial) {
    const CanteenRecord start = initial.value_or(CanteenRecord{});
    CanteenRecord accepted;
    const bool ok = runRecordDialog(owner, RecordKind::Canteen, editMode,
                                    initial ? recordTexts(start) : std::vector<std::string>{},
                                    [&](const std::vector<std::string>& texts) {
                                        // The record is stored before it is checked, so the one
                                        // that passes is exactly the one returned.
                                        accepted = canteenRecordFromDialog(start, editMode, texts);
                                        return canteenRecordError(accepted);
                                    });
    if (!ok) return std::nullopt;
    return accepted;
}

// Edit mode needs an initial record: the first field is locked whatever it holds, so without one
// it would be locked while empty.
std::optional<ComputeRecord> runComputeDialog(HWND owner, bool editMode,
                                              const std::optional<ComputeRecord>& initial) {
    const ComputeRecord start = initial.value_or(ComputeRecord{});
    ComputeRecord accepted;
    const bool ok = runRecordDialog(owner, RecordKind::Compute, editMode,
                                    initial ? recordTexts(start) : std::vector<std::string>{},
                                    [&](const std::vector<std::string>& texts) {
                                        accepted = computeRecordFromDialog(start, editMode, texts);
                                        return computeRecordError(accepted);
                                    });
    if (!ok) return std::nullopt;
    return accepted;
}

} // namespace zel
