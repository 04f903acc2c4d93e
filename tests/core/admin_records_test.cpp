/*
 * Checks the student, canteen and compute records on their way through the admin dialogs. A record
 * is read from a row's key and tag, recordTexts spreads it over the dialog's fields, and the
 * FromDialog functions build a record back from the typed texts in that same order. The error
 * functions return the text of the first broken rule, or an empty string for a valid record, and
 * the body functions write the JSON to send. The dialogs' descriptions and rectangles are plain
 * data, so titles, control ids and positions can be compared here without a window.
 */
#include "ui/admin/admin_records.h"

#include <gtest/gtest.h>

#include <string>

using namespace zel;

namespace {

// Takes a number of copies, not of bytes, so 21 copies of a three-byte character give 63 bytes.
// The password limits below are tested with this.
std::string repeat(std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

// The expected warnings, each for one rule and compared to the letter. An empty string in their
// place means that the record is accepted.
constexpr const char* kStudentRequired = "学号 / 姓名 / 专业 / 班级 / 性别 为必填项";
constexpr const char* kCanteenSidRequired = "窗口编号为必填项";
constexpr const char* kCanteenSidRange = "窗口编号需为 10–100 的数字";
constexpr const char* kCanteenName = "窗口名称 / 窗口号至少填一项";
constexpr const char* kCanteenPassword = "密码长度需为 4–64 位（留空表示免密）";
constexpr const char* kComputeSid = "节点标识（学号/agentKey）为必填项";
constexpr const char* kComputePort = "端口需为 1–65535 的数字（留空默认 1234）";

TEST(StudentValidation, RequiredFields) {
    const StudentRecord full{"2024001", "张伟", "", "软件工程", "软工2401", "", "男"};
    EXPECT_EQ(studentRecordError(full), ""); // college and class code may be empty

    StudentRecord r = full;
    r.sex = ""; // the empty item of the list
    EXPECT_EQ(studentRecordError(r), kStudentRequired);
    // Pointers to members let one loop empty each of the other required fields in turn. Every
    // round starts from a fresh copy of the full record, so exactly one field is missing and the
    // warning can't come from an earlier round.
    for (std::string StudentRecord::*field : {&StudentRecord::sid, &StudentRecord::name,
                                              &StudentRecord::major, &StudentRecord::className}) {
        StudentRecord missing = full;
        missing.*field = "";
        EXPECT_EQ(studentRecordError(missing), kStudentRequired);
    }
    // Nothing is trimmed: a blank counts as filled.
    StudentRecord blank = full;
    blank.name = " ";
    EXPECT_EQ(studentRecordError(blank), "");
}

// Index 0 is the list's empty item. An unknown stored value such as "M" selects it, reads back as
// an empty text, and is then refused by the required-field rule until a choice is made. Indexes
// outside the list, -1 for no selection among them, also read as empty.
TEST(StudentValidation, SexChoices) {
    EXPECT_EQ(sexOfChoice(0), "");
    EXPECT_EQ(sexOfChoice(1), "男");
    EXPECT_EQ(sexOfChoice(2), "女");
    EXPECT_EQ(sexOfChoice(-1), ""); // no selection
    EXPECT_EQ(sexOfChoice(3), "");
    EXPECT_EQ(choiceOfSex("男"), 1);
    EXPECT_EQ(choiceOfSex("女"), 2);
    EXPECT_EQ(choiceOfSex(""), 0);
    EXPECT_EQ(choiceOfSex("M"), 0);
}

// The order is: number filled in, number in range, some name given, password length. The first
// case breaks three of these rules and reports only the first.
TEST(CanteenValidation, RulesInOrder) {
    struct Case {
        const char* sid;
        const char* window;
        const char* label;
        std::string password;
        const char* error;
    };
    // The window number must consist of ASCII digits alone and is then judged by value from 10 to
    // 100, so "0100" passes as 100 while a blank or a sign fails. A number too long for an integer
    // must be refused, not wrapped into the range. A password may be empty; otherwise it needs 4
    // to 64 bytes of UTF-8.
    const Case cases[] = {
        {"", "", "", "x", kCanteenSidRequired}, // the first failing rule wins
        {"9", "1", "", "", kCanteenSidRange},
        {"101", "1", "", "", kCanteenSidRange},
        {"010", "1", "", "", ""}, // value 10
        {"10", "1", "", "", ""},
        {"100", "1", "", "", ""},
        {"0100", "1", "", "", ""},
        {"1a", "1", "", "", kCanteenSidRange},
        {" 20", "1", "", "", kCanteenSidRange},
        {"-20", "1", "", "", kCanteenSidRange},
        {"２０", "1", "", "", kCanteenSidRange}, // full-width digits
        {"99999999999999999999999", "1", "", "", kCanteenSidRange},
        {"20", "", "", "", kCanteenName},
        {"20", "", "麻辣烫", "", ""}, // name without window number
        {"20", "3", "", "", ""},
        {"20", "3", "", "abc", kCanteenPassword},
        {"20", "3", "", "abcd", ""},
        {"20", "3", "", repeat("a", 64), ""},
        {"20", "3", "", repeat("a", 65), kCanteenPassword},
        {"20", "3", "", repeat("麻", 21), ""},               // 63 bytes
        {"20", "3", "", repeat("麻", 22), kCanteenPassword}, // 66 bytes
        {"20", "", "", "abc", kCanteenName},
    };
    for (const Case& c : cases) {
        CanteenRecord r{c.sid, c.window, c.label, c.password};
        EXPECT_EQ(canteenRecordError(r), c.error) << c.sid << " / " << c.password;
    }
}

// The identifier is checked before the port: the first case has a bad port too but gets the
// identifier's warning. The port may be empty; otherwise it must be all digits with a value from 1
// to 65535, so "01234" counts as 1234. The label is empty throughout and never causes a warning.
TEST(ComputeValidation, RulesInOrder) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"", "0", kComputeSid},
        {"gpu-01", "", ""}, // empty port accepted
        {"gpu-01", "0", kComputePort},
        {"gpu-01", "65536", kComputePort},
        {"gpu-01", "12a", kComputePort},
        {"gpu-01", "-1", kComputePort},
        {"gpu-01", " 80", kComputePort},
        {"gpu-01", "99999999999999999999", kComputePort},
        {"gpu-01", "1", ""},
        {"gpu-01", "65535", ""},
        {"gpu-01", "01234", ""},
    };
    for (const auto& [sid, port, error] : cases) {
        ComputeRecord r{sid, "", "10.0.0.8", port};
        EXPECT_EQ(computeRecordError(r), error) << sid << " : " << port;
    }
}

// The whole text is compared, so the order of the fields matters as well as their values. Empty
// optional fields are still written, here the student's class code.
TEST(RecordBodies, FieldOrderAndEscaping) {
    StudentRecord s{"2024\"1", "张\"伟", "信息学院", "软件\\工程", "软工2401", "", "男"};
    EXPECT_EQ(studentRecordBody(s),
              R"({"sid":"2024\"1","name":"张\"伟","college":"信息学院","major":"软件\\工程",)"
              R"("className":"软工2401","classCode":"","sex":"男"})");
    // The password holds a real line break, which must leave as the two characters \n to keep the
    // JSON valid.
    CanteenRecord c{"21", "3", "二食堂 \"麻辣烫\"", "p\nw"};
    EXPECT_EQ(canteenRecordBody(c),
              R"({"sid":"21","window":"3","label":"二食堂 \"麻辣烫\"","password":"p\nw"})");
    ComputeRecord m{"gpu-01", "机房", "10.0.0.8", ""};
    // An empty port is sent empty; no default number is filled in at this point.
    EXPECT_EQ(computeRecordBody(m),
              R"({"sid":"gpu-01","label":"机房","host":"10.0.0.8","port":""})");
    m.port = "1234";
    EXPECT_EQ(computeRecordBody(m),
              R"({"sid":"gpu-01","label":"机房","host":"10.0.0.8","port":"1234"})");
}

TEST(RecordsOfRows, FieldsOfTheTag) {
    // The shown text has the banned mark but the record's name does not, because it is read from
    // the tag. Otherwise saving an edit would write the mark into the name.
    ListRow student{"2024001", L"张伟（已封禁）", L"", "stu\n张伟\n学院\n专业\n班\n001\n男\n1"};
    EXPECT_EQ(studentRecordOfRow(student),
              (StudentRecord{"2024001", "张伟", "学院", "专业", "班", "001", "男"}));
    // Missing pieces read as empty; the sid is the key, not a tag field.
    ListRow shortStudent{"s9", L"", L"", "stu\n李娜"};
    EXPECT_EQ(studentRecordOfRow(shortStudent), (StudentRecord{"s9", "李娜", "", "", "", "", ""}));

    // A canteen differs from the other two kinds: its sid is read from the tag and the row's key
    // is ignored.
    ListRow canteen{"key-unused", L"", L"", "cant\n21\n3\n麻辣烫\npw12\n0\n1\n1"};
    EXPECT_EQ(canteenRecordOfRow(canteen), (CanteenRecord{"21", "3", "麻辣烫", "pw12"}));

    // The doubled line break is an empty port. It still counts as a piece, so the name after it is
    // found at its usual place.
    ListRow compute{"gpu-01", L"", L"", "comp\ngpu-01\n5\n0\n1\n1\n10.0.0.8\n\n机房 4090"};
    EXPECT_EQ(computeRecordOfRow(compute), (ComputeRecord{"gpu-01", "机房 4090", "10.0.0.8", ""}));
    // With only the kind in the tag, the sid still comes from the key and the rest is empty.
    ListRow bare{"c", L"", L"", "comp"};
    EXPECT_EQ(computeRecordOfRow(bare), (ComputeRecord{"c", "", "", ""}));
}

TEST(RecordDialogs, Descriptions) {
    struct Case {
        RecordKind kind;
        const char* cls;
        const char* addTitle;
        const char* editTitle;
        int height;
        const char* caption;
        std::vector<const char*> labels;
        int ok, cancel, buttonsY;
    };
    // OK and Cancel take the two ids after the last field. Seven student rows use 101 to 107, so
    // the buttons are 108 and 109; four rows end at 104, which gives 105 and 106. A new row
    // therefore moves both button ids.
    const Case cases[] = {
        {RecordKind::Student,
         "ZelRosterDlg",
         "添加成员",
         "编辑成员",
         430,
         "名单管理",
         {"学号", "姓名", "学院", "专业", "班级", "班级代码", "性别"},
         108,
         109,
         266},
        {RecordKind::Canteen,
         "ZelCanteenDlg",
         "建档食堂窗口",
         "编辑食堂窗口",
         300,
         "食堂窗口",
         {"窗口编号", "窗口号", "窗口名称", "登录密码"},
         105,
         106,
         158},
        {RecordKind::Compute,
         "ZelComputeDlg",
         "新建算力机账号",
         "编辑算力机",
         300,
         "算力机",
         {"节点标识", "名称/备注", "主机地址", "端口"},
         105,
         106,
         158},
    };
    for (const Case& c : cases) {
        const RecordDialogSpec& s = recordDialogSpec(c.kind);
        EXPECT_EQ(s.windowClass, c.cls);
        EXPECT_EQ(s.addTitle, c.addTitle);
        EXPECT_EQ(s.editTitle, c.editTitle);
        EXPECT_EQ(s.width, 400);
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(s.warningCaption, c.caption);
        EXPECT_EQ(s.okId, c.ok);
        EXPECT_EQ(s.cancelId, c.cancel);
        EXPECT_EQ(s.buttonsY, c.buttonsY);
        // Row numbers index both lists in the loop below, so unequal sizes must end the test
        // first.
        ASSERT_EQ(s.rows.size(), c.labels.size()) << c.cls;
        for (std::size_t n = 0; n < s.rows.size(); ++n) {
            EXPECT_EQ(s.rows[n].label, c.labels[n]) << c.cls << " row " << n;
            // Ids follow the row number: labels count up from 500 and fields from 101. Row 2 has
            // label 502 and field 103.
            EXPECT_EQ(s.rows[n].labelId, 500 + static_cast<int>(n));
            EXPECT_EQ(s.rows[n].fieldId, 101 + static_cast<int>(n));
        }
    }
    using K = RecordFieldKind;
    EXPECT_EQ(recordDialogSpec(RecordKind::Student).rows[6].kind, K::SexList);
    EXPECT_EQ(recordDialogSpec(RecordKind::Student).rows[6].fieldId, 107);
    // Both dialogs have four rows, but only the canteen's last one is a password and hidden while
    // typing; the compute dialog's last row is the port.
    EXPECT_EQ(recordDialogSpec(RecordKind::Canteen).rows[3].kind, K::Masked);
    EXPECT_EQ(recordDialogSpec(RecordKind::Compute).rows[3].kind, K::Text);
    EXPECT_EQ(recordRowY(0), 16);
    // 16 + 6 × 34 = 220.
    EXPECT_EQ(recordRowY(6), 220); // the student dialog's sex row
}

TEST(RecordDialogs, Layout) {
    using K = RecordFieldKind;
    // Rows 34 apart from y 16: labels a little lower than their fields.
    EXPECT_EQ(recordLabelRect(0), (Rect{20, 20, 90, 24}));
    EXPECT_EQ(recordFieldRect(0, K::Text), (Rect{120, 16, 240, 28}));
    // Row 3 starts at 16 + 3 × 34 = 118, and its label sits 4 lower, at 122. A masked field has
    // the same size as a plain one.
    EXPECT_EQ(recordLabelRect(3), (Rect{20, 122, 90, 24}));
    EXPECT_EQ(recordFieldRect(3, K::Masked), (Rect{120, 118, 240, 28}));
    // The sex list carries its drop-down in its height.
    EXPECT_EQ(recordFieldRect(6, K::SexList), (Rect{120, 220, 240, 120}));
    const RecordDialogSpec& student = recordDialogSpec(RecordKind::Student);
    EXPECT_EQ(recordOkRect(student), (Rect{20, 266, 160, 36}));
    EXPECT_EQ(recordCancelRect(student), (Rect{200, 266, 160, 36}));
    const RecordDialogSpec& canteen = recordDialogSpec(RecordKind::Canteen);
    EXPECT_EQ(recordOkRect(canteen), (Rect{20, 158, 160, 36}));
    EXPECT_EQ(recordCancelRect(canteen), (Rect{200, 158, 160, 36}));
    // Every control lies inside the dialog's width, and the buttons below the last row.
    for (RecordKind kind : {RecordKind::Student, RecordKind::Canteen, RecordKind::Compute}) {
        const RecordDialogSpec& s = recordDialogSpec(kind);
        const int last = static_cast<int>(s.rows.size()) - 1;
        // Rows are measured by the height of a closed field: the student's last row ends at 220 +
        // 28 = 248, above the buttons at 266. The sex list's own rectangle reaches down to 340, so
        // using its height here would fail.
        EXPECT_GT(s.buttonsY, recordRowY(last) + kRecordFieldH);
        // Cancel is the right-hand button, so it decides the width: 200 + 160 = 360 of 400.
        EXPECT_LE(recordCancelRect(s).x + kRecordButtonW, s.width);
        EXPECT_LT(s.buttonsY + kRecordButtonH, s.height);
    }
}

TEST(RecordDialogs, EditModeKeepsTheIdentifier) {
    const StudentRecord initial{"2024001", "张伟", "c", "m", "k", "cc", "男"};
    const std::vector<std::string> typed{"9999", "李娜", "c2", "m2", "k2", "cc2", "女"};
    // In edit mode the identifier comes from the initial record and the typed "9999" is dropped,
    // so an edit can't turn into a change of another record. Every other field takes the typed
    // text.
    EXPECT_EQ(studentRecordFromDialog(initial, true, typed),
              (StudentRecord{"2024001", "李娜", "c2", "m2", "k2", "cc2", "女"}));
    // When adding, the typed identifier counts.
    EXPECT_EQ(studentRecordFromDialog({}, false, typed),
              (StudentRecord{"9999", "李娜", "c2", "m2", "k2", "cc2", "女"}));
    // The order must match the one in which the typed texts are read back, as both go by position
    // and not by name.
    EXPECT_EQ(recordTexts(initial),
              (std::vector<std::string>{"2024001", "张伟", "c", "m", "k", "cc", "男"}));

    const CanteenRecord canteen{"21", "3", "麻辣烫", "pw12"};
    // Emptied fields stay empty: the old name and password do not come back, so a user can clear
    // them.
    EXPECT_EQ(canteenRecordFromDialog(canteen, true, {"55", "4", "", ""}),
              (CanteenRecord{"21", "4", "", ""}));
    // A list that is too short reads as empty texts for the missing rows. The initial record fills
    // no gaps here, although it has values for them.
    EXPECT_EQ(canteenRecordFromDialog(canteen, false, {"55"}), (CanteenRecord{"55", "", "", ""}));
    EXPECT_EQ(recordTexts(canteen), (std::vector<std::string>{"21", "3", "麻辣烫", "pw12"}));

    const ComputeRecord compute{"gpu-01", "机房", "h", "80"};
    // The same rules hold for a machine: the typed identifier is ignored and the cleared port
    // stays empty instead of returning to 80.
    EXPECT_EQ(computeRecordFromDialog(compute, true, {"other", "新", "h2", ""}),
              (ComputeRecord{"gpu-01", "新", "h2", ""}));
    EXPECT_EQ(recordTexts(compute), (std::vector<std::string>{"gpu-01", "机房", "h", "80"}));
}

} // namespace
