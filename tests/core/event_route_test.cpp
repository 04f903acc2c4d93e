/*
 * Checks how a server event's name and JSON data, together with the state of the window, turn into
 * one decision for the user interface. The main table sends each row through routeEvent with a
 * view built by viewOf, and valueOf reduces the decision to the single string that matters for its
 * action. The later tests look at what that table leaves out: the reminder, ban and kick texts,
 * the remote desktop fields, and the helpers that find a message's sender, read the minutes and
 * split the raw event text.
 */
#include "ui/main/event_route.h"

#include "ui/chat/chat_message.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

// The window states the dispatch is tried in; the user is "me".
enum class View { GroupOpen, PrivateLi, RoomR1, ChatHidden, RdpShown };

// Sets only what differs from a default EventView, so the cases also rely on those defaults:
// ChatHidden and RdpShown count as "chat not visible" because chatVisible is left alone. A new
// View needs its own case here, or it yields a view with nothing but the user's name.
EventView viewOf(View v) {
    EventView e;
    e.me = "me";
    switch (v) {
    case View::GroupOpen:
        e.chatVisible = true;
        e.currentId = "group";
        break;
    case View::PrivateLi:
        e.chatVisible = true;
        e.currentId = "p2p";
        e.chatPeer = "li";
        break;
    case View::RoomR1:
        e.chatVisible = true;
        e.currentId = "room";
        e.chatRoomId = "r1";
        break;
    case View::ChatHidden:
        e.currentId = "contacts";
        break;
    case View::RdpShown:
        e.currentId = "rdp";
        e.rdpPanel = true;
        break;
    }
    return e;
}

// A row may leave out value, and the empty default is still compared. Such a row therefore also
// demands that an appended message carries no read mark.
struct Case {
    const char* name;
    const char* data;
    View view;
    EventAction action;
    const char* value = ""; // section, peer (RepaintPeer, Matched) or markReadPeer (AppendChat)
};

// Folds the decision into one string so that the table needs one column for three different
// fields. Actions under default give an empty string, so their texts and remote desktop fields go
// unchecked by the table and need tests of their own.
std::string valueOf(const EventDecision& d) {
    switch (d.action) {
    case EventAction::LoadSection:
        return d.section;
    case EventAction::RepaintPeer:
    case EventAction::Matched:
        return d.peer;
    case EventAction::AppendChat:
        return d.markReadPeer;
    default:
        return "";
    }
}

constexpr const char* kFromLi = R"({"kind":"p2p","from":{"sid":"2","name":"li"},"to":"me"})";
constexpr const char* kFromWang = R"({"kind":"p2p","from":{"name":"wang"},"to":"me"})";
// The user's own message coming back: the sender is "me", so the conversation has to be taken from
// the recipient, "li".
constexpr const char* kEchoToLi = R"({"kind":"p2p","from":{"name":"me"},"to":"li"})";

// Two rows show how sender and conversation differ. With li's chat open, kFromLi belongs to
// conversation "li" and comes from someone else, so it is appended with read mark "li". kEchoToLi
// belongs to the same conversation, but its sender is "me", so it is appended with an empty mark.
// The kind is matched exactly: "Group" and an empty kind are handled as private messages.
TEST(EventRoute, DispatchTable) {
    using A = EventAction;
    const Case cases[] = {
        // Group messages go only to an open group chat and never reload a list.
        {"message", R"({"kind":"group","from":{"name":"li"}})", View::GroupOpen, A::AppendChat},
        {"message", R"({"kind":"group","from":{"name":"me"}})", View::GroupOpen, A::AppendChat},
        {"message", R"({"kind":"group","from":{"name":"li"}})", View::PrivateLi, A::Ignore},
        {"message", R"({"kind":"group","from":{"name":"li"}})", View::ChatHidden, A::Ignore},
        {"message", R"({"kind":"group"})", View::RoomR1, A::Ignore},
        // Private messages: the open conversation gets them, with a read mark
        // for someone else's; anything else reloads the contacts.
        {"message", kFromLi, View::PrivateLi, A::AppendChat, "li"},
        {"message", kEchoToLi, View::PrivateLi, A::AppendChat, ""},
        {"message", kFromWang, View::PrivateLi, A::LoadSection, "contacts"},
        {"message", kFromLi, View::ChatHidden, A::LoadSection, "contacts"},
        {"message", kFromLi, View::GroupOpen, A::LoadSection, "contacts"},
        {"message", R"({"fromName":"li","to":"me"})", View::PrivateLi, A::AppendChat, "li"},
        {"message", R"({"kind":"","from":{"name":""},"fromName":"li"})", View::PrivateLi,
         A::AppendChat, "li"},
        {"message", R"({"kind":"Group","fromName":"li"})", View::PrivateLi, A::AppendChat, "li"},
        // The user's own message without a recipient is a conversation with themself.
        {"message", R"({"kind":"p2p","fromName":"me"})", View::PrivateLi, A::LoadSection,
         "contacts"},
        // Without sender and recipient nothing is appended, whatever is open.
        {"message", R"({"kind":"p2p"})", View::GroupOpen, A::LoadSection, "contacts"},
        {"message", R"({"kind":"p2p"})", View::RoomR1, A::LoadSection, "contacts"},
        {"message", "", View::GroupOpen, A::LoadSection, "contacts"},
        {"online", "", View::GroupOpen, A::LoadSection, "contacts"},
        {"matched", R"({"peer":{"name":"zhao"}})", View::GroupOpen, A::Matched, "zhao"},
        {"matched", R"({"peer":{"name":""}})", View::GroupOpen, A::Ignore},
        {"matched", R"({"name":"zhao"})", View::GroupOpen, A::Ignore},
        {"waiting", "", View::ChatHidden, A::MatchWaiting},
        {"read", R"({"peer":"li"})", View::PrivateLi, A::RepaintPeer, "li"},
        {"read", R"({"peer":"wang"})", View::PrivateLi, A::Ignore},
        {"read", R"({"peer":"li"})", View::ChatHidden, A::Ignore},
        {"block-update", R"({"peer":"li"})", View::PrivateLi, A::RefreshBlock},
        {"block-update", R"({"peer":"wang"})", View::PrivateLi, A::Ignore},
        {"block-update", R"({"peer":"li"})", View::ChatHidden, A::Ignore},
        // Rooms: the open room gets its messages; another room's are dropped
        // while the chat shows; with the chat hidden the rooms list reloads.
        {"room", R"({"roomId":"r1","text":"x"})", View::RoomR1, A::AppendChat},
        {"room", R"({"roomId":"r2","text":"x"})", View::RoomR1, A::Ignore},
        {"room", R"({"roomId":"r1","text":"x"})", View::GroupOpen, A::Ignore},
        {"room", R"({"text":"x"})", View::GroupOpen, A::Ignore},
        {"room", R"({"roomId":"r1"})", View::ChatHidden, A::LoadSection, "rooms"},
        {"room-created", R"({"roomId":"r3"})", View::RoomR1, A::LoadSection, "rooms"},
        {"room-members", "", View::ChatHidden, A::LoadSection, "rooms"},
        {"ext-message", R"({"channel":"wechat"})", View::GroupOpen, A::LoadSection, "ext"},
        {"room-kicked", R"({"roomName":"x"})", View::RoomR1, A::RoomKicked},
        {"class-remind", R"({"minutes":"5"})", View::ChatHidden, A::ClassRemind},
        {"banned", "", View::GroupOpen, A::Banned},
        // Remote desktop traffic needs its panel.
        {"rdp-frame", R"({"data":"abc","w":2,"h":1})", View::RdpShown, A::RdpFrame},
        {"rdp-frame", R"({"data":"abc","w":2,"h":1})", View::GroupOpen, A::Ignore},
        {"rdp-status", R"({"online":true})", View::RdpShown, A::RdpStatus},
        {"rdp-status", R"({"online":true})", View::ChatHidden, A::Ignore},
        {"rdp-auth-result", R"({"ok":true})", View::RdpShown, A::RdpAuthResult},
        {"rdp-auth-result", R"({"ok":true})", View::PrivateLi, A::Ignore},
        // Unknown names, compared exactly.
        {"Message", kFromLi, View::PrivateLi, A::Ignore},
        {"typing", kFromLi, View::PrivateLi, A::Ignore},
        {"", "", View::GroupOpen, A::Ignore},
    };
    for (const Case& c : cases) {
        EventDecision d = routeEvent(c.name, c.data, viewOf(c.view));
        // The view is printed as its position in the enum, counted from 0 (GroupOpen) to 4
        // (RdpShown), since a scoped enum doesn't convert to a number by itself.
        EXPECT_EQ(d.action, c.action) << c.name << " " << c.data << " view " << int(c.view);
        EXPECT_EQ(valueOf(d), c.value) << c.name << " " << c.data << " view " << int(c.view);
    }
}

// The conversation is named after the sender, unless that is the user; then it is the recipient,
// or the user again when there is none. A name inside the "from" object beats "fromName", which
// steps in when the object has no name or "from" is a plain string. Without a sender the result is
// empty, even if a recipient is given.
TEST(EventRoute, ConversationOfAMessage) {
    struct ConvCase {
        const char* data;
        const char* sender;
        const char* other;
    };
    const ConvCase cases[] = {
        {kFromLi, "li", "li"},
        {kEchoToLi, "me", "li"},
        {R"({"from":{"name":"me"}})", "me", "me"},
        {R"({"fromName":"li","from":{"name":"wang"}})", "wang", "wang"}, // the object wins
        {R"({"from":{"major":"x"},"fromName":"li"})", "li", "li"},
        {R"({"from":"li","fromName":"zhao"})", "zhao", "zhao"}, // not an object
        {R"({"to":"li"})", "", ""},
    };
    for (const ConvCase& c : cases) {
        EXPECT_EQ(messageSender(c.data), c.sender) << c.data;
        EXPECT_EQ(messageConversation(c.data, "me"), c.other) << c.data;
    }
}

// The text joins only the parts that are present, so a start of "8:00" and teacher "R" give "8:00
// · R" with no gaps for title and place. Minutes of "-1" replace the countdown in the title with a
// general wording, while "-0" still counts as 0. Minutes are read from a string only: a bare 10
// shows as 0.
TEST(EventRoute, ClassReminderTexts) {
    struct RemindCase {
        const char* data;
        const wchar_t* title;
        const wchar_t* text;
    };
    const RemindCase cases[] = {
        {R"({"minutes":"10","start":"08:00","title":"T","place":"P","teacher":"R"})",
         L"课前提醒 · 还有 10 分钟上课", L"08:00 · T · 地点 P · R"},
        {R"({"minutes":"-1","title":"T"})", L"课前提醒 · 课前提醒", L"T"},
        {R"({"minutes":"5"})", L"课前提醒 · 还有 5 分钟上课", L""},
        {R"({})", L"课前提醒 · 还有 0 分钟上课", L""},
        {R"({"minutes":10,"title":"T"})", L"课前提醒 · 还有 0 分钟上课", L"T"}, // bare number
        {R"({"minutes":"  15","place":"A101"})", L"课前提醒 · 还有 15 分钟上课", L"地点 A101"},
        {R"({"minutes":"+3x","teacher":"王"})", L"课前提醒 · 还有 3 分钟上课", L"王"},
        {R"({"minutes":"-0"})", L"课前提醒 · 还有 0 分钟上课", L""},
        {R"({"minutes":"abc","start":"8:00","teacher":"R"})", L"课前提醒 · 还有 0 分钟上课",
         L"8:00 · R"},
    };
    for (const RemindCase& c : cases) {
        // The dispatch table routes this event with the chat hidden; here the group chat is open,
        // and the reminder must come through just the same.
        EventDecision d = routeEvent("class-remind", c.data, viewOf(View::GroupOpen));
        // Stops the test at the first wrong action, because title and text say nothing about a
        // reminder when the decision is another one.
        ASSERT_EQ(d.action, EventAction::ClassRemind) << c.data;
        EXPECT_EQ(d.title, c.title) << c.data;
        EXPECT_EQ(d.text, c.text) << c.data;
    }
}

// Leading blanks and one sign are accepted, then digits up to the first other character, so "12.5"
// gives 12. A blank after the sign ends the number before it starts: "- 3" gives 0, as does text
// without leading digits.
TEST(EventRoute, ReminderMinutes) {
    const std::pair<const char*, int> cases[] = {
        {"10", 10}, {" \t7", 7}, {"-1", -1},   {"+4", 4},
        {"", 0},    {"x5", 0},   {"12.5", 12}, {"- 3", 0},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(reminderMinutes(text), want) << text;
}

// An empty reason is treated like a missing one and gets the standard ban text. A kick has no such
// fallback: without a room name the action stays RoomKicked and its text is empty.
TEST(EventRoute, BannedAndKickedTexts) {
    EventView v = viewOf(View::GroupOpen);
    EXPECT_EQ(routeEvent("banned", R"({})", v).text, L"账号已被管理员封禁");
    EXPECT_EQ(routeEvent("banned", R"({"reason":""})", v).text, L"账号已被管理员封禁");
    EXPECT_EQ(routeEvent("banned", R"({"reason":"违规发言"})", v).text, L"违规发言");
    EXPECT_EQ(routeEvent("room-kicked", R"({"roomId":"r1","roomName":"周末学习"})", v).text,
              L"周末学习");
    EventDecision missing = routeEvent("room-kicked", R"({"roomId":"r1"})", v);
    EXPECT_EQ(missing.action, EventAction::RoomKicked);
    EXPECT_EQ(missing.text, L"");
}

TEST(EventRoute, RemoteDesktopFields) {
    // The panel must be shown, otherwise routeEvent answers Ignore for these events and there
    // would be no fields to check.
    EventView v = viewOf(View::RdpShown);
    // Width comes as a quoted number and height as a bare one, and both must be read, unlike the
    // reminder's minutes, where a bare number counts as 0.
    EventDecision f = routeEvent("rdp-frame", R"({"data":"/9j/4A==","w":"1280","h":720})", v);
    EXPECT_EQ(f.rdpData, "/9j/4A==");
    EXPECT_EQ(f.rdpWidth, 1280);
    EXPECT_EQ(f.rdpHeight, 720);

    // Columns: data, expected online, expected authed. Either "online" or "agentOnline" is enough,
    // so false with true gives true. A numeric 1 counts as true for "authed", and missing fields
    // count as false.
    const std::tuple<const char*, bool, bool> statuses[] = {
        {R"({"online":false,"agentOnline":true,"authed":true})", true, true},
        {R"({"online":true,"authed":false})", true, false},
        {R"({"online":false,"agentOnline":false,"authed":1})", false, true},
        {R"({})", false, false},
    };
    for (const auto& [data, online, authed] : statuses) {
        EventDecision s = routeEvent("rdp-status", data, v);
        EXPECT_EQ(s.rdpOnline, online) << data;
        EXPECT_EQ(s.rdpAuthed, authed) << data;
    }
    EventDecision a = routeEvent("rdp-auth-result", R"({"ok":false,"reason":"用户拒绝"})", v);
    EXPECT_FALSE(a.rdpOk);
    EXPECT_EQ(a.rdpReason, "用户拒绝");
    EXPECT_TRUE(routeEvent("rdp-auth-result", R"({"ok":true})", v).rdpOk);
}

// Only the first line feed separates, so "a\nb\nc" keeps "b\nc" as its data. Without one the whole
// text is the name, which makes "waiting" and "waiting\n" equal in result; a leading line feed
// gives an empty name.
TEST(EventText, NameAndDataSplitAtTheFirstLineFeed) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"message\n{\"a\":1}", "message", "{\"a\":1}"},
        {"online", "online", ""},
        {"a\nb\nc", "a", "b\nc"},
        {"\n{}", "", "{}"},
        {"waiting\n", "waiting", ""},
        {"", "", ""},
    };
    for (const auto& [text, name, data] : cases) {
        EventText t = splitEventText(text);
        EXPECT_EQ(t.name, name) << text;
        EXPECT_EQ(t.data, data) << text;
    }
}

} // namespace
