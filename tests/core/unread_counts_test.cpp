#include "ui/frame/unread_counts.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

using Kind = UnreadChange::Kind;

std::string privateFrom(const char* sender, const char* to) {
    return std::string(R"({"kind":"p2p","text":"x","to":")") + to + R"(","from":{"name":")" +
           sender + R"("}})";
}

TEST(UnreadCounts, MessagesCountWhereTheUserDoesNotSeeThem) {
    UnreadView group{true, "group", "", "", "张伟"};
    UnreadView wang{true, "p2p", "王芳", "", "张伟"};
    UnreadView room{true, "room", "", "r1", "张伟"};
    UnreadView lists{false, "contacts", "王芳", "", "张伟"}; // the chat panel hidden
    const std::string fromWang = privateFrom("王芳", "张伟");
    const std::string mine = privateFrom("张伟", "王芳");
    const std::string groupMsg = R"({"kind":"group","text":"x","from":{"name":"李娜"}})";
    const std::string myGroupMsg = R"({"kind":"group","text":"x","fromName":"张伟"})";
    const std::string roomMsg = R"({"roomId":"r1","text":"x","from":{"name":"李娜"}})";
    const std::string otherRoom = R"({"roomId":"r2","text":"x","fromName":"李娜"})";
    struct Case {
        const char* event;
        std::string data;
        UnreadView view;
        UnreadChange change;
    };
    const Case cases[] = {
        {"message", fromWang, group, {Kind::Arrive, "p2p:王芳"}},
        {"message", fromWang, room, {Kind::Arrive, "p2p:王芳"}},
        {"message", fromWang, wang, {}},                          // on show
        {"message", fromWang, lists, {Kind::Arrive, "p2p:王芳"}}, // open but hidden
        {"message", mine, group, {}},                             // the user's own
        {"message", R"({"kind":"p2p","text":"x"})", group, {}},   // names nobody
        {"message", groupMsg, wang, {Kind::Arrive, "group"}},
        {"message", groupMsg, group, {}},
        {"message", groupMsg, lists, {Kind::Arrive, "group"}},
        {"message", myGroupMsg, wang, {}},
        {"room", roomMsg, room, {}},
        {"room", otherRoom, room, {Kind::Arrive, "room:r2"}},
        {"room", roomMsg, group, {Kind::Arrive, "room:r1"}},
        {"room", roomMsg, UnreadView{false, "rooms", "", "r1", "张伟"}, {Kind::Arrive, "room:r1"}},
        {"room", R"({"text":"x","fromName":"李娜"})", group, {}},
        {"room", R"({"roomId":"r1","fromName":"张伟"})", group, {}},
        {"room-kicked", R"({"roomId":"r1","roomName":"A"})", room, {Kind::Drop, "room:r1"}},
        {"room-kicked", R"({"roomName":"A"})", room, {}},
        {"online", "{}", group, {}},
        {"read", R"({"peer":"王芳"})", group, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unreadChangeFor(c.event, c.data, c.view), c.change) << c.event << " " << c.data;
}

TEST(UnreadCounts, KeptPerConversationSummedPerSection) {
    UnreadCounts u;
    for (int i = 0; i < 3; ++i)
        u.arrive("p2p:王芳");
    u.arrive("p2p:李娜");
    u.arrive("room:r1");
    u.arrive("group");
    u.arrive("group");
    EXPECT_EQ(u.count("p2p:王芳"), 3);
    EXPECT_EQ(u.sectionTotal("contacts"), 4);
    EXPECT_EQ(u.sectionTotal("rooms"), 1);
    EXPECT_EQ(u.sectionTotal("group"), 2);
    EXPECT_EQ(u.sectionTotal("tt"), 0);
    EXPECT_EQ(u.total(), 7);
    EXPECT_TRUE(u.clear("p2p:王芳"));
    EXPECT_FALSE(u.clear("p2p:王芳"));
    EXPECT_EQ(u.count("p2p:王芳"), 0);
    EXPECT_EQ(u.sectionTotal("contacts"), 1);
    EXPECT_EQ(u.total(), 4);

    ListRow contact{"王芳", L"王芳", L"软件工程", ""};
    EXPECT_EQ(unreadKeyOfRow("contacts", contact), "p2p:王芳");
    EXPECT_EQ(unreadKeyOfRow("rooms", ListRow{"r1", L"算法", L"3 人", ""}), "room:r1");
    EXPECT_EQ(unreadKeyOfRow("ext", contact), "");
    EXPECT_EQ(unreadKeyOfRow("contacts", ListRow{}), "");
}

TEST(UnreadCounts, TheTextsOfACount) {
    struct Case {
        int n;
        const wchar_t* badge;
        const wchar_t* spoken;
        const wchar_t* tooltip;
    };
    const Case cases[] = {
        {0, L"", L"", L"泽澜墙"},
        {1, L"1", L"1 条未读", L"泽澜墙 · 1 条未读"},
        {99, L"99", L"99 条未读", L"泽澜墙 · 99 条未读"},
        {100, L"99+", L"100 条未读", L"泽澜墙 · 100 条未读"},
        {-3, L"", L"", L"泽澜墙"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unreadBadgeText(c.n), c.badge) << c.n;
        EXPECT_EQ(unreadSpokenText(c.n), c.spoken) << c.n;
        EXPECT_EQ(trayTooltipText(c.n), c.tooltip) << c.n;
    }
}

} // namespace
