// Keyboard and screen-reader rules: the selection of a list, the order of
// Tab, access keys, the Delete key's command and the names read aloud.
#include "ui/access_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

using namespace zel;

namespace {

TEST(ListSelection, KeysMoveWithinTheList) {
    struct Case {
        int from;
        ListKey key;
        int to;
    };
    // Ten rows, four in view.
    const Case cases[] = {
        {3, ListKey::Up, 2},        {0, ListKey::Up, 0},       {3, ListKey::Down, 4},
        {9, ListKey::Down, 9},      {7, ListKey::PageUp, 3},   {2, ListKey::PageUp, 0},
        {3, ListKey::PageDown, 7},  {8, ListKey::PageDown, 9}, {6, ListKey::Home, 0},
        {2, ListKey::End, 9},       {-1, ListKey::Down, 0},    {-1, ListKey::Up, 0},
        {-1, ListKey::PageDown, 0}, {-1, ListKey::End, 9},     {42, ListKey::Up, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listSelectionAfter(c.from, 10, c.key, 4), c.to)
            << c.from << " key " << static_cast<int>(c.key);
    // No rows, no selection; a page is at least one row.
    EXPECT_EQ(listSelectionAfter(-1, 0, ListKey::Down, 4), -1);
    EXPECT_EQ(listSelectionAfter(3, 0, ListKey::Home, 4), -1);
    EXPECT_EQ(listSelectionAfter(3, 10, ListKey::PageDown, 0), 4);
    EXPECT_EQ(listSelectionAfter(3, 10, ListKey::PageUp, -7), 2);
    EXPECT_EQ(listSelectionAfter(5, 10, ListKey::PageDown, INT_MAX), 9);
    EXPECT_EQ(listSelectionAfter(5, 10, ListKey::PageUp, INT_MAX), 0);
}

TEST(TabOrder, ReadingOrderGoesByLinesThenLeftToRight) {
    // The chat panel at 96 DPI, 768 × 628: block button, history, then the input row.
    const std::vector<Rect> chat = {
        {220, 578, 448, 44}, // 0 input
        {680, 578, 76, 44},  // 1 send
        {672, 6, 84, 28},    // 2 block
        {12, 578, 44, 44},   // 3 picture
        {0, 40, 768, 532},   // 4 the history
        {64, 578, 44, 44},   // 5 microphone
    };
    EXPECT_EQ(readingOrder(chat), (std::vector<std::size_t>{2, 4, 3, 5, 0, 1}));

    // A provider row: the check box sits two pixels lower than the priority
    // box yet on the same line.
    const std::vector<Rect> row = {{570, 314, 70, 26}, {16, 316, 22, 24}, {16, 348, 22, 24}};
    EXPECT_EQ(readingOrder(row), (std::vector<std::size_t>{1, 0, 2}));

    // The main window: the navigation runs down the left, so the content
    // beside it and the header's buttons come after it, left to right.
    const std::vector<Rect> frame = {
        {0, 0, 232, 680},    // 0 navigation
        {904, 9, 80, 32},    // 1 logout
        {804, 9, 84, 32},    // 2 refresh
        {232, 52, 768, 628}, // 3 content
    };
    EXPECT_EQ(readingOrder(frame), (std::vector<std::size_t>{0, 3, 2, 1}));

    EXPECT_TRUE(readingOrder({}).empty());
    // Equal places keep their given order.
    EXPECT_EQ(readingOrder({{5, 5, 10, 10}, {5, 5, 10, 10}}), (std::vector<std::size_t>{0, 1}));
}

TEST(TabOrder, StopsCycle) {
    EXPECT_EQ(nextStop(0, 3, false), 1);
    EXPECT_EQ(nextStop(2, 3, false), 0);
    EXPECT_EQ(nextStop(0, 3, true), 2);
    EXPECT_EQ(nextStop(-1, 3, false), 0);
    EXPECT_EQ(nextStop(-1, 3, true), 2);
    EXPECT_EQ(nextStop(7, 3, false), 0);
    EXPECT_EQ(nextStop(0, 1, true), 0);
    EXPECT_EQ(nextStop(-1, 0, false), -1);
}

TEST(AccessKeys, LettersOfTheLabelsAndHowTheyShow) {
    EXPECT_EQ(accessKeyOf(L"↻ 刷新"), L'R');
    EXPECT_EQ(accessKeyOf(L"刷新"), L'R');
    EXPECT_EQ(accessKeyOf(L"发送"), L'S');
    EXPECT_EQ(accessKeyOf(L"删除"), L'D');
    EXPECT_EQ(accessKeyOf(L"🖼"), 0);  // no text to carry a letter
    EXPECT_EQ(accessKeyOf(L"刷新 "), 0); // labels are matched exactly
    EXPECT_EQ(accessKeyOf(L""), 0);

    EXPECT_EQ(labelWithAccessKey(L"删除"), L"删除(&D)");
    EXPECT_EQ(labelWithAccessKey(L"🖼"), L"🖼");
    EXPECT_EQ(labelWithAccessKey(L"A&B"), L"A&&B"); // a literal '&' stays visible
    EXPECT_EQ(accessKeySuffix(L'R'), L"(&R)");
    EXPECT_EQ(accessKeySuffix(0), L"");

    EXPECT_EQ(accessLetterOf(L'r'), L'R');
    EXPECT_EQ(accessLetterOf(L'R'), L'R');
    EXPECT_EQ(accessLetterOf(L'5'), 0);
    EXPECT_EQ(accessLetterOf(L'刷'), 0);
}

// With Alt only the letter keys are access keys: a function or numpad key
// whose code reads as a letter ("s" for F4, "b" for Numpad2) is none.
TEST(AccessKeys, OnlyLetterKeysAreAccessKeys) {
    struct Case {
        unsigned key;
        wchar_t letter;
    } cases[] = {
        {'A', L'A'}, {'R', L'R'}, {'S', L'S'}, {'Z', L'Z'},  {0x70, 0},
        {0x72, 0},   {0x73, 0},   {0x75, 0},   {0x7B, 0},               // F1, F3, F4, F6, F12
        {0x60, 0},   {0x61, 0},   {0x62, 0},   {0x64, 0},    {0x69, 0}, // Numpad0, 1, 2, 4, 9
        {0x6B, 0},   {0x6D, 0},   {0x6E, 0},                            // Add, Subtract, Decimal
        {'0', 0},    {'9', 0},    {0x12, 0},   {0x0D, 0},    {0x20, 0}, // digits, Alt, Enter, Space
        {0x40, 0},   {0x5B, 0},   {0x141, 0},  {0x10052, 0},            // around the letters
    };
    for (const Case& c : cases)
        EXPECT_EQ(accessLetterOfKey(c.key), c.letter) << std::hex << c.key;
    // Every function and numpad key, F1 … F24 and Numpad0 … Divide.
    for (unsigned key = 0x60; key <= 0x87; ++key)
        EXPECT_EQ(accessLetterOfKey(key), 0) << std::hex << key;
}

// Each menu offers every letter once, so a letter always names one command.
TEST(AccessKeys, NoMenuOffersALetterTwice) {
    const std::vector<std::vector<std::wstring_view>> menus = {
        {L"编辑", L"静音", L"删除", L"上传课表图", L"截屏识课", L"清空全部"},
        {L"编辑", L"取消静音", L"删除", L"上传课表图", L"截屏识课", L"清空全部"},
        {L"编辑", L"删除", L"封禁", L"设为算力机账号"},
        {L"编辑", L"删除", L"解除封禁", L"设为算力机账号"},
        {L"编辑建档", L"删除建档", L"封禁"},
        {L"远程桌面", L"踢下线", L"封禁设备"},
        {L"远程桌面", L"踢下线", L"解除封禁"},
        {L"检查更新", L"远程桌面"},
        {L"新建学生", L"建档食堂窗口", L"新建算力机账号"},
        // The buttons of one view with the main window's header.
        {L"↻ 刷新", L"随机匹配", L"发送", L"拉黑"},
        {L"↻ 刷新", L"新建房间"},
    };
    for (const auto& menu : menus) {
        std::set<wchar_t> seen;
        for (std::wstring_view label : menu) {
            const wchar_t key = accessKeyOf(label);
            ASSERT_NE(key, 0) << "no key for an item";
            EXPECT_TRUE(seen.insert(key).second) << "letter offered twice";
        }
    }
}

TEST(DeleteKey, RunsTheDeleteCommandOfTheRowsMenu) {
    const std::vector<RowMenuItem> course = {{301, L"编辑", RowCommand::EditCourse},
                                             {303, L"删除", RowCommand::DeleteCourse},
                                             {0, L"", RowCommand::None},
                                             {305, L"清空全部", RowCommand::ClearTimetable}};
    EXPECT_EQ(deleteKeyCommand(RowCommand::ShowMenu, course), RowCommand::DeleteCourse);
    const std::vector<RowMenuItem> device = {{301, L"远程桌面", RowCommand::OpenDeviceDesktop},
                                             {302, L"踢下线", RowCommand::KickDevice}};
    EXPECT_EQ(deleteKeyCommand(RowCommand::ShowMenu, device), RowCommand::None);
    // A replay's right press deletes by itself.
    EXPECT_EQ(deleteKeyCommand(RowCommand::DeleteReplay, {}), RowCommand::DeleteReplay);
    // A contact's right press opens the chat: nothing to delete.
    EXPECT_EQ(deleteKeyCommand(RowCommand::OpenPrivateChat, course), RowCommand::None);
    EXPECT_EQ(deleteKeyCommand(RowCommand::None, {}), RowCommand::None);
}

TEST(AccessibleNames, VisibleTextsJoinedWithoutEmptyParts) {
    EXPECT_EQ(accessibleName({L"王芳", L"数据科学与大数据技术"}), L"王芳，数据科学与大数据技术");
    EXPECT_EQ(accessibleName({L"", L"只有第二行"}), L"只有第二行");
    EXPECT_EQ(accessibleName({L"张伟", L"", L"你好"}), L"张伟，你好");
    EXPECT_EQ(accessibleName({}), L"");
}

} // namespace
