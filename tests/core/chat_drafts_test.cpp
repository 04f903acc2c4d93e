#include "ui/chat/chat_drafts.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

TEST(ChatDrafts, EachConversationHasItsOwnKey) {
    struct Case {
        ChatTarget target;
        const char* key;
    };
    const Case cases[] = {
        {{"group", "", ""}, "group"},
        {{"group", "王芳", "r1"}, "group"}, // left-over fields do not split the group
        {{"p2p", "王芳", ""}, "p2p:王芳"},
        {{"p2p", "", ""}, "p2p:"},
        {{"room", "", "r1"}, "room:r1"},
        {{"room", "王芳", "r1"}, "room:r1"},
        {{"odd", "王芳", ""}, "p2p:王芳"}, // any other kind sends as a private chat
    };
    for (const Case& c : cases)
        EXPECT_EQ(chatConversationKey(c.target), c.key) << c.key;
    // A peer whose name looks like a room id is still another conversation.
    EXPECT_NE(chatConversationKey({"p2p", "r1", ""}), chatConversationKey({"room", "", "r1"}));
}

TEST(ChatDrafts, KeptPerConversationAndForgottenWhenEmptied) {
    ChatDrafts d;
    d.keep("p2p:王芳", {L"明天几点", 2, 2});
    d.keep("group", {L"大家好", 0, 3});
    EXPECT_EQ(d.draftOf("p2p:王芳"), (ChatDraft{L"明天几点", 2, 2}));
    EXPECT_EQ(d.draftOf("group"), (ChatDraft{L"大家好", 0, 3}));
    EXPECT_EQ(d.draftOf("p2p:李娜"), ChatDraft{});
    // Coming back and sending empties the box: the next switch forgets it.
    d.keep("group", {});
    EXPECT_EQ(d.draftOf("group"), ChatDraft{});
    EXPECT_EQ(d.size(), 1u);
    // A selection can never point past its text.
    d.keep("room:r1", {L"ab", 5, 9});
    EXPECT_EQ(d.draftOf("room:r1"), (ChatDraft{L"ab", 2, 2}));
}

TEST(ChatDrafts, AFailedSendsTextComesBackWithoutLosingWhatWasTypedSince) {
    struct Case {
        ChatDraft draft;
        const wchar_t* failed;
        ChatDraft expected;
    };
    const Case cases[] = {
        {{}, L"要发的话", {L"要发的话", 4, 4}},
        {{L"第二句", 3, 3}, L"第一句", {L"第一句\r\n第二句", 8, 8}},
        {{L"第二句", 0, 2}, L"第一句", {L"第一句\r\n第二句", 5, 7}},
        {{L"x", 1, 1}, L"", {L"x", 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(draftWithFailedText(c.draft, c.failed), c.expected) << c.failed;
}

TEST(ChatDrafts, TheNoticeNamesTheConversationOnlyWhenAnotherIsOpen) {
    EXPECT_EQ(failedSendNotice(L"发送失败：网络错误", true, L"王芳"), L"发送失败：网络错误");
    EXPECT_EQ(failedSendNotice(L"发送失败：网络错误", false, L"王芳"),
              L"发送失败：网络错误\r\n\r\n未发出的文字已放回「王芳」的草稿。");
    struct Case {
        ChatTarget target;
        const wchar_t* roomTitle;
        const wchar_t* title;
    };
    const Case cases[] = {
        {{"group", "", ""}, L"", L"全局群聊"},
        {{"p2p", "王芳", ""}, L"", L"王芳"},
        {{"room", "", "r7"}, L"算法学习小组", L"算法学习小组"},
        {{"room", "", "r7"}, L"", L"r7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chatConversationTitle(c.target, c.roomTitle), c.title) << c.title;
}

} // namespace
