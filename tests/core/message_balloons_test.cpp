/*
 * Checks two independent parts of the chat window: what the Enter key does, and when and how an
 * incoming event becomes a balloon. For the keys, imeComposing settles whether text is being
 * composed and its answer is an input of enterKeyAction. For balloons, view() describes the
 * window's state, and messageBalloon combines it with an event name and JSON data into an optional
 * balloon. That balloon is later held against further events by balloonConversationGone, while
 * BalloonPace separately limits how often one conversation may show one. The sample events and the
 * user name set in view() belong together, so changing a name in one place alters results
 * elsewhere.
 */
#include "ui/chat/chat_keys.h"
#include "ui/frame/message_balloons.h"

#include <gtest/gtest.h>

#include <optional>

namespace zel {
namespace {

// Composing outranks the modifiers: Shift+Enter is a line break, but Shift+Enter while composing
// is still left to the input method.
TEST(ChatKeys, WhichEnterSends) {
    struct Case {
        bool ctrl, shift, composing;
        EnterKey expected;
    } cases[] = {
        {false, false, false, EnterKey::Send},        {true, false, false, EnterKey::LineBreak},
        {false, true, false, EnterKey::LineBreak},    {true, true, false, EnterKey::LineBreak},
        {false, false, true, EnterKey::LeaveToInput}, {false, true, true, EnterKey::LeaveToInput},
    };
    for (const Case& c : cases)
        EXPECT_EQ(enterKeyAction(c.ctrl, c.shift, c.composing), c.expected)
            << c.ctrl << c.shift << c.composing;
}

// Enter belongs to an input method only while it really composes: a start
// message whose end never came must not keep Enter from sending.
TEST(ChatKeys, ComposingIsReadFromTheCompositionString) {
    // A known composition length decides alone, whatever startSeen says: (true, 0) is false and
    // (false, 4) is true. Only without a length does startSeen count.
    struct Case {
        bool startSeen;
        std::optional<long> length;
        bool composing;
    } cases[] = {
        {true, 6, true},              // composing, as the messages said
        {true, 0, false},             // the end message was lost: nothing is composed
        {false, 4, true},             // composing without a start message seen
        {false, 0, false},            //
        {true, std::nullopt, true},   // no input context: the messages decide
        {false, std::nullopt, false}, //
    };
    for (const Case& c : cases)
        EXPECT_EQ(imeComposing(c.startSeen, c.length), c.composing)
            << c.startSeen << " " << c.length.value_or(-1);
    // A lost end message: Enter sends again.
    EXPECT_EQ(enterKeyAction(false, false, imeComposing(true, 0)), EnterKey::Send);
}

// chatVisible follows from the arguments, so view(true) means a window in front with no
// conversation open. The user is 张伟, which is what makes the "own echo" row an own message.
BalloonView view(bool foreground, std::string_view peer = "", std::string_view room = "") {
    BalloonView v;
    v.trayIcon = true;
    v.foreground = foreground;
    v.chatVisible = !peer.empty() || !room.empty();
    v.chatPeer = peer;
    v.chatRoomId = room;
    v.me = "张伟";
    return v;
}

const char* kPrivate =
    R"({"kind":"p2p","from":{"name":"李娜"},"to":"张伟","text":"晚上一起去图书馆吗"})";
const char* kRoom =
    R"({"roomId":"r7","roomName":"数据结构小组","from":{"name":"王芳"},"text":"作业截止提前了"})";

// A balloon is held back for an open conversation only if the window is also in front: 李娜's
// message is silent with view(true, "李娜") but shown with view(false, "李娜"). Rooms are matched by
// id, r7 against r1.
TEST(MessageBalloons, WhenABalloonIsDue) {
    struct Case {
        const char* name;
        const char* event;
        const char* data;
        BalloonView view;
        bool shown;
    } cases[] = {
        {"private, other conversation open", "message", kPrivate, view(true, "王芳"), true},
        {"private, lists on show", "message", kPrivate, view(true), true},
        {"private, its conversation open in front", "message", kPrivate, view(true, "李娜"), false},
        {"private, its conversation open, window behind", "message", kPrivate, view(false, "李娜"),
         true},
        {"room, another room open", "room", kRoom, view(true, "", "r1"), true},
        {"room, open in front", "room", kRoom, view(true, "", "r7"), false},
        {"room, open, window behind", "room", kRoom, view(false, "", "r7"), true},
        {"group never", "message", R"({"kind":"group","from":{"name":"李娜"},"text":"x"})",
         view(false), false},
        {"own echo", "message", R"({"kind":"p2p","from":{"name":"张伟"},"to":"李娜","text":"x"})",
         view(false), false},
        {"room without id", "room", R"({"from":{"name":"王芳"},"text":"x"})", view(false), false},
        {"other events", "online", R"({"name":"李娜"})", view(false), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messageBalloon(c.event, c.data, c.view).has_value(), c.shown) << c.name;

    // The tray icon is a precondition of its own: the same message with view(false) unchanged does
    // give a balloon.
    BalloonView noTray = view(false);
    noTray.trayIcon = false;
    EXPECT_FALSE(messageBalloon("message", kPrivate, noTray).has_value());
}

TEST(MessageBalloons, WhatABalloonSays) {
    // conversation is the narrow key used for matching, title and text are the wide strings for
    // display. For a room the key is the id r7 and the name is carried separately.
    auto b = messageBalloon("message", kPrivate, view(false));
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->room);
    EXPECT_EQ(b->conversation, "李娜");
    EXPECT_EQ(b->title, L"李娜");
    EXPECT_EQ(b->text, L"晚上一起去图书馆吗");

    auto r = messageBalloon("room", kRoom, view(false));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->room);
    EXPECT_EQ(r->conversation, "r7");
    EXPECT_EQ(r->roomName, L"数据结构小组");
    EXPECT_EQ(r->text, L"作业截止提前了");

    // A file or a picture shows its display text.
    auto f = messageBalloon(
        "message",
        R"({"kind":"p2p","from":{"name":"李娜"},"msgType":"file","name":"a.pdf","size":"2048"})",
        view(false));
    // The size arrives as the string "2048" and is shown as 2048 / 1024 = 2.0 KB.
    ASSERT_TRUE(f);
    EXPECT_EQ(f->text, L"[文件] a.pdf · 2.0 KB");
    auto p = messageBalloon("message", R"({"kind":"p2p","from":{"name":"李娜"},"msgType":"image"})",
                            view(false));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->text, L"[图片]");
}

// A balloon whose room the user was removed from opens nothing any more.
TEST(MessageBalloons, AConversationGoneWithAKick) {
    auto room = messageBalloon("room", kRoom, view(false));
    auto peer = messageBalloon("message", kPrivate, view(false));
    ASSERT_TRUE(room && peer);
    // A room id in the event decides by itself: r8 leaves the balloon of r7 valid although both
    // names are equal. The name is compared only when no id is given, and an event with neither
    // matches nothing.
    const struct {
        const char* name;
        const char* event;
        const char* data;
        bool roomGone;
    } cases[] = {
        {"kicked from it", "room-kicked", R"({"roomId":"r7","roomName":"数据结构小组"})", true},
        {"kicked from another room", "room-kicked", R"({"roomId":"r8","roomName":"数据结构小组"})",
         false},
        {"named only", "room-kicked", R"({"roomName":"数据结构小组"})", true},
        {"named only, another room", "room-kicked", R"({"roomName":"算法小组"})", false},
        {"nothing named", "room-kicked", "{}", false},
        {"a message of the room", "room", kRoom, false},
        {"another event", "room-members", R"({"roomId":"r7"})", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(balloonConversationGone(*room, c.event, c.data), c.roomGone) << c.name;
        // A private conversation is not ended by any of these events, including the ones that end
        // the room.
        EXPECT_FALSE(balloonConversationGone(*peer, c.event, c.data)) << c.name;
    }
}

TEST(MessageBalloons, TheFirstSixtyCharacters) {
    std::wstring longText;
    // A hundred different consecutive characters, so a cut at the wrong place cannot pass by
    // coincidence.
    for (int i = 0; i < 100; ++i)
        longText += static_cast<wchar_t>(L'一' + i);
    EXPECT_EQ(firstCharacters(longText, 60), longText.substr(0, 60));
    EXPECT_EQ(firstCharacters(L"short", 60), L"short");
    // A character outside the basic plane counts once and is never split.
    std::wstring faces;
    for (int i = 0; i < 70; ++i)
        faces += L"\U0001F600";
    const std::wstring cut = firstCharacters(faces, 60);
    // Where wchar_t has 16 bits each face takes two units: 140 * 60 / 70 = 120 units for 60 faces.
    // With 32 bits it is 70 * 60 / 70 = 60. Multiplying first keeps the division exact.
    EXPECT_EQ(cut, faces.substr(0, faces.size() * 60 / 70));
}

TEST(MessageBalloons, OnePerConversationEveryTenSeconds) {
    // The calls share one state, so their order matters. The refused call at 10999 must not
    // restart the ten seconds, or the one at 11000 would fail too; that accepted call does restart
    // them, so 11001 is refused.
    BalloonPace pace;
    EXPECT_TRUE(pace.due("李娜", 1000));
    EXPECT_FALSE(pace.due("李娜", 1000 + 9999));
    EXPECT_TRUE(pace.due("王芳", 2000)); // another conversation has its own pace
    EXPECT_TRUE(pace.due("李娜", 1000 + 10000));
    EXPECT_FALSE(pace.due("李娜", 1000 + 10001));
}

} // namespace
} // namespace zel
