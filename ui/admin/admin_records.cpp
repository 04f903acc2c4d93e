/*
 * Carries the three kinds of record between a row's tag, the dialog's texts and the request body,
 * and describes the dialogs as data. The field order ties it together: the rows in
 * recordDialogSpec, the list from recordTexts and the indexes read by the FromDialog functions
 * must agree for each kind. The fields are all strings, so a mismatch compiles and puts values in
 * the wrong place. The functions hold no state beyond the three constant specs.
 */
#include "ui/admin/admin_records.h"

#include "core/json_writer.h"
#include "ui/row_command.h"
#include "ui/row_tags.h"

namespace zel {

namespace {

// The value of a text of ASCII digits only, capped at `cap` + 1 so that a
// long number cannot overflow; nullopt when empty or holding anything else.
std::optional<long> digitsValue(std::string_view text, long cap) {
    // Without this test an empty text would come out as the number 0.
    if (text.empty()) return std::nullopt;
    long value = 0;
    for (char c : text) {
        // Signs, spaces and full-width digits are refused too, since none of their bytes lies
        // between '0' and '9'.
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // With cap 65535, "700009" reaches 70000 and is cut to 65536; the next digit makes 655369,
        // which is cut to 65536 again. The loop goes on instead of returning, so a letter further
        // along still gives nullopt.
        if (value > cap) value = cap + 1;
    }
    return value;
}

// A list that is too short gives empty texts instead of a read past its end.
std::string textAt(const std::vector<std::string>& texts, std::size_t i) {
    return i < texts.size() ? texts[i] : std::string();
}

} // namespace

// The values fill the struct by position, so this list must follow the declaration order of
// StudentRecord.
StudentRecord studentRecordOfRow(const ListRow& row) {
    const std::string& t = row.tag;
    return {row.key,        tagField(t, 1), tagField(t, 2), tagField(t, 3),
            tagField(t, 4), tagField(t, 5), tagField(t, 6)};
}

CanteenRecord canteenRecordOfRow(const ListRow& row) {
    const std::string& t = row.tag;
    return {tagField(t, 1), tagField(t, 2), tagField(t, 3), tagField(t, 4)};
}

// The tag holds host and port before the label, hence fields 8, 6, 7 for label, host, port.
ComputeRecord computeRecordOfRow(const ListRow& row) {
    const std::string& t = row.tag;
    return {row.key, tagField(t, 8), tagField(t, 6), tagField(t, 7)};
}

// College and class code may stay empty; they are sent as empty strings.
std::string studentRecordError(const StudentRecord& r) {
    if (r.sid.empty() || r.name.empty() || r.major.empty() || r.className.empty() || r.sex.empty())
        return "学号 / 姓名 / 专业 / 班级 / 性别 为必填项";
    return {};
}

std::string canteenRecordError(const CanteenRecord& r) {
    if (r.sid.empty()) return "窗口编号为必填项";
    // Cap 100 is enough to tell too large from valid: "250" comes back as 101 and fails the upper
    // bound, and "9" fails the lower one.
    std::optional<long> number = digitsValue(r.sid, 100);
    if (!number || *number < 10 || *number > 100) return "窗口编号需为 10–100 的数字";
    if (r.window.empty() && r.label.empty()) return "窗口名称 / 窗口号至少填一项";
    // An empty password is accepted and means none is needed; the limits 4 and 64 are themselves
    // allowed.
    if (!r.password.empty() && (r.password.size() < 4 || r.password.size() > 64))
        return "密码长度需为 4–64 位（留空表示免密）";
    return {};
}

std::string computeRecordError(const ComputeRecord& r) {
    if (r.sid.empty()) return "节点标识（学号/agentKey）为必填项";
    // An empty port skips the check and is sent as "". Otherwise "0" fails the lower bound, and
    // "65536" comes back as 65536 and fails the upper one.
    if (!r.port.empty()) {
        std::optional<long> port = digitsValue(r.port, 65535);
        if (!port || *port < 1 || *port > 65535) return "端口需为 1–65535 的数字（留空默认 1234）";
    }
    return {};
}

std::string studentRecordBody(const StudentRecord& r) {
    return JsonObject()
        .str("sid", r.sid)
        .str("name", r.name)
        .str("college", r.college)
        .str("major", r.major)
        .str("className", r.className)
        .str("classCode", r.classCode)
        .str("sex", r.sex)
        .text();
}

std::string canteenRecordBody(const CanteenRecord& r) {
    return JsonObject()
        .str("sid", r.sid)
        .str("window", r.window)
        .str("label", r.label)
        .str("password", r.password)
        .text();
}

std::string computeRecordBody(const ComputeRecord& r) {
    return JsonObject()
        .str("sid", r.sid)
        .str("label", r.label)
        .str("host", r.host)
        .str("port", r.port)
        .text();
}

// An index outside the list, such as -1 for no selection, gives the empty text, which
// studentRecordError then rejects as a missing field.
std::string sexOfChoice(int index) {
    if (index == 1) return "男";
    if (index == 2) return "女";
    return {};
}

// Undoes sexOfChoice for 0 to 2. An unknown text selects the empty entry, so the user has to
// choose before the record is accepted.
int choiceOfSex(std::string_view sex) {
    if (sex == "男") return 1;
    if (sex == "女") return 2;
    return 0;
}

// The specs are built on the first call and last until the program ends, so callers may keep the
// reference. A new row must take the next label and field ids, and the button ids and buttonsY
// must move with it.
const RecordDialogSpec& recordDialogSpec(RecordKind kind) {
    using K = RecordFieldKind;
    // Seven rows: the last field starts at 16 + 34 × 6 = 220 and ends at 248, leaving 18 units
    // above the buttons at 266. The button ids 108 and 109 follow the last field id, 107.
    static const RecordDialogSpec student{"ZelRosterDlg",
                                          "添加成员",
                                          "编辑成员",
                                          400,
                                          430,
                                          "名单管理",
                                          {{500, 101, "学号", K::Text},
                                           {501, 102, "姓名", K::Text},
                                           {502, 103, "学院", K::Text},
                                           {503, 104, "专业", K::Text},
                                           {504, 105, "班级", K::Text},
                                           {505, 106, "班级代码", K::Text},
                                           {506, 107, "性别", K::SexList}},
                                          108,
                                          109,
                                          266};
    // Four rows: the last field ends at 16 + 34 × 3 + 28 = 146, 12 units above the buttons at 158.
    // The compute dialog has the same geometry.
    static const RecordDialogSpec canteen{"ZelCanteenDlg",
                                          "建档食堂窗口",
                                          "编辑食堂窗口",
                                          400,
                                          300,
                                          "食堂窗口",
                                          {{500, 101, "窗口编号", K::Text},
                                           {501, 102, "窗口号", K::Text},
                                           {502, 103, "窗口名称", K::Text},
                                           {503, 104, "登录密码", K::Masked}},
                                          105,
                                          106,
                                          158};
    static const RecordDialogSpec compute{"ZelComputeDlg",
                                          "新建算力机账号",
                                          "编辑算力机",
                                          400,
                                          300,
                                          "算力机",
                                          {{500, 101, "节点标识", K::Text},
                                           {501, 102, "名称/备注", K::Text},
                                           {502, 103, "主机地址", K::Text},
                                           {503, 104, "端口", K::Text}},
                                          105,
                                          106,
                                          158};
    switch (kind) {
    case RecordKind::Student:
        return student;
    case RecordKind::Canteen:
        return canteen;
    // Compute leaves the switch for the return below, so the function returns a spec whatever
    // value it is given.
    case RecordKind::Compute:
        break;
    }
    return compute;
}

int recordRowY(int row) {
    return kRecordRowTop + kRecordRowPitch * row;
}

// The label starts 4 units below the field and is 24 high, so both end at the same height, 28
// below the row's top.
Rect recordLabelRect(int row) {
    return {kRecordLabelX, recordRowY(row) + kRecordLabelDy, kRecordLabelW, kRecordLabelH};
}

// The sex list's height includes its opened part: at row 6 it runs from 220 to 340, past the top
// of the buttons, which it covers only while open.
Rect recordFieldRect(int row, RecordFieldKind kind) {
    const int height = kind == RecordFieldKind::SexList ? kRecordSexDropHeight : kRecordFieldH;
    return {kRecordFieldX, recordRowY(row), kRecordFieldW, height};
}

// OK spans x 20 to 180 and cancel 200 to 360, which is also the right edge of the fields.
Rect recordOkRect(const RecordDialogSpec& spec) {
    return {kRecordOkX, spec.buttonsY, kRecordButtonW, kRecordButtonH};
}

Rect recordCancelRect(const RecordDialogSpec& spec) {
    return {kRecordCancelX, spec.buttonsY, kRecordButtonW, kRecordButtonH};
}

// Entry n is the text for row n of the student spec; the FromDialog function reads it back by the
// same index.
std::vector<std::string> recordTexts(const StudentRecord& r) {
    return {r.sid, r.name, r.college, r.major, r.className, r.classCode, r.sex};
}

std::vector<std::string> recordTexts(const CanteenRecord& r) {
    return {r.sid, r.window, r.label, r.password};
}

std::vector<std::string> recordTexts(const ComputeRecord& r) {
    return {r.sid, r.label, r.host, r.port};
}

// In edit mode texts[0] is ignored, so the update always names the record that was opened. The
// last text is the sex itself, not its index in the list.
StudentRecord studentRecordFromDialog(const StudentRecord& initial, bool editMode,
                                      const std::vector<std::string>& texts) {
    return {editMode ? initial.sid : textAt(texts, 0),
            textAt(texts, 1),
            textAt(texts, 2),
            textAt(texts, 3),
            textAt(texts, 4),
            textAt(texts, 5),
            textAt(texts, 6)};
}

CanteenRecord canteenRecordFromDialog(const CanteenRecord& initial, bool editMode,
                                      const std::vector<std::string>& texts) {
    return {editMode ? initial.sid : textAt(texts, 0), textAt(texts, 1), textAt(texts, 2),
            textAt(texts, 3)};
}

// Passing a record's recordTexts back through here gives an equal record in either mode, as it
// does for the other two kinds.
ComputeRecord computeRecordFromDialog(const ComputeRecord& initial, bool editMode,
                                      const std::vector<std::string>& texts) {
    return {editMode ? initial.sid : textAt(texts, 0), textAt(texts, 1), textAt(texts, 2),
            textAt(texts, 3)};
}

} // namespace zel
