// Geometry of the chat panel: the placement of its strips and controls, and
// the message list with its scroll position.
//
// The message list keeps one measured text extent per message and the running
// bottoms of the messages, so a paint only has to look at the messages it
// shows: the visible range is found by binary search, and text is measured
// again only when the list's width (or the DPI) changes. Text measurement is
// the caller's (the window measures with its font, word-wrapped); the scroll
// position lives in the layout's ScrollModel (ui/scroll_model.h): its page is
// the list area's height and a line 20 units.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "ui/access_rules.h"
#include "ui/chat/chat_message.h"
#include "ui/metrics.h"
#include "ui/scroll_model.h"

namespace zel {

// The panel's fixed parts for a client area of width × height device pixels.
struct ChatPanelLayout {
    Rect header;    // painted strip
    Rect list;      // message list area (the scroll bar sits at its right edge)
    Rect scrollBar; // vertical scroll bar of the list
    Rect bottom;    // painted strip
    Rect block;     // block / unblock button
    Rect picture;
    Rect microphone;
    Rect file;
    Rect voiceClip;
    Rect input;
    Rect send;
};
ChatPanelLayout chatPanelLayout(int width, int height, int dpi, int scrollBarWidth);

// Size of a text drawn word-wrapped at a width: measured width and height.
struct TextExtent {
    int width = 0;
    int height = 0;
    bool operator==(const TextExtent&) const = default;
};
// The measurer breaks lines at the width, and words longer than a line too, so
// a bubble never grows past the wrap width.
using MeasureText = std::function<TextExtent(std::wstring_view text, int wrapWidth)>;

struct ChatListLayout {
    int dpi = 96;
    int width = -1;  // width the messages are laid out in (the list area without the bar)
    int viewTop = 0; // list area top, client coordinates
    std::vector<TextExtent> extents; // per message, at the current wrap width
    std::vector<int> ends;           // content y just below each message (gap included)
    // Content y shown at the list area's top; the page is the list area's height.
    ScrollModel scroll;
};

// Places the list in a panel of the given client size (call it first: nothing
// is measured before). When the width or the DPI changed, every message is
// measured again and the view keeps the message it showed at its top (or stays
// at the bottom when it was there); a change of height alone measures nothing.
void chatLayoutSetView(ChatListLayout& l, const std::vector<ChatMessage>& messages, int clientWidth,
                       int clientHeight, int dpi, int scrollBarWidth, const MeasureText& measure);

// The messages were replaced (a conversation opened, its history arrived):
// measure them all and show the newest.
void chatLayoutReset(ChatListLayout& l, const std::vector<ChatMessage>& messages,
                     const MeasureText& measure);

// One message was added at the end of `messages`: measure it alone. The view
// follows it when it was at the bottom and does not move otherwise.
void chatLayoutAppend(ChatListLayout& l, const std::vector<ChatMessage>& messages,
                      const MeasureText& measure);

// Width the bubble text wraps at for a list width.
int chatWrapWidth(int listWidth, int dpi);

int chatContentHeight(const ChatListLayout& l);

// Messages [first, last) that intersect the list area at the current offset.
struct ChatVisibleRange {
    std::size_t first = 0;
    std::size_t last = 0;
    bool operator==(const ChatVisibleRange&) const = default;
};
ChatVisibleRange chatVisibleRange(const ChatListLayout& l);

// Where message i is drawn, in client coordinates at the current offset.
struct ChatItemGeometry {
    bool hasHeader = false; // someone else's message: the sender line above the bubble
    Rect header;
    Rect bubble;
    Rect text; // the bubble inset by its padding
    Rect time; // below the bubble, as wide as it
};
ChatItemGeometry chatItemGeometry(const ChatListLayout& l, const ChatMessage& m, std::size_t i);

// ---- the history from the keyboard ----------------------------------------------

// The message a key makes current in the history (-1 when there is none)
// and the scrolling that goes with it: Up and Down step to the message
// before or after the current one and bring it into view (without a current
// one they start from the last or the first message in view); Page Up and
// Page Down scroll a page and take the first or the last message then in
// view; Home and End go to the first and the newest message (the view then
// follows new messages again).
int chatHistoryKey(ChatListLayout& l, int current, ListKey key);

// The span of message i in content coordinates: from its top (the list's
// top for the first message) to the top of the next one.
struct ChatSpan {
    int top = 0;
    int height = 0;
};
ChatSpan chatMessageSpan(const ChatListLayout& l, std::size_t i);

// What a screen reader reads for a message: the sender as drawn (the own
// name for the user's own messages), the time and the text.
std::wstring chatAccessibleName(const ChatMessage& m);

} // namespace zel
