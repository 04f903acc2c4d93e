// The three roster records (a student, a canteen window, a compute machine):
// taken from a row, checked as the record dialogs check them, and written as
// request bodies. Also the record dialogs' description, so that their window
// code only creates what is listed here.
//
// All texts are UTF-8. Bodies carry no token: adminPost appends it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/list_row.h"
#include "ui/metrics.h"

namespace zel {

struct StudentRecord {
    std::string sid, name, college, major, className, classCode, sex;
    bool operator==(const StudentRecord&) const = default;
};

struct CanteenRecord {
    std::string sid, window, label, password;
    bool operator==(const CanteenRecord&) const = default;
};

struct ComputeRecord {
    std::string sid, label, host, port;
    bool operator==(const ComputeRecord&) const = default;
};

// Records of rows (fields of the tag, a missing one read as ""):
// student: sid = key, name … sex = fields 1 to 6;
// canteen: sid, window, label, password = fields 1 to 4;
// compute: sid = key, label = field 8, host = field 6, port = field 7.
StudentRecord studentRecordOfRow(const ListRow& row);
CanteenRecord canteenRecordOfRow(const ListRow& row);
ComputeRecord computeRecordOfRow(const ListRow& row);

// Validation of the dialogs, on the texts exactly as typed: "" when the
// record is accepted, else the first failing rule's message.
std::string studentRecordError(const StudentRecord& r);
std::string canteenRecordError(const CanteenRecord& r);
std::string computeRecordError(const ComputeRecord& r);

// Bodies, fields in this order, every value escaped:
// {"sid","name","college","major","className","classCode","sex"}
std::string studentRecordBody(const StudentRecord& r);
// {"sid","window","label","password"}
std::string canteenRecordBody(const CanteenRecord& r);
// {"sid","label","host","port"}, the port as a string ("" when left empty)
std::string computeRecordBody(const ComputeRecord& r);

// The sex list of the student dialog: "" (empty), "男", "女".
inline constexpr int kSexChoiceCount = 3;
std::string sexOfChoice(int index);    // "男" for 1, "女" for 2, "" otherwise
int choiceOfSex(std::string_view sex); // 1 for "男", 2 for "女", 0 otherwise

// ---------------------------------------------------------------------------
// Record dialogs

enum class RecordKind { Student, Canteen, Compute };

enum class RecordFieldKind {
    Text,    // one-line text field
    Masked,  // one-line text field showing no characters
    SexList, // drop-down list: "", "男", "女"
};

struct RecordDialogRow {
    int labelId; // 500 + row
    int fieldId; // 101 + row
    std::string label;
    RecordFieldKind kind;
};

struct RecordDialogSpec {
    std::string windowClass; // "ZelRosterDlg", "ZelCanteenDlg", "ZelComputeDlg"
    std::string addTitle;
    std::string editTitle;
    int width, height;          // outer size, 96-DPI units
    std::string warningCaption; // caption of the validation warnings
    std::vector<RecordDialogRow> rows;
    int okId, cancelId;
    int buttonsY; // both buttons' top, 96-DPI units
};

const RecordDialogSpec& recordDialogSpec(RecordKind kind);

// Layout, 96-DPI units, client coordinates. Row n sits at 16 + 34 n; its
// label at (20, y + 4) 90 × 24 in smallFont, its field at (120, y) 240 × 28
// in bodyFont (the sex list is 240 wide and 120 high with its drop-down).
// Buttons 160 × 36, OK at x 20 and cancel at x 200.
inline constexpr int kRecordRowTop = 16;
inline constexpr int kRecordRowPitch = 34;
inline constexpr int kRecordLabelX = 20, kRecordLabelDy = 4, kRecordLabelW = 90, kRecordLabelH = 24;
inline constexpr int kRecordFieldX = 120, kRecordFieldW = 240, kRecordFieldH = 28;
inline constexpr int kRecordSexDropHeight = 120;
inline constexpr int kRecordButtonW = 160, kRecordButtonH = 36;
inline constexpr int kRecordOkX = 20, kRecordCancelX = 200;
int recordRowY(int row);
Rect recordLabelRect(int row);
Rect recordFieldRect(int row, RecordFieldKind kind);
Rect recordOkRect(const RecordDialogSpec& spec);
Rect recordCancelRect(const RecordDialogSpec& spec);

// The field texts of a record in row order (the student's sex as its text).
std::vector<std::string> recordTexts(const StudentRecord& r);
std::vector<std::string> recordTexts(const CanteenRecord& r);
std::vector<std::string> recordTexts(const ComputeRecord& r);

// The record a dialog returns from the texts as typed, in row order (the
// student's sex row gives its text, see sexOfChoice; missing texts read as
// ""). In edit mode the first field keeps the initial record's value: it
// cannot be changed there.
StudentRecord studentRecordFromDialog(const StudentRecord& initial, bool editMode,
                                      const std::vector<std::string>& texts);
CanteenRecord canteenRecordFromDialog(const CanteenRecord& initial, bool editMode,
                                      const std::vector<std::string>& texts);
ComputeRecord computeRecordFromDialog(const ComputeRecord& initial, bool editMode,
                                      const std::vector<std::string>& texts);

} // namespace zel
