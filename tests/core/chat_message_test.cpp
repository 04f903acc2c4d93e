/*
 * Checks the chat logic as plain data, with no window or server. Reply text is parsed into
 * ChatMessage values, and their display text, sender, time and header line are compared with
 * literals, while outgoing paths and JSON bodies are compared character by character, so a changed
 * key order or separator fails too. The later tests drive a ChatConversation through opening,
 * block status, history and sending. Order matters there: a reply carries the peer or target it
 * was asked for, and it may change the conversation only while that one is still open.
 */
#include "core/text.h"
#include "ui/chat/chat_message.h"
#include "ui/chat/chat_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

using namespace zel;

namespace {

// Formats the time in the zone of the machine that runs the test, so the expected value is right
// in any zone.
std::wstring localClock(std::time_t seconds) {
    std::tm tm{};
#ifdef _WIN32
    // The two platform calls take their arguments in opposite order: here the result comes first,
    // in localtime_r it comes last.
    localtime_s(&tm, &seconds);
#else
    localtime_r(&seconds, &tm);
#endif
    // "HH:MM" takes five characters and a terminator. The size given to swprintf counts wide
    // characters, not bytes.
    wchar_t buf[8];
    std::swprintf(buf, 8, L"%02d:%02d", tm.tm_hour, tm.tm_min);
    return buf;
}

TEST(ChatMessage, DisplayTextByType) {
    struct Case {
        const char* json;
        const wchar_t* text;
    };
    // Durations and sizes count only as quoted strings: "size":"1024" is shown, while a bare 2048
    // drops the size part and its separator. A zero size is dropped the same way. A missing or
    // unknown msgType falls back to the plain text.
    const Case cases[] = {
        {R"({"text":"你好","msgType":"text"})", L"你好"},
        {R"({"text":"no type"})", L"no type"},
        {R"({"msgType":"sticker","text":"x"})", L"x"},
        {R"({"msgType":"Image","text":"x"})", L"x"}, // types are case-sensitive
        {R"({"msgType":"image","image":"u1","text":"ignored"})", L"[图片]"},
        {R"({"msgType":"voice","duration":"0"})", L"语音"},
        {R"({"msgType":"voice","duration":"12"})", L"语音 12\u2033"},
        {R"({"msgType":"audio","duration":"3"})", L"语音 3\u2033"},
        {R"({"msgType":"voice","duration":12})", L"语音"}, // bare number reads as 0
        {R"({"msgType":"voice","duration":"-4"})", L"语音"},
        {R"({"msgType":"voice"})", L"语音"},
        {R"({"msgType":"video"})", L"[视频]"},
        {R"({"msgType":"video","name":"课堂.mp4"})", L"[视频] 课堂.mp4"},
        {R"({"msgType":"file","name":"report.pdf","size":"1572864"})",
         L"[文件] report.pdf · 1.50 MB"},
        {R"({"msgType":"file","name":"a.txt","size":"1023"})", L"[文件] a.txt · 1023 B"},
        {R"({"msgType":"file","name":"a.txt","size":"1024"})", L"[文件] a.txt · 1.0 KB"},
        {R"({"msgType":"file","name":"a.txt","size":"1048575"})", L"[文件] a.txt · 1024.0 KB"},
        {R"({"msgType":"file","name":"a.txt","size":"1048576"})", L"[文件] a.txt · 1.00 MB"},
        {R"({"msgType":"file","name":"a.txt","size":"0"})", L"[文件] a.txt"},
        {R"({"msgType":"file","name":"a.txt","size":2048})", L"[文件] a.txt"},
        {R"({"msgType":"file","size":"512"})", L"[文件] · 512 B"},
        {R"({"msgType":"file"})", L"[文件]"},
        {R"({})", L""},
    };
    // EXPECT keeps the loop running after a mismatch, and the streamed JSON names the failing row.
    for (const Case& c : cases)
        EXPECT_EQ(parseChatMessage(c.json, "me").displayText, c.text) << c.json;
}

TEST(ChatMessage, SizeText) {
    // The unit is picked from the byte count before rounding: 1048575 is below 1048576, so it
    // stays in KB, and 1048575 / 1024 = 1023.999 prints as 1024.0. MB is the largest unit here:
    // 10737418240 / 1048576 = 10240. KB gets one decimal, MB two.
    const std::pair<long long, const wchar_t*> cases[] = {
        {1, L"1 B"},           {512, L"512 B"},       {1023, L"1023 B"},
        {1024, L"1.0 KB"},     {1536, L"1.5 KB"},     {1048575, L"1024.0 KB"},
        {1048576, L"1.00 MB"}, {1572864, L"1.50 MB"}, {10737418240LL, L"10240.00 MB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(chatSizeText(bytes), text) << bytes;
}

TEST(ChatMessage, SenderAndHeaderLine) {
    struct Case {
        const char* json;
        const wchar_t* name;
        const wchar_t* detail;
        bool ai;
        const wchar_t* header;
    };
    // The detail is the major, and the class only when the major is empty: row one shows 数学
    // although 1班 is present, row two shows 1班. The header joins name, robot tag and detail in
    // that order. The separator belongs to the part after it, so an empty name still gives " · x".
    // A "from" that is a string is no sender object, and fromName is used.
    const Case cases[] = {
        {R"({"from":{"name":"李四","major":"数学","className":"1班"},"text":"x"})", L"李四",
         L"数学", false, L"李四 · 数学"},
        {R"({"from":{"name":"李四","major":"","className":"1班"},"ai":true})", L"李四", L"1班",
         true, L"李四 · 机器人 · 1班"},
        {R"({"from":{"name":"AI 助手"},"ai":true})", L"AI 助手", L"", true, L"AI 助手 · 机器人"},
        {R"({"fromName":"王五","text":"x"})", L"王五", L"", false, L"王五"},
        // With a sender object its name is used even when empty.
        {R"({"from":{"major":"x"},"fromName":"王五"})", L"", L"x", false, L" · x"},
        {R"({"from":"王五","fromName":"赵六"})", L"赵六", L"", false, L"赵六"},
        {R"({"ai":false})", L"", L"", false, L""},
    };
    for (const Case& c : cases) {
        ChatMessage m = parseChatMessage(c.json, "me");
        EXPECT_EQ(m.senderName, c.name) << c.json;
        EXPECT_EQ(m.senderDetail, c.detail) << c.json;
        EXPECT_EQ(m.ai, c.ai) << c.json;
        // No sender in the table is called "me". This also holds for the rows with an empty name,
        // which must not pass as the user's own.
        EXPECT_FALSE(m.mine) << c.json;
        EXPECT_EQ(chatHeaderLine(m), c.header) << c.json;
    }
}

// The match trims nothing and folds no case: a trailing space or a capital letter makes it someone
// else's message.
TEST(ChatMessage, MineIsAnExactNameMatch) {
    EXPECT_TRUE(parseChatMessage(R"({"from":{"name":"张三"}})", "张三").mine);
    EXPECT_TRUE(parseChatMessage(R"({"fromName":"张三"})", "张三").mine);
    EXPECT_FALSE(parseChatMessage(R"({"from":{"name":"张三 "}})", "张三").mine);
    EXPECT_FALSE(parseChatMessage(R"({"from":{"name":"Zhang"}})", "zhang").mine);
    // The caller has to pass its real name: with an empty one, messages without a sender count as
    // its own.
    EXPECT_TRUE(parseChatMessage(R"({"text":"x"})", "").mine); // two empty names
    // The major and the robot flag would both add to a header, so an empty result shows that
    // ownership is decided first.
    ChatMessage own = parseChatMessage(R"({"from":{"name":"me","major":"数学"},"ai":true})", "me");
    EXPECT_EQ(chatHeaderLine(own), L""); // own messages have no header line
}

// "name" occurs twice in this JSON, and the sender's comes first. A search for the first "name"
// would show 李四 as the file name.
TEST(ChatMessage, AttachmentNameIsNeverTheSenders) {
    // The sender object may come before the message's own "name".
    const char* json = R"({"id":"m1","from":{"sid":"2","name":"李四","major":"数学"},)"
                       R"("msgType":"file","name":"report.pdf","size":"1024","ts":"0"})";
    ChatMessage m = parseChatMessage(json, "me");
    EXPECT_EQ(m.displayText, L"[文件] report.pdf · 1.0 KB");
    EXPECT_EQ(m.senderName, L"李四");
    EXPECT_EQ(m.senderDetail, L"数学");
    // Only the attachment's own fields leave the sender out: the robot flag,
    // the type, the text and the time are read from the whole message, so a
    // server that marks the robot inside the sender still gets its tag.
    ChatMessage v = parseChatMessage(R"({"from":{"name":"x","ai":true},"msgType":"video"})", "me");
    // The video has no name of its own, so the label stands alone; borrowing the sender's would
    // give "[视频] x".
    EXPECT_EQ(v.displayText, L"[视频]");
    EXPECT_TRUE(v.ai);
    EXPECT_EQ(chatHeaderLine(v), L"x · 机器人");
    ChatMessage t =
        parseChatMessage(R"({"from":{"name":"AI 助手","ai":true},"text":"你好"})", "me");
    EXPECT_TRUE(t.ai);
    EXPECT_EQ(t.displayText, L"你好");
}

TEST(ChatMessage, TimeOfDayInLocalTime) {
    // The server sends milliseconds, and the whole division drops the rest: 1700000123456 / 1000 =
    // 1700000123.
    const long long ms = 1700000123456LL;
    ChatMessage m = parseChatMessage(R"({"text":"x","ts":"1700000123456"})", "me");
    EXPECT_EQ(m.timeText, localClock(static_cast<std::time_t>(ms / 1000)));
    // Length and colon are checked apart from localClock and hold in any time zone, so they still
    // catch a format mistake made in both places.
    EXPECT_EQ(m.timeText.size(), 5u);
    EXPECT_EQ(m.timeText[2], L':');
    // A bare number, zero, a negative value, a non-number and a missing field all leave the time
    // empty instead of showing a clock time near 1970.
    for (const char* json :
         {R"({"ts":1700000123456})", R"({"ts":"0"})", R"({"ts":"-5"})", R"({"ts":"abc"})", R"({})"})
        EXPECT_EQ(parseChatMessage(json, "me").timeText, L"") << json;
}

TEST(ChatMessage, HistoryKeepsTheServersOrder) {
    // The second text holds a comma and brackets inside its quotes, so splitting the list must
    // respect strings. The third entry has no sender at all.
    const char* reply = R"({"ok":true,"list":[{"text":"a","from":{"name":"me"}},)"
                        R"({"text":"b, [c]","fromName":"li"},{"msgType":"image"}]})";
    std::vector<ChatMessage> h = parseChatHistory(reply, "me");
    // ASSERT stops the test here, since the indexing below would run past a shorter vector.
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[0].displayText, L"a");
    EXPECT_TRUE(h[0].mine);
    EXPECT_EQ(h[1].displayText, L"b, [c]");
    EXPECT_EQ(h[1].senderName, L"li");
    EXPECT_EQ(h[2].displayText, L"[图片]");
    // An error reply and an empty list give the same empty vector, so a caller can't tell a failed
    // load from an empty history by this result.
    for (const char* bad : {"", "{}", R"({"list":[]})", R"({"list":"x"})", R"({"error":"x"})"})
        EXPECT_TRUE(parseChatHistory(bad, "me").empty()) << bad;
}

TEST(ChatRequests, SendBodiesByKind) {
    struct Case {
        ChatTarget target;
        const char* text;
        const char* path;
        const char* body;
    };
    // A target is kind, peer, room id. Rooms have their own path and send no "kind"; an empty kind
    // is sent as p2p. In the raw strings \n is a backslash and an n, the JSON escape, while the
    // input "a\r\nb" holds real control characters: the carriage return is dropped and the line
    // feed escaped. Blank text is passed on unchanged.
    const Case cases[] = {
        {{"group", "", ""}, "hi", "/send", R"({"text":"hi","msgType":"text","kind":"group"})"},
        {{"p2p", "李四", ""},
         "hi",
         "/send",
         R"({"text":"hi","msgType":"text","kind":"p2p","to":"李四"})"},
        {{"p2p", "", ""}, "hi", "/send", R"({"text":"hi","msgType":"text","kind":"p2p","to":""})"},
        {{"", "x", ""}, "hi", "/send", R"({"text":"hi","msgType":"text","kind":"p2p","to":"x"})"},
        {{"room", "", "r1"}, "hi", "/room/send", R"({"text":"hi","msgType":"text","roomId":"r1"})"},
        // Values are escaped, the room id too.
        {{"room", "", "r\"1"},
         "a",
         "/room/send",
         R"({"text":"a","msgType":"text","roomId":"r\"1"})"},
        {{"p2p", "a\"b\\c", ""},
         "x",
         "/send",
         R"({"text":"x","msgType":"text","kind":"p2p","to":"a\"b\\c"})"},
        {{"group", "", ""},
         "a\r\nb\"c",
         "/send",
         R"({"text":"a\nb\"c","msgType":"text","kind":"group"})"},
        {{"group", "", ""}, "  ", "/send", R"({"text":"  ","msgType":"text","kind":"group"})"},
    };
    for (const Case& c : cases) {
        ChatRequest r = chatSendRequest(c.target, c.text);
        EXPECT_EQ(r.path, c.path) << c.text;
        EXPECT_EQ(r.body, c.body) << c.text;
    }
}

TEST(ChatRequests, HistoryAndBlockPaths) {
    EXPECT_EQ(chatHistoryPath({"group", "", ""}), "/history?kind=group");
    // A leftover peer or room id must not leak into the group's path.
    EXPECT_EQ(chatHistoryPath({"group", "li", "r1"}), "/history?kind=group");
    // Values are percent-encoded byte by byte as UTF-8: 李 gives three codes, the space gives %20
    // rather than a plus, and & gives %26 so that it can't start another parameter.
    EXPECT_EQ(chatHistoryPath({"p2p", "李 x&y", ""}), "/history?kind=p2p&peer=%E6%9D%8E%20x%26y");
    EXPECT_EQ(chatHistoryPath({"room", "", "r1"}), "/history?kind=room&roomId=r1");
    EXPECT_EQ(chatHistoryPath({"room", "", "r/1&"}), "/history?kind=room&roomId=r%2F1%26");

    EXPECT_EQ(blockStatusPath("李四"), "/block/status?peer=%E6%9D%8E%E5%9B%9B");
    // The flag is the present state, not the wanted one: false (not blocked) leads to /block, true
    // to /unblock.
    ChatRequest block = blockToggleRequest(false, "li\"");
    EXPECT_EQ(block.path, "/block");
    EXPECT_EQ(block.body, R"({"peer":"li\""})");
    ChatRequest unblock = blockToggleRequest(true, "li");
    EXPECT_EQ(unblock.path, "/unblock");
    EXPECT_EQ(unblock.body, R"({"peer":"li"})");
    // This body names the other person as "from", where the block requests use "peer"; the keys
    // are not interchangeable.
    ChatRequest read = readRequest("李四");
    EXPECT_EQ(read.path, "/read");
    EXPECT_EQ(read.body, R"({"from":"李四"})");
}

TEST(ChatRequests, BlockStatusReply) {
    // The second row swaps the keys, so values must be found by name and not by position. Only a
    // bare true counts; the quoted "true" and an empty reply read as not blocked.
    const std::tuple<const char*, bool, bool> cases[] = {
        {R"({"ok":true,"blockedByMe":true,"blockedByPeer":false})", true, false},
        {R"({"blockedByPeer":true,"blockedByMe":false})", false, true},
        {R"({"blockedByMe":"true"})", false, false},
        {"", false, false},
    };
    for (const auto& [reply, byMe, byPeer] : cases) {
        BlockStatus s = parseBlockStatus(reply);
        EXPECT_EQ(s.blockedByMe, byMe) << reply;
        EXPECT_EQ(s.blockedByPeer, byPeer) << reply;
    }
}

TEST(ChatInput, CutAtTheLimitWithoutSplittingAPair) {
    const std::wstring face = toWide("\xF0\x9F\x98\x80"); // one character outside the BMP
    struct Case {
        std::wstring box;
        std::string sent;
    };
    // A character outside the BMP counts as two units against the limit of 1023. After 1021
    // letters it just fits (1021 + 2 = 1023); after 1022 it would reach 1024, so it is left out
    // whole and 1022 letters remain. The line break passes through unchanged here; it is
    // normalised only when the request body is built.
    const Case cases[] = {
        {L"", ""},
        {L"abc", "abc"},
        {std::wstring(1023, L'a'), std::string(1023, 'a')},
        {std::wstring(1500, L'a'), std::string(1023, 'a')},
        {std::wstring(1021, L'a') + face, std::string(1021, 'a') + "\xF0\x9F\x98\x80"},
        {std::wstring(1022, L'a') + face, std::string(1022, 'a')},
        {std::wstring(1022, L'a') + face + L"b", std::string(1022, 'a')},
        {L"中文", "中文"},
        {L"a\r\nb", "a\r\nb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chatInputText(c.box), c.sent) << c.box.size();
}

TEST(ChatConversationRules, OpeningResetsTheConversation) {
    ChatConversation c;
    EXPECT_EQ(c.kind, "group");
    // A new conversation is already an empty group, so it is filled by hand first; otherwise the
    // reset would have nothing to clear.
    c.messages.push_back(parseChatMessage(R"({"text":"x"})", "me"));
    c.blockedByMe = c.blockedByPeer = true;

    openPrivateIn(c, "李四");
    EXPECT_EQ(c.kind, "p2p");
    EXPECT_EQ(c.peer, "李四");
    EXPECT_EQ(c.roomId, "");
    EXPECT_FALSE(c.blockedByMe);
    EXPECT_FALSE(c.blockedByPeer);
    EXPECT_TRUE(c.messages.empty());

    c.blockedByMe = true;
    // Coming from a private chat, the old peer has to go as well, or it would stay in the target
    // built from this conversation.
    openRoomIn(c, "r1");
    EXPECT_EQ(c.kind, "room");
    EXPECT_EQ(c.peer, "");
    EXPECT_EQ(c.roomId, "r1");
    EXPECT_FALSE(c.blockedByMe);

    openGroupIn(c);
    EXPECT_EQ(c.kind, "group");
    EXPECT_EQ(c.roomId, "");
    ChatTarget t = chatTarget(c);
    EXPECT_EQ(t.kind, "group");
}

TEST(ChatConversationRules, BlockButton) {
    struct Case {
        const char* kind;
        const char* peer;
        bool blocked;
        bool visible;
        const wchar_t* label;
        bool enabled;
    };
    // Visibility depends on the kind alone, and enabling also needs a peer. Label and alert follow
    // blockedByMe, so the button offers the opposite of the present state.
    const Case cases[] = {
        {"group", "", false, false, L"拉黑", false}, {"room", "", false, false, L"拉黑", false},
        {"p2p", "li", false, true, L"拉黑", true},   {"p2p", "li", true, true, L"解除拉黑", true},
        {"p2p", "", false, true, L"拉黑", false}, // visible, but does nothing
    };
    for (const Case& c : cases) {
        ChatConversation conv;
        // The fields are set directly because the open functions would clear the blocked flag.
        conv.kind = c.kind;
        conv.peer = c.peer;
        conv.blockedByMe = c.blocked;
        BlockButtonView v = blockButtonView(conv);
        EXPECT_EQ(v.visible, c.visible) << c.kind << c.peer;
        EXPECT_EQ(v.label, c.label) << c.kind << c.peer;
        EXPECT_EQ(v.alert, c.blocked) << c.kind << c.peer;
        EXPECT_EQ(blockActionsEnabled(conv), c.enabled) << c.kind << c.peer;
    }
}

TEST(ChatConversationRules, StatusForAnotherPeerIsDropped) {
    ChatConversation c;
    openPrivateIn(c, "li");
    // False means the status was dropped and the conversation left as it was. The status lists
    // blockedByMe first, then blockedByPeer.
    EXPECT_FALSE(applyBlockStatus(c, "wang", {true, true}));
    EXPECT_FALSE(c.blockedByMe);
    EXPECT_TRUE(applyBlockStatus(c, "li", {true, false}));
    EXPECT_TRUE(c.blockedByMe);
    EXPECT_FALSE(c.blockedByPeer);

    ChatConversation g; // group: the empty peer matches a status asked for no one
    EXPECT_TRUE(applyBlockStatus(g, "", {false, true}));
    EXPECT_FALSE(applyBlockStatus(g, "li", {true, true}));
}

TEST(ChatConversationRules, ToggleResults) {
    ChatConversation c;
    openPrivateIn(c, "li");
    // The last argument is the error text. When it is not empty, the wanted state is ignored and
    // only the notice is filled.
    BlockToggleOutcome failed = applyBlockToggle(c, "li", true, "对方不存在");
    EXPECT_EQ(failed.notice, L"操作失败：对方不存在");
    EXPECT_FALSE(failed.applied);
    EXPECT_FALSE(failed.refreshStatus);
    EXPECT_FALSE(c.blockedByMe);

    // Success is silent. The flag changes at once, so the button label is right before any
    // refreshed status arrives.
    BlockToggleOutcome ok = applyBlockToggle(c, "li", true, "");
    EXPECT_EQ(ok.notice, L"");
    EXPECT_TRUE(ok.applied);
    EXPECT_TRUE(ok.refreshStatus);
    EXPECT_TRUE(c.blockedByMe);
    EXPECT_EQ(blockButtonView(c).label, L"解除拉黑");

    // The user moved on to another chat before the reply came.
    openPrivateIn(c, "wang");
    BlockToggleOutcome late = applyBlockToggle(c, "li", true, "");
    EXPECT_FALSE(late.applied);
    EXPECT_FALSE(late.refreshStatus);
    EXPECT_FALSE(c.blockedByMe);
    // A failure is still reported after the user has moved to another chat, although a late
    // success changes nothing.
    EXPECT_EQ(applyBlockToggle(c, "li", true, "x").notice, L"操作失败：x");
}

TEST(ChatConversationRules, HistoryOnlyForTheConversationItWasLoadedFor) {
    ChatConversation c;
    openPrivateIn(c, "li");
    // The target is taken before switching, as a caller does when it starts loading.
    ChatTarget asked = chatTarget(c);
    std::vector<ChatMessage> loaded = {parseChatMessage(R"({"text":"old"})", "me")};

    openGroupIn(c);
    EXPECT_FALSE(applyHistory(c, asked, loaded));
    EXPECT_TRUE(c.messages.empty());

    // Reopening the same peer makes the earlier target match again: the check compares targets,
    // not individual requests.
    openPrivateIn(c, "li");
    EXPECT_TRUE(applyHistory(c, asked, loaded));
    ASSERT_EQ(c.messages.size(), 1u);
    EXPECT_EQ(c.messages[0].displayText, L"old");

    openRoomIn(c, "r2");
    // Both are rooms, so the kind alone is not enough; the ids must match too.
    EXPECT_FALSE(applyHistory(c, {"room", "", "r1"}, loaded));
    EXPECT_TRUE(applyHistory(c, {"room", "", "r2"}, loaded));
}

TEST(ChatConversationRules, SendTakesTheOpenConversation) {
    ChatConversation c;
    // Empty input yields no request at all, so callers must test the optional before using it.
    EXPECT_FALSE(sendTextRequest(c, L"").has_value());
    auto group = sendTextRequest(c, L"hi");
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->body, R"({"text":"hi","msgType":"text","kind":"group"})");

    openRoomIn(c, "r9");
    auto room = sendTextRequest(c, L"a\r\nb\"c");
    ASSERT_TRUE(room.has_value());
    EXPECT_EQ(room->path, "/room/send");
    EXPECT_EQ(room->body, R"({"text":"a\nb\"c","msgType":"text","roomId":"r9"})");
    EXPECT_EQ(room->body.find("kind"), std::string::npos);

    openPrivateIn(c, "li");
    // The limit of 1023 applies on this path too: 2000 characters go in and 1023 are sent, without
    // an error.
    auto p2p = sendTextRequest(c, std::wstring(2000, L'x'));
    ASSERT_TRUE(p2p.has_value());
    EXPECT_EQ(p2p->body, R"({"text":")" + std::string(1023, 'x') +
                             R"(","msgType":"text","kind":"p2p","to":"li"})");
}

} // namespace
