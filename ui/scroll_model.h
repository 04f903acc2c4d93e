// One vertical scroll position over content taller than its view, shared by
// every view of the console that scrolls (the chat history, the list panel,
// the model panel's provider rows): the offset and its limits, the steps of
// a line, a page and a wheel turn, a scroll bar's thumb, bringing a span into
// view, and following the end of content that grows.
//
// Pure arithmetic in pixels; the views keep the extents up to date and a
// window adapter (ui/scroll_bar_win.h) maps scroll bar and wheel messages
// onto it. Offsets are worked out in 64 bits and always end within range.
#pragma once

#include <cstdint>

namespace zel {

struct ScrollModel {
    int offset = 0;  // content position shown at the view's top
    int content = 0; // height of the whole content
    int page = 0;    // height of the view
    int line = 1;    // one line step (at least 1)
    // What the wheel turned that did not yet make a whole pixel, in pixels
    // × 120 (a fine wheel or a touchpad reports small parts of a notch).
    int wheelRest = 0;
};

// Largest offset: 0 while the content fits.
int scrollMax(const ScrollModel& m);
// The view shows the end of the content (also when everything fits).
bool scrollAtEnd(const ScrollModel& m);
// The content is taller than the view: a scroll bar is needed.
bool scrollNeeded(const ScrollModel& m);

// New extents. The offset is brought back within range; with `followEnd`
// a view that showed the end before keeps showing it (content that grows at
// its end, a chat).
void scrollSetExtent(ScrollModel& m, int content, int page, int line, bool followEnd = false);

// Each of these returns true when the offset changed.
bool scrollTo(ScrollModel& m, std::int64_t offset);
bool scrollBy(ScrollModel& m, std::int64_t pixels);
bool scrollLines(ScrollModel& m, int lines);
// A page is the view's height less one line (at least one line), so one
// line of the last page stays in sight.
bool scrollPages(ScrollModel& m, int pages);
int scrollPageStep(const ScrollModel& m);
// A wheel turn of `delta` (120 per notch, positive away from the user, which
// scrolls up) with the system's lines per notch; a negative value there
// means a page per notch, 0 switches the wheel off. What a turn moves short
// of a whole pixel is kept for the next turn, so turns of a few units add up
// as one notch does; it is dropped at either end of the content.
bool scrollWheel(ScrollModel& m, int delta, int linesPerNotch);
// Goes to the end; a view there follows content added at the end.
bool scrollToEnd(ScrollModel& m);
// Keep-in-view: the smallest move that shows the span [top, top + height)
// (content coordinates) whole; a span taller than the view shows its top.
bool scrollToShow(ScrollModel& m, int top, int height);

// The requests a scroll bar makes.
enum class ScrollRequest { LineUp, LineDown, PageUp, PageDown, Top, Bottom, Thumb };
// `thumb`: the thumb's position for Thumb, ignored otherwise.
bool scrollApply(ScrollModel& m, ScrollRequest request, int thumb = 0);

// What a scroll bar shows: range 0 … max (the content less one pixel), the
// page and the position; `needed` while the content runs past the view.
struct ScrollBarValues {
    int max = 0;
    int page = 0;
    int pos = 0;
    bool needed = false;
    bool operator==(const ScrollBarValues&) const = default;
};
ScrollBarValues scrollBarValues(const ScrollModel& m);

// The console's own scroll bar along a track of `track` pixels: the thumb
// stands for the page and is at least `minThumb` long (never longer than
// the track); nothing while the content fits.
struct ScrollThumb {
    int top = 0;
    int length = 0;
    bool operator==(const ScrollThumb&) const = default;
};
ScrollThumb scrollThumb(const ScrollModel& m, int track, int minThumb);
// The offset that puts the thumb's top at `thumbTop` (dragging it).
int scrollOffsetForThumb(const ScrollModel& m, int track, int minThumb, int thumbTop);
// What a press at `y` along the track meets.
enum class ScrollBarPart { None, Thumb, PageUp, PageDown };
ScrollBarPart scrollBarPartAt(const ScrollModel& m, int track, int minThumb, int y);

} // namespace zel
