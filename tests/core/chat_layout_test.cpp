#include "ui/chat/chat_layout.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

// Measures like a fixed-pitch font: 8 px per character, 20 px per line,
// wrapped at the given width; counts the calls.
struct FakeMeasure {
    int calls = 0;
    std::vector<int> widths; // wrap widths asked for
    MeasureText fn() {
        return [this](std::wstring_view text, int wrap) {
            ++calls;
            widths.push_back(wrap);
            const int full = static_cast<int>(text.size()) * 8;
            const int lines = full == 0 ? 1 : (full + wrap - 1) / wrap;
            return TextExtent{full < wrap ? full : wrap, 20 * lines};
        };
    }
};

ChatMessage msg(std::wstring text, bool mine) {
    ChatMessage m;
    m.senderName = L"li";
    m.displayText = std::move(text);
    m.mine = mine;
    return m;
}

std::vector<ChatMessage> conversation(int n) {
    std::vector<ChatMessage> v;
    for (int i = 0; i < n; ++i)
        v.push_back(
            msg(std::wstring(static_cast<std::size_t>(5 + (i * 37) % 150), L'x'), i % 3 == 0));
    return v;
}

constexpr int kBar = 17;

TEST(ChatPanelLayout, RectanglesAt96And144Dpi) {
    ChatPanelLayout p = chatPanelLayout(768, 628, 96, kBar);
    EXPECT_EQ(p.header, (Rect{0, 0, 768, 40}));
    EXPECT_EQ(p.list, (Rect{0, 40, 768, 532}));
    EXPECT_EQ(p.scrollBar, (Rect{751, 40, 17, 532}));
    EXPECT_EQ(p.bottom, (Rect{0, 572, 768, 56}));
    EXPECT_EQ(p.block, (Rect{672, 6, 84, 28}));
    EXPECT_EQ(p.picture, (Rect{12, 578, 44, 44}));
    EXPECT_EQ(p.microphone, (Rect{64, 578, 44, 44}));
    EXPECT_EQ(p.file, (Rect{116, 578, 44, 44}));
    EXPECT_EQ(p.voiceClip, (Rect{168, 578, 44, 44}));
    EXPECT_EQ(p.input, (Rect{220, 578, 448, 44}));
    EXPECT_EQ(p.send, (Rect{680, 578, 76, 44}));

    // Every measure scaled on its own: 6 → 9, 28 → 42, 50 → 75, 44 → 66 at 144 DPI.
    ChatPanelLayout q = chatPanelLayout(1152, 942, 144, 25);
    EXPECT_EQ(q.header, (Rect{0, 0, 1152, 60}));
    EXPECT_EQ(q.list, (Rect{0, 60, 1152, 942 - 144}));
    EXPECT_EQ(q.block, (Rect{1152 - 144, 9, 126, 42}));
    EXPECT_EQ(q.voiceClip, (Rect{252, 942 - 75, 66, 66}));
    EXPECT_EQ(q.input, (Rect{330, 942 - 75, 1152 - 480, 66}));
}

TEST(ChatListLayoutTest, WrapWidthIsSixtyTwoPercentLessPadding) {
    EXPECT_EQ(chatWrapWidth(1000, 96), 620 - 24);
    EXPECT_EQ(chatWrapWidth(999, 96), 619 - 24); // truncated
    EXPECT_EQ(chatWrapWidth(1000, 144), 620 - 36);
    EXPECT_EQ(chatWrapWidth(30, 96), 1);
    EXPECT_EQ(chatWrapWidth(0, 96), 1);
}

TEST(ChatListLayoutTest, BubblesOfOthersAndOwn) {
    FakeMeasure fm;
    std::vector<ChatMessage> msgs = {msg(L"hello", false), msg(L"hi", true)};
    ChatListLayout l;
    chatLayoutSetView(l, msgs, 800 + kBar, 632, 96, kBar, fm.fn());
    ASSERT_EQ(l.width, 800);
    EXPECT_EQ(l.viewTop, 40);
    EXPECT_EQ(l.scroll.page, 536);
    EXPECT_EQ(l.scroll.offset, 0); // everything fits

    // Someone else's: header line, then a bubble of 5 × 8 + 24 by 20 + 20 at x 12.
    ChatItemGeometry a = chatItemGeometry(l, msgs[0], 0);
    EXPECT_TRUE(a.hasHeader);
    EXPECT_EQ(a.header, (Rect{12, 48, 776, 16}));
    EXPECT_EQ(a.bubble, (Rect{12, 64, 64, 40}));
    EXPECT_EQ(a.text, (Rect{24, 74, 40, 20}));
    EXPECT_EQ(a.time, (Rect{12, 106, 64, 14}));
    // Own: no header, right-aligned 12 from the list's right edge; it starts
    // 18 below the previous bubble.
    ChatItemGeometry b = chatItemGeometry(l, msgs[1], 1);
    EXPECT_FALSE(b.hasHeader);
    EXPECT_EQ(b.bubble, (Rect{800 - 12 - 40, 122, 40, 40}));
    EXPECT_EQ(l.ends, (std::vector<int>{8 + 16 + 40 + 18, 8 + 16 + 40 + 18 + 40 + 18}));
    EXPECT_EQ(chatContentHeight(l), 140);
    EXPECT_EQ(fm.widths, (std::vector<int>{496 - 24, 496 - 24}));
}

TEST(ChatListLayoutTest, MeasuresOnlyWhatChanged) {
    FakeMeasure fm;
    std::vector<ChatMessage> msgs = conversation(50);
    ChatListLayout l;
    chatLayoutSetView(l, msgs, 817, 632, 96, kBar, fm.fn());
    EXPECT_EQ(fm.calls, 50);
    chatLayoutSetView(l, msgs, 817, 632, 96, kBar, fm.fn()); // same size
    chatLayoutSetView(l, msgs, 817, 400, 96, kBar, fm.fn()); // height alone
    EXPECT_EQ(fm.calls, 50);
    msgs.push_back(msg(L"new", false));
    chatLayoutAppend(l, msgs, fm.fn());
    EXPECT_EQ(fm.calls, 51);
    chatLayoutSetView(l, msgs, 700, 400, 96, kBar, fm.fn()); // new width: all again
    EXPECT_EQ(fm.calls, 102);
    chatLayoutSetView(l, msgs, 700, 400, 120, kBar, fm.fn()); // new DPI: all again
    EXPECT_EQ(fm.calls, 153);
    chatLayoutReset(l, msgs, fm.fn());
    EXPECT_EQ(fm.calls, 204);
    // Painting asks nothing of the measurer.
    ChatVisibleRange r = chatVisibleRange(l);
    for (std::size_t i = r.first; i < r.last; ++i)
        chatItemGeometry(l, msgs[i], i);
    EXPECT_EQ(fm.calls, 204);
}

TEST(ChatListLayoutTest, OpensAtTheNewestMessage) {
    FakeMeasure fm;
    std::vector<ChatMessage> msgs = conversation(200);
    ChatListLayout l;
    chatLayoutSetView(l, {}, 817, 632, 96, kBar, fm.fn());
    chatLayoutReset(l, msgs, fm.fn());
    EXPECT_GT(scrollMax(l.scroll), 0);
    EXPECT_EQ(l.scroll.offset, scrollMax(l.scroll));
    EXPECT_TRUE(scrollAtEnd(l.scroll));
    ChatVisibleRange r = chatVisibleRange(l);
    EXPECT_EQ(r.last, msgs.size());
    // The newest bubble's time line is inside the list area.
    ChatItemGeometry g = chatItemGeometry(l, msgs.back(), msgs.size() - 1);
    EXPECT_LE(g.time.y + g.time.height, l.viewTop + l.scroll.page);

    // Opening another conversation shows its newest message too.
    std::vector<ChatMessage> few = conversation(2);
    chatLayoutReset(l, few, fm.fn());
    EXPECT_EQ(l.scroll.offset, 0);
}

TEST(ChatListLayoutTest, FollowsNewMessagesOnlyFromTheBottom) {
    FakeMeasure fm;
    std::vector<ChatMessage> msgs = conversation(100);
    ChatListLayout l;
    chatLayoutSetView(l, msgs, 817, 632, 96, kBar, fm.fn());
    ASSERT_TRUE(scrollAtEnd(l.scroll));

    msgs.push_back(msg(std::wstring(300, L'y'), false));
    const int before = l.scroll.offset;
    chatLayoutAppend(l, msgs, fm.fn());
    EXPECT_GT(l.scroll.offset, before);
    EXPECT_TRUE(scrollAtEnd(l.scroll));
    EXPECT_EQ(chatVisibleRange(l).last, msgs.size());

    // Reading older messages: a new one does not move the view.
    ASSERT_TRUE(scrollPages(l.scroll, -3));
    const int reading = l.scroll.offset;
    const ChatVisibleRange shown = chatVisibleRange(l);
    msgs.push_back(msg(L"another", false));
    chatLayoutAppend(l, msgs, fm.fn());
    EXPECT_EQ(l.scroll.offset, reading);
    EXPECT_EQ(chatVisibleRange(l), shown);
    EXPECT_FALSE(scrollAtEnd(l.scroll));
}

TEST(ChatListLayoutTest, ShortConversationsFollowToo) {
    FakeMeasure fm;
    std::vector<ChatMessage> msgs;
    ChatListLayout l;
    chatLayoutSetView(l, msgs, 817, 632, 96, kBar, fm.fn());
    EXPECT_EQ(chatVisibleRange(l), (ChatVisibleRange{0, 0}));
    EXPECT_EQ(scrollBarValues(l.scroll).max, 0);
    for (int i = 0; i < 30; ++i) {
        msgs.push_back(msg(L"line " + std::to_wstring(i), i % 2 == 0));
        chatLayoutAppend(l, msgs, fm.fn());
        EXPECT_EQ(l.scroll.offset, scrollMax(l.scroll)) << i;
        EXPECT_EQ(chatVisibleRange(l).last, msgs.size()) << i;
    }
    EXPECT_GT(l.scroll.offset, 0);
}

TEST(ChatListLayoutTest, ResizeKeepsTheMessageBeingRead) {
    FakeMeasure fm;
    std::vector<ChatMessage> msgs = conversation(300);
    ChatListLayout l;
    chatLayoutSetView(l, msgs, 817, 632, 96, kBar, fm.fn());
    scrollTo(l.scroll, l.ends[119] + 5); // 5 px into message 120
    ASSERT_EQ(chatVisibleRange(l).first, 120u);

    chatLayoutSetView(l, msgs, 517, 632, 96, kBar, fm.fn()); // narrower: taller bubbles
    EXPECT_EQ(chatVisibleRange(l).first, 120u);
    EXPECT_EQ(l.scroll.offset, l.ends[119] + 5);
    chatLayoutSetView(l, msgs, 1217, 900, 96, kBar, fm.fn());
    EXPECT_EQ(chatVisibleRange(l).first, 120u);

    // At the bottom, a resize stays at the bottom.
    scrollTo(l.scroll, scrollMax(l.scroll));
    chatLayoutSetView(l, msgs, 517, 500, 96, kBar, fm.fn());
    EXPECT_TRUE(scrollAtEnd(l.scroll));
    chatLayoutSetView(l, msgs, 517, 800, 96, kBar, fm.fn());
    EXPECT_TRUE(scrollAtEnd(l.scroll));
}

// The binary search must pick exactly the messages a walk over all of them would.
TEST(ChatListLayoutTest, VisibleRangeMatchesAFullWalk) {
    FakeMeasure fm;
    std::vector<ChatMessage> msgs = conversation(120);
    ChatListLayout l;
    chatLayoutSetView(l, msgs, 617, 500, 96, kBar, fm.fn());
    for (int offset = 0; offset <= scrollMax(l.scroll); offset += 7) {
        scrollTo(l.scroll, offset);
        std::size_t first = msgs.size(), last = 0;
        for (std::size_t i = 0; i < msgs.size(); ++i) {
            const int top = i == 0 ? 8 : l.ends[i - 1];
            if (l.ends[i] > offset && top < offset + l.scroll.page) {
                first = std::min(first, i);
                last = i + 1;
            }
        }
        ChatVisibleRange r = chatVisibleRange(l);
        EXPECT_EQ(r.first, first) << offset;
        EXPECT_EQ(r.last, last) << offset;
        // Each visible message really overlaps the list area on screen.
        for (std::size_t i = r.first; i < r.last; ++i) {
            ChatItemGeometry g = chatItemGeometry(l, msgs[i], i);
            const int top = g.hasHeader ? g.header.y : g.bubble.y;
            EXPECT_LT(top, l.viewTop + l.scroll.page);
            EXPECT_GT(g.bubble.y + g.bubble.height + 18, l.viewTop);
        }
    }
}

TEST(ChatListLayoutTest, ScrollingStaysInRange) {
    FakeMeasure fm;
    std::vector<ChatMessage> msgs = conversation(100);
    ChatListLayout l;
    chatLayoutSetView(l, msgs, 817, 632, 96, kBar, fm.fn());
    const int max = scrollMax(l.scroll);
    EXPECT_EQ(chatContentHeight(l) - max, l.scroll.page);

    EXPECT_TRUE(scrollTo(l.scroll, -50));
    EXPECT_EQ(l.scroll.offset, 0);
    EXPECT_FALSE(scrollLines(l.scroll, -1)); // already at the top
    EXPECT_TRUE(scrollLines(l.scroll, 3));
    EXPECT_EQ(l.scroll.offset, 60);
    EXPECT_TRUE(scrollWheel(l.scroll, -120, 3)); // one notch toward the user: down 3 lines
    EXPECT_EQ(l.scroll.offset, 120);
    EXPECT_TRUE(scrollWheel(l.scroll, 40, 3)); // a third of a notch up: one line
    EXPECT_EQ(l.scroll.offset, 100);
    EXPECT_FALSE(scrollWheel(l.scroll, 120, 0));  // scrolling switched off
    EXPECT_TRUE(scrollWheel(l.scroll, -120, -1)); // a page per notch
    EXPECT_EQ(l.scroll.offset, 100 + l.scroll.page - 20);
    EXPECT_TRUE(scrollPages(l.scroll, -1));
    EXPECT_EQ(l.scroll.offset, 100);
    EXPECT_TRUE(scrollPages(l.scroll, 1000000));
    EXPECT_EQ(l.scroll.offset, max);
    EXPECT_FALSE(scrollTo(l.scroll, max + 1));
    EXPECT_TRUE(scrollWheel(l.scroll, 120 * 100000, 100));
    EXPECT_EQ(l.scroll.offset, 0);

    ScrollBarValues bar = scrollBarValues(l.scroll);
    EXPECT_EQ(bar.max, chatContentHeight(l) - 1);
    EXPECT_EQ(bar.page, l.scroll.page);
    EXPECT_EQ(bar.pos, 0);
    // The bar's last position is the last offset.
    EXPECT_EQ(bar.max - bar.page + 1, max);

    EXPECT_EQ(l.scroll.line, 20);
    ChatListLayout big;
    chatLayoutSetView(big, msgs, 817, 632, 144, kBar, fm.fn());
    EXPECT_EQ(big.scroll.line, 30);
}

TEST(ChatListLayoutTest, NothingIsMeasuredBeforeThePanelHasASize) {
    FakeMeasure fm;
    std::vector<ChatMessage> msgs = conversation(40);
    ChatListLayout l;
    chatLayoutReset(l, msgs, fm.fn());
    msgs.push_back(msg(L"x", false));
    chatLayoutAppend(l, msgs, fm.fn());
    EXPECT_EQ(fm.calls, 0);
    EXPECT_EQ(chatVisibleRange(l), (ChatVisibleRange{0, 0}));
    chatLayoutSetView(l, msgs, 817, 632, 96, kBar, fm.fn());
    EXPECT_EQ(fm.calls, 41);
    EXPECT_TRUE(scrollAtEnd(l.scroll));
    EXPECT_GT(l.scroll.offset, 0);
    EXPECT_EQ(chatVisibleRange(l).last, msgs.size());
}

TEST(ChatListLayoutTest, TinyPanelShowsNothingAndDoesNotBreak) {
    FakeMeasure fm;
    std::vector<ChatMessage> msgs = conversation(10);
    ChatListLayout l;
    chatLayoutSetView(l, msgs, 10, 50, 96, kBar, fm.fn());
    EXPECT_EQ(l.width, 0);
    EXPECT_EQ(l.scroll.page, 0);
    ChatVisibleRange r = chatVisibleRange(l);
    EXPECT_EQ(r.first, r.last);
    EXPECT_EQ(fm.widths.back(), 1);
}

// The history from the keyboard: the current message moves and stays in view.
TEST(ChatHistoryKeys, MessagesComeIntoViewOneByOne) {
    FakeMeasure fm;
    std::vector<ChatMessage> msgs = conversation(60);
    ChatListLayout l;
    chatLayoutSetView(l, msgs, 817, 632, 96, kBar, fm.fn());
    ASSERT_TRUE(scrollAtEnd(l.scroll));
    auto inView = [&l](int i) {
        const ChatSpan s = chatMessageSpan(l, static_cast<std::size_t>(i));
        return s.top >= l.scroll.offset && s.top + s.height <= l.scroll.offset + l.scroll.page;
    };

    // Without a current message Up starts at the last one in view (the newest).
    int current = chatHistoryKey(l, -1, ListKey::Up);
    EXPECT_EQ(current, 59);
    // Walking up to the first message keeps each one wholly in view.
    for (int expected = 58; expected >= 0; --expected) {
        current = chatHistoryKey(l, current, ListKey::Up);
        ASSERT_EQ(current, expected);
        EXPECT_TRUE(inView(current)) << current;
    }
    EXPECT_EQ(l.scroll.offset, 0);
    EXPECT_EQ(chatHistoryKey(l, 0, ListKey::Up), 0); // no further
    EXPECT_EQ(chatHistoryKey(l, current, ListKey::Down), 1);

    // End goes to the newest and the view follows new messages again.
    current = chatHistoryKey(l, 1, ListKey::End);
    EXPECT_EQ(current, 59);
    EXPECT_TRUE(scrollAtEnd(l.scroll));
    msgs.push_back(msg(L"new", false));
    chatLayoutAppend(l, msgs, fm.fn());
    EXPECT_TRUE(scrollAtEnd(l.scroll));
    EXPECT_EQ(chatHistoryKey(l, current, ListKey::Home), 0);
    EXPECT_EQ(l.scroll.offset, 0);
    msgs.push_back(msg(L"newer", false));
    chatLayoutAppend(l, msgs, fm.fn());
    EXPECT_EQ(l.scroll.offset, 0); // away from the end the view stays
}

TEST(ChatHistoryKeys, PagesTakeTheFirstOrLastMessageInView) {
    FakeMeasure fm;
    std::vector<ChatMessage> msgs = conversation(80);
    ChatListLayout l;
    chatLayoutSetView(l, msgs, 817, 632, 96, kBar, fm.fn());
    const int bottom = l.scroll.offset;
    int current = chatHistoryKey(l, 79, ListKey::PageUp);
    EXPECT_EQ(l.scroll.offset, bottom - scrollPageStep(l.scroll));
    // The first message that starts inside the view.
    const ChatSpan s = chatMessageSpan(l, static_cast<std::size_t>(current));
    EXPECT_GE(s.top, l.scroll.offset);
    EXPECT_LT(chatMessageSpan(l, static_cast<std::size_t>(current - 1)).top, l.scroll.offset);

    const int before = l.scroll.offset;
    current = chatHistoryKey(l, current, ListKey::PageDown);
    EXPECT_EQ(l.scroll.offset, std::min(before + scrollPageStep(l.scroll), scrollMax(l.scroll)));
    EXPECT_EQ(current, 79); // back at the end: the newest
    // From the top, Page Up stays on the first message.
    chatHistoryKey(l, current, ListKey::Home);
    EXPECT_EQ(chatHistoryKey(l, 0, ListKey::PageUp), 0);
    // A page down from the top takes the last message that ends in view.
    current = chatHistoryKey(l, 0, ListKey::PageDown);
    const ChatSpan last = chatMessageSpan(l, static_cast<std::size_t>(current));
    EXPECT_LE(last.top + last.height, l.scroll.offset + l.scroll.page);
    const ChatSpan next = chatMessageSpan(l, static_cast<std::size_t>(current + 1));
    EXPECT_GT(next.top + next.height, l.scroll.offset + l.scroll.page);
}

TEST(ChatHistoryKeys, AnEmptyHistoryHasNoCurrentMessage) {
    FakeMeasure fm;
    std::vector<ChatMessage> none;
    ChatListLayout l;
    chatLayoutSetView(l, none, 817, 632, 96, kBar, fm.fn());
    for (ListKey k : {ListKey::Up, ListKey::Down, ListKey::PageUp, ListKey::PageDown, ListKey::Home,
                      ListKey::End})
        EXPECT_EQ(chatHistoryKey(l, -1, k), -1);
    EXPECT_EQ(chatMessageSpan(l, 3).height, 0);
}

TEST(ChatHistoryKeys, AMessageIsReadAsSenderTimeAndText) {
    ChatMessage other = msg(L"明天见", false);
    other.senderName = L"李娜";
    other.senderDetail = L"软件工程";
    other.timeText = L"09:05";
    EXPECT_EQ(chatAccessibleName(other), L"李娜 · 软件工程，09:05，明天见");
    other.ai = true;
    other.senderDetail.clear();
    EXPECT_EQ(chatAccessibleName(other), L"李娜 · 机器人，09:05，明天见");
    // Own messages have no sender line: the own name is read instead.
    ChatMessage mine = msg(L"[图片]", true);
    mine.senderName = L"张伟";
    EXPECT_EQ(chatAccessibleName(mine), L"张伟，[图片]");
}

} // namespace
