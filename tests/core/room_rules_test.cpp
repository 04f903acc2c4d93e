#include "ui/rooms/room_rules.h"
#include "ui/scroll_model.h"

#include <gtest/gtest.h>

#include <set>

using namespace zel;

namespace {

TEST(Match, ButtonTextAndFill) {
    EXPECT_EQ(matchButtonText(false), "随机匹配");
    EXPECT_EQ(matchButtonText(true), "取消匹配");
    auto same = [](MatchRgb a, MatchRgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    EXPECT_TRUE(same(matchButtonFill(false, false), {37, 99, 235}));
    EXPECT_TRUE(same(matchButtonFill(false, true), {29, 78, 181}));
    // Once the first flag is set, the second no longer changes the colour.
    EXPECT_TRUE(same(matchButtonFill(true, false), {42, 42, 42}));
    EXPECT_TRUE(same(matchButtonFill(true, true), {42, 42, 42}));
}

// A "/match" that got no answer must not put the button into the waiting state.
TEST(Match, ReplyInterpretation) {
    struct Case {
        HttpResult r;
        MatchReplyKind kind;
        const char* peer;
    };
    // A complete 200 answer without a usable peer name counts as waiting, even with an empty body.
    // The name beside "matched":null lies outside that object and must not become the peer. The
    // last row is cut off in the middle of a name, so it fails although "matched" has already
    // arrived.
    const Case cases[] = {
        {{200, R"({"matched":{"name":"小红","major":"软件"}})", true},
         MatchReplyKind::Matched,
         "小红"},
        {{200, R"({"waiting":true})", true}, MatchReplyKind::Waiting, ""},
        {{200, R"({"matched":{"name":""}})", true}, MatchReplyKind::Waiting, ""},
        {{200, R"({"matched":null,"name":"x"})", true}, MatchReplyKind::Waiting, ""},
        {{200, "", true}, MatchReplyKind::Waiting, ""},
        {{0, "", false}, MatchReplyKind::Failed, ""},
        {{500, "", false}, MatchReplyKind::Failed, ""},
        {{200, R"({"matched":{"name":"小)", false}, MatchReplyKind::Failed, ""},
    };
    for (const Case& c : cases) {
        MatchReply m = interpretMatchReply(c.r);
        EXPECT_EQ(m.kind, c.kind) << c.r.status << " " << c.r.body;
        EXPECT_EQ(m.peer, c.peer);
    }
    EXPECT_EQ(matchedEventPeer(R"({"peer":{"name":"阿强","major":"数学"}})"), "阿强");
    // A name outside "peer" is not taken.
    EXPECT_EQ(matchedEventPeer(R"({"name":"x"})"), "");
    EXPECT_EQ(matchedEventPeer(R"({"peer":{"name":""}})"), "");
}

TEST(RoomCandidates, RosterParsing) {
    // Three of the six entries remain. The user's own name is removed by whole comparison, so
    // "我自己x" stays; entries with a missing or empty name are dropped, while a missing major only
    // becomes empty.
    std::string reply = R"({"list":[)"
                        R"({"sid":"2024001","name":"我自己","major":"软件"},)"
                        R"({"sid":"2024002","name":"小红","major":"计算机"},)"
                        R"({"sid":"2024003","major":"无名"},)"
                        R"({"sid":"2024004","name":"","major":"空名"},)"
                        R"({"sid":"2024005","name":"阿\"强"},)"
                        R"({"sid":"2024006","name":"我自己x","major":""}]})";
    std::vector<Candidate> got = parseRoomCandidates(reply, "我自己");
    // The lines below index the vector, so a wrong size has to end the test here.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].name, "小红");
    EXPECT_EQ(got[0].major, "计算机");
    EXPECT_EQ(got[1].name, "阿\"强");
    EXPECT_EQ(got[1].major, "");
    EXPECT_EQ(got[2].name, "我自己x");

    EXPECT_TRUE(parseRoomCandidates("", "me").empty()); // failed fetch: robot box only
    EXPECT_TRUE(parseRoomCandidates(R"({"list":[]})", "me").empty());
    EXPECT_TRUE(parseRoomCandidates(R"({"list":"x"})", "me").empty());

    EXPECT_EQ(roomCandidateLabel({"小红", "计算机"}), "小红  ·  计算机");
    // Without a major the separator goes too.
    EXPECT_EQ(roomCandidateLabel({"小红", ""}), "小红");
}

TEST(RoomRequests, Bodies) {
    std::vector<Candidate> cands = {{"小红", "计算机"}, {"阿强", ""}, {"小\"明", "数学"}};
    // Two ticks for three candidates: one without a tick counts as not chosen. Only "小红" is taken,
    // and the robot flag then appends "AI" after the candidates.
    std::vector<std::string> members = roomDialogMembers(cands, {true, false}, true);
    EXPECT_EQ(members, (std::vector<std::string>{"小红", "AI"}));
    EXPECT_EQ(roomCreateBody("r", members), R"({"name":"r","members":["小红","AI"]})");
    EXPECT_EQ(roomCreateBody("a\"b", roomDialogMembers(cands, {false, false, true}, false)),
              R"({"name":"a\"b","members":["小\"明"]})");
    // An empty choice is still sent as an array, not left out.
    EXPECT_EQ(roomInviteBody("room-7", {}), R"({"roomId":"room-7","members":[]})");
    EXPECT_EQ(roomMembersArray({}), "[]");
}

TEST(RoomDialog, TitlesHintsAndValidation) {
    EXPECT_EQ(roomDialogTitle(false), "新建房间");
    EXPECT_EQ(roomDialogTitle(true), "邀请成员");
    EXPECT_EQ(roomDialogHintText(false), "勾选房间成员（可勾选 AI 开启机器人）");
    EXPECT_EQ(roomDialogHintText(true), "勾选要加入房间的同学（可勾选 AI 开启机器人）");
    // An empty string means the input is accepted. An invitation has no visible name box, so it
    // passes with an empty name.
    EXPECT_EQ(roomDialogError(false, ""), "请填写房间名称");
    EXPECT_EQ(roomDialogError(false, " "), ""); // not trimmed
    EXPECT_EQ(roomDialogError(true, ""), "");
}

TEST(RoomDialog, FixedControls) {
    for (bool invitation : {false, true}) {
        // Both modes return the same five controls in the same order; an invitation only hides the
        // name label and its edit box.
        std::vector<RoomDlgControl> c = roomDialogFixedControls(invitation);
        ASSERT_EQ(c.size(), 5u);
        EXPECT_EQ(c[0].id, 500);
        EXPECT_EQ(c[0].visible, !invitation);
        EXPECT_EQ(c[1].id, 101);
        EXPECT_EQ(c[1].visible, !invitation);
        EXPECT_EQ(c[2].id, 501);
        // With the name row hidden the hint moves up by 58, and the candidate area below it moves
        // by the same amount, from 102 to 44.
        EXPECT_EQ(c[2].y, invitation ? 18 : 76);
        EXPECT_EQ(c[3].id, 102);
        EXPECT_EQ(c[3].y, 480 - 52);
        EXPECT_EQ(c[3].text, "确定");
        EXPECT_EQ(c[4].id, 103);
        EXPECT_EQ(c[4].x, 190);
        EXPECT_EQ(c[4].text, "取消");
    }
}

TEST(RoomDialog, CandidateBoxIdsNeverCollide) {
    EXPECT_EQ(roomCandidateBoxId(0), 200);
    EXPECT_EQ(roomCandidateBoxId(99), 299);
    std::set<int> fixed = {kRoomNameLabelId, kRoomNameEditId, kRoomHintLabelId,
                           kRoomRobotBoxId,  kRoomOkButtonId, kRoomCancelButtonId};
    std::set<int> seen;
    // Counting straight on from 200 would give index 300 the id 500, which the name label already
    // has, so the mapping must step over the fixed ids.
    for (int i = 0; i < 2000; ++i) {
        int id = roomCandidateBoxId(i);
        EXPECT_EQ(fixed.count(id), 0u) << i;
        EXPECT_TRUE(seen.insert(id).second) << i;
        // WM_COMMAND carries the control id in 16 bits; a larger one would arrive cut off.
        EXPECT_LT(id, 65536);
    }
}

TEST(RoomDialog, AreaStaysAboveTheButtons) {
    for (bool invitation : {false, true}) {
        RoomCandidateArea a = roomCandidateArea(invitation, 3);
        EXPECT_EQ(a.x, 20);
        EXPECT_EQ(a.y, invitation ? 44 : 102);
        EXPECT_LE(a.y + a.height, 480 - 52);
        EXPECT_GE(a.width, kRoomBoxWidth);
        EXPECT_LE(a.x + a.width, 360);
        // Three candidates and the robot box fit: no scrolling.
        EXPECT_EQ(a.contentHeight, 30 * 3 + 26);
        EXPECT_EQ(a.maxOffset, 0);
        RoomVisibleBoxes v = roomVisibleBoxes(a, 0, 3);
        EXPECT_EQ(v.first, 0);
        EXPECT_EQ(v.last, 3);
        ScrollModel m;
        scrollSetExtent(m, a.contentHeight, a.height, kRoomBoxPitch);
        EXPECT_FALSE(scrollWheel(m, -120, 3));
    }
}

// With a campus roster every box, the robot box included, can be scrolled into view.
TEST(RoomDialog, EveryBoxOfALargeRosterCanBeReached) {
    const int n = 450;
    for (bool invitation : {false, true}) {
        RoomCandidateArea a = roomCandidateArea(invitation, n);
        EXPECT_EQ(a.contentHeight, 30 * n + 26);
        EXPECT_EQ(a.maxOffset, a.contentHeight - a.height);

        RoomVisibleBoxes top = roomVisibleBoxes(a, 0, n);
        EXPECT_EQ(top.first, 0);
        EXPECT_LT(top.last, n);
        RoomVisibleBoxes bottom = roomVisibleBoxes(a, a.maxOffset, n);
        EXPECT_EQ(bottom.last, n); // the robot box
        EXPECT_EQ(roomBoxTop(n, a.maxOffset) + kRoomBoxHeight, a.height);

        // The area's scroll position, as the dialog keeps it (at 96 DPI).
        ScrollModel m;
        scrollSetExtent(m, a.contentHeight, a.height, kRoomBoxPitch);
        EXPECT_EQ(scrollMax(m), a.maxOffset);
        for (int i = 0; i <= n; ++i) {
            scrollTo(m, 0);
            scrollToShow(m, roomBoxTop(i, 0), kRoomBoxHeight);
            const int off = m.offset;
            int boxTop = roomBoxTop(i, off);
            ASSERT_GE(boxTop, 0) << i;
            ASSERT_LE(boxTop + kRoomBoxHeight, a.height) << i;
            RoomVisibleBoxes v = roomVisibleBoxes(a, off, n);
            ASSERT_LE(v.first, i);
            ASSERT_GE(v.last, i);
        }

        // Walking down with the wheel (three boxes a notch) reaches the end and stops there.
        scrollTo(m, 0);
        int notches = 0;
        while (!scrollAtEnd(m) && notches < 10000) {
            scrollWheel(m, -120, 3);
            ++notches;
        }
        EXPECT_EQ(m.offset, a.maxOffset);
        EXPECT_FALSE(scrollWheel(m, -120, 3));
        EXPECT_TRUE(scrollWheel(m, 120, 3));
        EXPECT_EQ(m.offset, a.maxOffset - 3 * kRoomBoxPitch);
    }
}

TEST(RoomDialog, PartlyVisibleBoxesCount) {
    RoomCandidateArea a = roomCandidateArea(false, 100);
    // Partly visible boxes at either edge count as visible.
    RoomVisibleBoxes v = roomVisibleBoxes(a, 25, 100);
    EXPECT_EQ(v.first, 0); // box 0 spans [-25, 1)
    v = roomVisibleBoxes(a, 26, 100);
    EXPECT_EQ(v.first, 1);
}

} // namespace
