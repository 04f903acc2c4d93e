#include "ui/frame/frame_layout.h"
#include "ui/frame/sections.h"
#include "ui/list_row.h"
#include "ui/lists/action_results.h"
#include "ui/main/login_end.h"
#include "ui/messages.h"
#include "ui/metrics.h"
#include "ui/posted_records.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zel;

namespace {

// Reduces the entries to their ids and keeps their order, so one comparison covers both the
// content and the sequence of the navigation.
std::vector<std::string> ids(const std::vector<SectionEntry>& entries) {
    std::vector<std::string> out;
    for (const SectionEntry& e : entries)
        out.push_back(e.id);
    return out;
}

TEST(Sections, StudentAndAdministratorTables) {
    EXPECT_EQ(ids(sectionsFor(false)), (std::vector<std::string>{"group", "contacts", "rooms", "tt",
                                                                 "ext", "rdp", "live", "account"}));
    EXPECT_EQ(ids(sectionsFor(true)),
              (std::vector<std::string>{"servers", "online", "roster", "local", "live", "model",
                                        "adminaccounts"}));
    const auto student = sectionsFor(false);
    EXPECT_EQ(student[0].title, "全局群聊");
    EXPECT_EQ(student[0].subtitle, "");
    EXPECT_EQ(student[4].subtitle, "钉钉 / 学习通 / 微信");
    const auto admin = sectionsFor(true);
    EXPECT_EQ(admin[0].title, "服务器管理");
    EXPECT_EQ(admin[6].subtitle, "查看 / 重置密码");
}

// "live" is in both tables but opens a different list for each kind of login. An id that is
// unknown to the given kind falls back to the notice view.
TEST(Sections, ViewsDependOnTheKindOfLogin) {
    EXPECT_EQ(sectionViewFor("group", false), SectionView::GroupChat);
    EXPECT_EQ(sectionViewFor("live", false), SectionView::UserList);
    EXPECT_EQ(sectionViewFor("live", true), SectionView::AdminList);
    EXPECT_EQ(sectionViewFor("rdp", false), SectionView::OwnRemoteDesktop);
    EXPECT_EQ(sectionViewFor("account", false), SectionView::AccountDialog);
    EXPECT_EQ(sectionViewFor("adminaccounts", true), SectionView::AdminAccountDialog);
    EXPECT_EQ(sectionViewFor("local", true), SectionView::LocalServices);
    EXPECT_EQ(sectionViewFor("model", true), SectionView::ModelConfig);
    // A section of one table means nothing to the other kind of login.
    EXPECT_EQ(sectionViewFor("local", false), SectionView::Notice);
    EXPECT_EQ(sectionViewFor("group", true), SectionView::Notice);
    EXPECT_EQ(sectionViewFor("", false), SectionView::Notice);
}

TEST(Sections, ListButtonAndMatchButton) {
    EXPECT_EQ(listButtonFor("tt", false).text, "添加日程");
    EXPECT_TRUE(listButtonFor("tt", false).shown);
    EXPECT_EQ(listButtonFor("rooms", false).text, "新建房间");
    EXPECT_TRUE(listButtonFor("rooms", false).shown);
    EXPECT_FALSE(listButtonFor("contacts", false).shown);
    EXPECT_EQ(listButtonFor("roster", true).text, "新建账号");
    EXPECT_TRUE(listButtonFor("roster", true).shown);
    // The button has a text even where it is hidden, so callers must look at shown and not test
    // whether the text is empty.
    EXPECT_EQ(listButtonFor("servers", true).text, "添加成员");
    EXPECT_FALSE(listButtonFor("servers", true).shown);

    EXPECT_TRUE(matchButtonShown("group", false));
    EXPECT_FALSE(matchButtonShown("group", true));
    EXPECT_FALSE(matchButtonShown("contacts", false));
}

TEST(Sections, NoticeNamesTitleAndId) {
    const std::string text = sectionNotice("私聊", "contacts");
    // rfind with position 0 can match only at the very start, which makes this a test for the
    // prefix.
    EXPECT_EQ(text.rfind("【私聊】\r\n\r\n", 0), 0u);
    // The length is counted in bytes by std::string, so the full-width colon, three bytes in
    // UTF-8, is measured correctly.
    EXPECT_EQ(text.substr(text.size() - std::string("：contacts").size()), "：contacts");
    // Two lines after the blank one.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

// "p2p", "room" and "devrdp" are in neither navigation table, yet they can be on screen and need a
// refresh action of their own. An unknown or empty id does nothing.
TEST(Sections, RefreshTable) {
    struct Case {
        const char* id;
        bool admin;
        RefreshAction action;
    } cases[] = {
        {"group", false, RefreshAction::ChatHistory},
        {"p2p", false, RefreshAction::ChatHistory},
        {"room", false, RefreshAction::ChatHistory},
        {"live", true, RefreshAction::AdminList},
        {"live", false, RefreshAction::UserList},
        {"roster", true, RefreshAction::AdminList},
        {"contacts", false, RefreshAction::UserList},
        {"tt", false, RefreshAction::UserList},
        {"local", true, RefreshAction::LocalServicesStatus},
        {"model", true, RefreshAction::ModelConfig},
        {"rdp", false, RefreshAction::OwnRemoteDesktop},
        {"devrdp", true, RefreshAction::DeviceRemoteDesktop},
        {"account", false, RefreshAction::Nothing},
        {"", false, RefreshAction::Nothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refreshActionFor(c.id, c.admin), c.action) << c.id << " admin=" << c.admin;
}

// The result is value × dpi / 96, rounded to the nearest whole number, with halves going away from
// zero for negative values as well.
TEST(Metrics, ScalingRoundsLikeMulDiv) {
    EXPECT_EQ(scaleMetric(232, 96), 232);
    EXPECT_EQ(scaleMetric(232, 144), 348);
    EXPECT_EQ(scaleMetric(9, 120), 11);  // 11.25
    EXPECT_EQ(scaleMetric(54, 120), 68); // 67.5 rounds away from zero
    EXPECT_EQ(scaleMetric(-54, 120), -68);
    EXPECT_EQ(scaleMetric(3, 168), 5); // 5.25
    EXPECT_EQ(scaledRect(Scale{144}, 30, 42, 280, 118), (Rect{45, 63, 420, 177}));
}

TEST(FrameLayoutTest, ChildrenAt96Dpi) {
    const FrameLayout l = frameLayout(984, 641, Scale{96});
    EXPECT_EQ(l.navigation, (Rect{0, 0, 232, 641}));
    // The title and subtitle end 8 short of the account label.
    EXPECT_EQ(l.title, (Rect{248, 8, 584 - 8 - 248, 22}));
    EXPECT_EQ(l.subtitle, (Rect{248, 30, 328, 18}));
    EXPECT_EQ(l.logout, (Rect{888, 9, 80, 32}));
    EXPECT_EQ(l.refresh, (Rect{788, 9, 84, 32}));
    EXPECT_EQ(l.match, (Rect{692, 9, 90, 32}));
    EXPECT_EQ(l.account, (Rect{584, 15, 100, 20}));
    EXPECT_EQ(l.content, (Rect{232, 52, 752, 589}));
}

TEST(FrameLayoutTest, EachConstantScaledOnItsOwn) {
    // 120 DPI: 232 -> 290, 16 -> 20, 9 -> 11 (11.25), 400 -> 500, 8 -> 10.
    const FrameLayout l = frameLayout(1000, 700, Scale{120});
    EXPECT_EQ(l.title.x, 290 + 20);
    EXPECT_EQ(l.title.width, (1000 - 500 - 10) - (290 + 20));
    EXPECT_EQ(l.logout, (Rect{1000 - 120, 11, 100, 40}));
    EXPECT_EQ(l.content, (Rect{290, 65, 710, 635}));
}

TEST(FrameLayoutTest, NothingInTheHeaderOverlapsAtAnyScale) {
    auto overlap = [](const Rect& a, const Rect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
               b.y < a.y + a.height;
    };
    for (int dpi : {96, 120, 144, 168, 192}) {
        const Scale s{dpi};
        // The client area of the frame's first size, and a narrower one.
        for (int width : {s(984), s(900)}) {
            const FrameLayout l = frameLayout(width, s(641), s);
            const Rect header[] = {l.title, l.subtitle, l.account, l.match, l.refresh, l.logout};
            for (std::size_t i = 0; i < 6; ++i) {
                EXPECT_GT(header[i].width, 0) << dpi << " " << i;
                EXPECT_LE(header[i].x + header[i].width, width) << dpi << " " << i;
                EXPECT_LE(header[i].y + header[i].height, l.content.y) << dpi << " " << i;
                for (std::size_t j = i + 1; j < 6; ++j)
                    EXPECT_FALSE(overlap(header[i], header[j])) << dpi << " " << i << " " << j;
            }
            EXPECT_FALSE(overlap(l.navigation, l.title)) << dpi;
        }
    }
}

TEST(Navigation, EntriesBelowTheProfileBand) {
    const Scale s{96};
    EXPECT_EQ(navigationEntry(0, 232, s), (Rect{0, 80, 232, 54}));
    EXPECT_EQ(navigationEntry(7, 232, s), (Rect{0, 80 + 54 * 7, 232, 54}));
    // Entry i covers 54 pixels from 80 + 54 × i. Pixel 133 is therefore the last of entry 0 and
    // 134 the first of entry 1; above the first and below the last entry the answer is -1.
    struct Case {
        int y;
        int entry;
    } cases[] = {{0, -1},           {79, -1}, {80, 0}, {133, 0}, {134, 1}, {80 + 54 * 7 + 53, 7},
                 {80 + 54 * 8, -1}, {-5, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(navigationEntryAt(c.y, 8, s), c.entry) << c.y;
    EXPECT_EQ(navigationEntryAt(80 + 54 * 7, 7, s), -1); // past the last of seven
}

// The first argument reports expiry and the second a ban. No value means that the login goes on;
// otherwise the number selects the text, so the two functions must agree on 0 and 1.
TEST(Watchdog, BanWinsOverExpiry) {
    EXPECT_FALSE(loginEndParameter(false, false).has_value());
    EXPECT_EQ(loginEndParameter(true, false), 0);
    EXPECT_EQ(loginEndParameter(false, true), 1);
    EXPECT_EQ(loginEndParameter(true, true), 1);
    EXPECT_EQ(loginEndText(0), "登录状态已过期，请重新登录。");
    EXPECT_EQ(loginEndText(1), "账号已被管理员封禁，即将返回登录窗。");
}

TEST(ActionResults, CaptionsAndReloads) {
    struct Case {
        unsigned message;
        bool admin;
        const char* caption;
        bool adminList;
        const char* section;
    } cases[] = {
        {MsgRosterDone::id, true, "名单管理", true, "roster"},
        {MsgTimetableDone::id, false, "日程", false, "tt"},
        {MsgRoomDone::id, false, "房间", false, "rooms"},
        {MsgLiveDone::id, true, "直播回放", true, "live"},
        {MsgLiveDone::id, false, "直播回放", false, "live"},
        {MsgOnlineDone::id, true, "在线账号", true, "online"},
    };
    for (const Case& c : cases) {
        // The message decides the caption and the section to reload. For "live" the kind of login
        // decides which of the two lists is meant.
        std::optional<ActionHandling> h = actionHandlingFor(c.message, c.admin);
        // Fatal, because the lines below dereference the optional.
        ASSERT_TRUE(h.has_value()) << c.message;
        EXPECT_EQ(h->caption, c.caption);
        EXPECT_EQ(h->adminList, c.adminList);
        EXPECT_EQ(h->sectionId, c.section);
    }
    EXPECT_FALSE(actionHandlingFor(MsgListLoaded::id, false).has_value());
}

// WM_APP is 0x8000, so MsgShowSection is WM_APP + 1. Written as numbers, the values cannot shift
// unnoticed when a message is inserted.
TEST(MessageCatalogue, ValuesAreFixedOffsetsFromWmApp) {
    EXPECT_EQ(MsgShowSection::id, 0x8001u);
    EXPECT_EQ(MsgServerEvent::id, 0x8002u);
    EXPECT_EQ(MsgRowAction::id, 0x801Eu);
    EXPECT_EQ(MsgListLoaded::id, 0x801Fu);
    EXPECT_EQ(MsgOnlineDone::id, 0x8031u);
    EXPECT_EQ(MsgMatchState::id, 0x8034u);
    EXPECT_EQ(MsgLoginEnd::id, 0x8039u);
    EXPECT_EQ(MsgTray::id, 0x803Cu);
    EXPECT_EQ(MsgDevicePanelClosed::id, 0x803Eu);
}

// Records of messages that can no longer be handled are freed through their
// common base, whatever they are (the leak checker of the sanitizer build
// sees any that are not).
TEST(PostedRecords, RecordsAreFreedThroughTheirBase) {
    // The payloads own strings and vectors, so deleting through PostedRecord needs its virtual
    // destructor to reach them.
    std::vector<PostedRecord*> orphans = {
        new Posted<std::string>("message\n{}"),
        new Posted<ListLoadResult>(ListLoadResult{"contacts", {ListRow{"k", L"a", L"b", ""}}}),
        new Posted<ActionResult>(ActionResult{"x"}),
        new Posted<TextPair>(TextPair{L"t", L"x"}),
        new Posted<CandidateList>(CandidateList{"r1", {Candidate{"n", "m"}}}),
        new Posted<bool>(true),
    };
    // The vector holds raw pointers and frees none of them itself.
    for (PostedRecord* r : orphans)
        delete r;
}

TEST(PostedRecords, WhichMessagesCarryARecord) {
    for (unsigned id : {MsgServerEvent::id, MsgListLoaded::id, MsgRoomDone::id, MsgBanned::id,
                        MsgClassRemind::id, MsgInviteCandidates::id, MsgMatchState::id,
                        MsgUpdateResult::id, MsgChatHistory::id, MsgAccOperationDone::id})
        EXPECT_TRUE(messageCarriesRecord(id)) << std::hex << id;
    // Plain values carry nothing to free; unknown messages are not touched.
    for (unsigned id : {MsgRowAction::id, MsgShowSection::id, MsgLoginEnd::id, MsgTray::id,
                        MsgChatUploadProgress::id, 0x8000u + 0x7FFFu, 0x0010u})
        EXPECT_FALSE(messageCarriesRecord(id)) << std::hex << id;
}

} // namespace
