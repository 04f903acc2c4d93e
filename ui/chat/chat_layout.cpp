/*
 * Turns a client size, a DPI and measured text into pixel rectangles for the chat panel, and keeps
 * the message list's scroll position in step with them. chatLayoutSetView places the list and
 * gives it a width; until then measuring is skipped. The range, geometry, span and key functions
 * read the running bottoms in ends, so extents, ends and the scroll extent are updated together
 * when messages or the width change. Content y starts at 0 above the first message's padding;
 * viewTop and the scroll offset turn it into client y.
 */
#include "ui/chat/chat_layout.h"

#include <algorithm>
#include <cstdint>

namespace zel {

// The 96 taken off the height is the 40 of the header plus the 56 of the bottom strip. In that
// strip the controls start at 12, 64, 116, 168 and 220, each 44 wide with a gap of 8, and the
// input ends 12 before the send button. Sizes are not clamped here, so a very small client gives
// negative ones; chatLayoutSetView limits the list height itself.
ChatPanelLayout chatPanelLayout(int w, int h, int dpi, int scrollBarWidth) {
    auto s = [dpi](int v) { return scaleMetric(v, dpi); };
    ChatPanelLayout p;
    p.header = {0, 0, w, s(40)};
    p.list = {0, s(40), w, h - s(96)};
    p.scrollBar = {w - scrollBarWidth, s(40), scrollBarWidth, h - s(96)};
    p.bottom = {0, h - s(56), w, s(56)};
    p.block = {w - s(96), s(6), s(84), s(28)};
    p.picture = {s(12), h - s(50), s(44), s(44)};
    p.microphone = {s(64), h - s(50), s(44), s(44)};
    p.file = {s(116), h - s(50), s(44), s(44)};
    p.voiceClip = {s(168), h - s(50), s(44), s(44)};
    p.input = {s(220), h - s(50), w - s(320), s(44)};
    p.send = {w - s(88), h - s(50), s(76), s(44)};
    return p;
}

int chatWrapWidth(int listWidth, int dpi) {
    // The product is taken in 64 bits so a large width cannot overflow it. With unscaled metrics a
    // list 500 wide gives 310 - 24 = 286 for the text; the 24 come back as bubble padding.
    int maxWidth = static_cast<int>(static_cast<int64_t>(listWidth) * 62 / 100);
    return std::max(1, maxWidth - scaleMetric(24, dpi));
}

namespace {

int topPad(const ChatListLayout& l) {
    return scaleMetric(8, l.dpi);
}

int topOf(const ChatListLayout& l, std::size_t i) {
    return i == 0 ? topPad(l) : l.ends[i - 1];
}

// Adds up the parts that chatItemGeometry places, so the two have to change together. With
// unscaled metrics a text 20 high takes 16 + 20 + 20 + 18 = 74, or 58 for an own message, which
// has no sender line.
int messageHeight(const ChatListLayout& l, const ChatMessage& m, const TextExtent& e) {
    const int header = m.mine ? 0 : scaleMetric(16, l.dpi);
    return header + e.height + scaleMetric(20, l.dpi) + scaleMetric(18, l.dpi);
}

void pushMessage(ChatListLayout& l, const ChatMessage& m, const MeasureText& measure) {
    TextExtent e = measure(m.displayText, chatWrapWidth(l.width, l.dpi));
    const int top = l.ends.empty() ? topPad(l) : l.ends.back();
    l.extents.push_back(e);
    l.ends.push_back(top + messageHeight(l, m, e));
}

void measureAll(ChatListLayout& l, const std::vector<ChatMessage>& messages,
                const MeasureText& measure) {
    l.extents.clear();
    l.ends.clear();
    if (l.width < 0) return; // not placed yet: measured once the panel has a size
    l.extents.reserve(messages.size());
    l.ends.reserve(messages.size());
    for (const ChatMessage& m : messages)
        pushMessage(l, m, measure);
}

// The scroll extents for the measured messages and a list area `height` high.
void updateExtent(ChatListLayout& l, int height, bool followEnd) {
    scrollSetExtent(l.scroll, chatContentHeight(l), height, scaleMetric(20, l.dpi), followEnd);
}

// Finds the first message whose bottom lies below the offset, or the message count when there is
// none. The binary search needs ends in ascending order. With ends 66 and 140 an offset of 66
// gives message 1, as message 0 has just left the view.
std::size_t firstVisible(const ChatListLayout& l) {
    return static_cast<std::size_t>(
        std::upper_bound(l.ends.begin(), l.ends.end(), l.scroll.offset) - l.ends.begin());
}

} // namespace

int chatContentHeight(const ChatListLayout& l) {
    return l.ends.empty() ? 0 : l.ends.back();
}

void chatLayoutSetView(ChatListLayout& l, const std::vector<ChatMessage>& messages, int clientWidth,
                       int clientHeight, int dpi, int scrollBarWidth, const MeasureText& measure) {
    const ChatPanelLayout panel = chatPanelLayout(clientWidth, clientHeight, dpi, scrollBarWidth);
    const int width = std::max(0, clientWidth - std::max(0, scrollBarWidth));
    // The end test, the anchor and the depth into it describe the old layout, so they are read
    // before anything is measured again.
    const bool wasAtBottom = scrollAtEnd(l.scroll);
    // The new width is at least 0, so a list still at its initial -1 is measured on the first
    // call.
    const bool remeasure = width != l.width || dpi != l.dpi || l.extents.size() != messages.size();

    // The message at the top of the view and how far into it the view starts.
    std::size_t anchor = firstVisible(l);
    int into = anchor < l.ends.size() ? l.scroll.offset - topOf(l, anchor) : 0;

    l.viewTop = panel.list.y;
    if (remeasure) {
        l.width = width;
        l.dpi = dpi;
        measureAll(l, messages, measure);
    }
    updateExtent(l, std::max(0, panel.list.height), false);
    if (wasAtBottom) {
        scrollToEnd(l.scroll);
        return;
    }
    if (remeasure && anchor < l.ends.size()) {
        // A message can get shorter at the new width, so the old depth is limited to its new
        // height: 50 pixels into a message that shrinks to 40 becomes 39.
        const int height = l.ends[anchor] - topOf(l, anchor);
        scrollTo(l.scroll, topOf(l, anchor) + std::clamp(into, 0, std::max(0, height - 1)));
    }
}

void chatLayoutReset(ChatListLayout& l, const std::vector<ChatMessage>& messages,
                     const MeasureText& measure) {
    measureAll(l, messages, measure);
    updateExtent(l, l.scroll.page, false);
    scrollToEnd(l.scroll);
}

void chatLayoutAppend(ChatListLayout& l, const std::vector<ChatMessage>& messages,
                      const MeasureText& measure) {
    if (l.width < 0) return;
    // Holds only when the caller has already added the message to the vector and the earlier ones
    // are measured.
    if (messages.size() == l.extents.size() + 1) {
        pushMessage(l, messages.back(), measure);
    } else {
        measureAll(l, messages, measure); // out of step with the list: start over
    }
    // A view at the bottom follows the new message; any other stays where it is.
    updateExtent(l, l.scroll.page, true);
}

ChatVisibleRange chatVisibleRange(const ChatListLayout& l) {
    const std::size_t n = l.ends.size();
    const std::size_t first = firstVisible(l);
    if (first >= n || l.scroll.page <= 0) return {first < n ? first : n, first < n ? first : n};
    const int edge = l.scroll.offset + l.scroll.page;
    // A very low view can end inside the padding above the first message and show none.
    if (topOf(l, first) >= edge) return {first, first};
    // Message j is below the view once its top (the previous message's end) reaches the edge.
    std::size_t last = static_cast<std::size_t>(
                           std::lower_bound(l.ends.begin() + static_cast<std::ptrdiff_t>(first),
                                            l.ends.end(), edge) -
                           l.ends.begin()) +
                       1;
    // With ends 66, 140 and 198, offset 70 and page 70, the edge is 140: the search stops at
    // message 1 and the range is [1, 2). An edge beyond the last end would count one too many,
    // hence the limit.
    return {first, std::min(last, n)};
}

ChatItemGeometry chatItemGeometry(const ChatListLayout& l, const ChatMessage& m, std::size_t i) {
    auto s = [&l](int v) { return scaleMetric(v, l.dpi); };
    ChatItemGeometry g;
    if (i >= l.extents.size()) return g;
    const TextExtent e = l.extents[i];
    int y = l.viewTop + topOf(l, i) - l.scroll.offset;
    if (!m.mine) {
        g.hasHeader = true;
        g.header = {s(12), y, l.width - 2 * s(12), s(16)};
        y += s(16);
    }
    const int bubbleWidth = e.width + s(24);
    const int bubbleHeight = e.height + s(20);
    // Own bubbles are set from the right: in a list 500 wide a text 100 wide gives a bubble of 124
    // starting at 500 - 12 - 124 = 364.
    const int left = m.mine ? l.width - s(12) - bubbleWidth : s(12);
    g.bubble = {left, y, bubbleWidth, bubbleHeight};
    g.text = {left + s(12), y + s(10), bubbleWidth - 2 * s(12), bubbleHeight - 2 * s(10)};
    g.time = {left, y + bubbleHeight + s(2), bubbleWidth, s(16) - s(2)};
    return g;
}

ChatSpan chatMessageSpan(const ChatListLayout& l, std::size_t i) {
    if (i >= l.ends.size()) return {};
    // The first message takes the padding above it along.
    const int top = i == 0 ? 0 : topOf(l, i);
    return {top, l.ends[i] - top};
}

int chatHistoryKey(ChatListLayout& l, int current, ListKey key) {
    const std::size_t n = l.ends.size();
    ScrollModel& m = l.scroll;
    if (n == 0) {
        // Nothing to make current; the keys still scroll what there is.
        if (key == ListKey::Home) scrollTo(m, 0);
        if (key == ListKey::End) scrollToEnd(m);
        return -1;
    }
    const int last = static_cast<int>(n) - 1;
    auto show = [&l, &m](int i) {
        const ChatSpan span = chatMessageSpan(l, static_cast<std::size_t>(i));
        scrollToShow(m, span.top, span.height);
        return i;
    };
    switch (key) {
    case ListKey::Home:
        scrollTo(m, 0);
        return 0;
    case ListKey::End:
        scrollToEnd(m);
        return last;
    case ListKey::Up:
    case ListKey::Down: {
        // An index outside the list counts as no current message, so the step starts from what is
        // in view.
        if (current < 0 || current > last) {
            const ChatVisibleRange shown = chatVisibleRange(l);
            if (shown.first >= shown.last) return show(key == ListKey::Up ? last : 0);
            return show(static_cast<int>(key == ListKey::Up ? shown.last - 1 : shown.first));
        }
        return show(std::clamp(current + (key == ListKey::Up ? -1 : 1), 0, last));
    }
    case ListKey::PageUp:
    case ListKey::PageDown:
        break;
    }
    const bool up = key == ListKey::PageUp;
    scrollPages(m, up ? -1 : 1);
    if (up && m.offset == 0) return 0;
    if (!up && scrollAtEnd(m)) return last;
    // The first message that starts in view, or the last that ends in view.
    const ChatVisibleRange shown = chatVisibleRange(l);
    if (shown.first >= shown.last) return up ? 0 : last;
    // When one tall message fills the view, nothing starts or ends inside it and the loops find
    // nothing; the partly shown message is taken instead.
    if (up) {
        for (std::size_t i = shown.first; i < shown.last; ++i)
            if (topOf(l, i) >= m.offset) return static_cast<int>(i);
        return static_cast<int>(shown.first);
    }
    // The comparison uses the value before the decrement, so the body sees last - 1 down to first
    // and the unsigned index can reach 0.
    for (std::size_t i = shown.last; i-- > shown.first;)
        if (l.ends[i] <= m.offset + m.page) return static_cast<int>(i);
    return static_cast<int>(shown.last - 1);
}

std::wstring chatAccessibleName(const ChatMessage& m) {
    // chatHeaderLine is empty for own messages, so their name comes straight from the record.
    const std::wstring sender = m.mine ? m.senderName : chatHeaderLine(m);
    return accessibleName({sender, m.timeText, m.displayText});
}

} // namespace zel
