/*
 * Does the arithmetic of a scrolled view without touching any window. Requests by line, page,
 * wheel or thumb are turned into a pixel offset, and the writes to it are clamped between 0 and
 * scrollMax. The moving functions return whether the offset changed, so a caller can skip needless
 * redrawing. Thumb placement and its inverse share the same geometry, which keeps painting, hit
 * testing and dragging in agreement.
 */
#include "ui/scroll_model.h"

#include <algorithm>
#include <climits>

namespace zel {

namespace {

void clamp(ScrollModel& m) {
    m.offset = std::clamp(m.offset, 0, scrollMax(m));
}

} // namespace

int scrollMax(const ScrollModel& m) {
    // Content 1000 in a page of 200 gives 800; content that fits gives 0.
    return std::max(0, m.content - std::max(0, m.page));
}

bool scrollAtEnd(const ScrollModel& m) {
    return m.offset >= scrollMax(m);
}

bool scrollNeeded(const ScrollModel& m) {
    return m.content > std::max(0, m.page);
}

void scrollSetExtent(ScrollModel& m, int content, int page, int line, bool followEnd) {
    // Has to be read before the extent changes, since growing content would move the end away from
    // the old offset.
    const bool wasAtEnd = scrollAtEnd(m);
    m.content = std::max(0, content);
    m.page = std::max(0, page);
    m.line = std::max(1, line);
    if (followEnd && wasAtEnd)
        m.offset = scrollMax(m);
    else
        clamp(m);
}

bool scrollTo(ScrollModel& m, std::int64_t offset) {
    const int before = m.offset;
    // Clamped in 64 bits before narrowing, so a large step stops at an end instead of overflowing.
    m.offset = static_cast<int>(std::clamp<std::int64_t>(offset, 0, scrollMax(m)));
    return m.offset != before;
}

bool scrollBy(ScrollModel& m, std::int64_t pixels) {
    return scrollTo(m, std::int64_t{m.offset} + pixels);
}

bool scrollLines(ScrollModel& m, int lines) {
    return scrollBy(m, std::int64_t{lines} * m.line);
}

int scrollPageStep(const ScrollModel& m) {
    return std::max(m.line, m.page - m.line);
}

bool scrollPages(ScrollModel& m, int pages) {
    return scrollBy(m, std::int64_t{pages} * scrollPageStep(m));
}

bool scrollWheel(ScrollModel& m, int delta, int linesPerNotch) {
    // A notch never moves further than any content reaches, so the product stays in range.
    const std::int64_t perNotch =
        linesPerNotch < 0 ? std::int64_t{scrollPageStep(m)}
                          : std::min<std::int64_t>(std::int64_t{linesPerNotch} * m.line, INT_MAX);
    // In pixels × 120, with what earlier turns left over.
    const std::int64_t turned = std::int64_t{m.wheelRest} + std::int64_t{delta} * perNotch;
    // Three lines of 17 pixels make 51 per notch. A delta of 30 gives 1530, so 12 pixels with 90
    // left over; the next 30 gives 1620, so 13 pixels with 60 left. Slow, fine turns thus lose
    // nothing.
    const std::int64_t pixels = turned / 120;
    m.wheelRest = static_cast<int>(turned - pixels * 120);
    // A notch away from the user (positive) moves the view up.
    const bool moved = scrollBy(m, -pixels);
    // At an end the rest would only delay the first turn back.
    if (m.offset == 0 || m.offset == scrollMax(m)) m.wheelRest = 0;
    return moved;
}

bool scrollToEnd(ScrollModel& m) {
    return scrollTo(m, scrollMax(m));
}

bool scrollToShow(ScrollModel& m, int top, int height) {
    const std::int64_t bottom = std::int64_t{top} + std::max(0, height);
    // An item above the view, or taller than the page, is aligned at its top. One that runs past
    // the bottom moves the view just far enough: offset 100, page 200 and an item from 290 to 320
    // give offset 120.
    if (top < m.offset || bottom - top > m.page) return scrollTo(m, top);
    if (bottom > std::int64_t{m.offset} + m.page) return scrollTo(m, bottom - m.page);
    return false;
}

bool scrollApply(ScrollModel& m, ScrollRequest request, int thumb) {
    switch (request) {
    case ScrollRequest::LineUp:
        return scrollLines(m, -1);
    case ScrollRequest::LineDown:
        return scrollLines(m, 1);
    case ScrollRequest::PageUp:
        return scrollPages(m, -1);
    case ScrollRequest::PageDown:
        return scrollPages(m, 1);
    case ScrollRequest::Top:
        return scrollTo(m, 0);
    case ScrollRequest::Bottom:
        return scrollToEnd(m);
    case ScrollRequest::Thumb:
        break;
    }
    return scrollTo(m, thumb);
}

ScrollThumb scrollThumb(const ScrollModel& m, int track, int minThumb) {
    if (!scrollNeeded(m) || track <= 0) return {};
    const std::int64_t content = m.content;
    // Track 100, content 1000 and page 200 give length 20 and travel 80; offset 400 of 800 then
    // puts the top at 40.
    const int length = static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{track} * m.page / content, minThumb, track));
    const int travel = track - length;
    const int max = scrollMax(m);
    // Rounded to the nearest pixel, as the thumb's drag rounds back to an offset.
    const int top =
        max > 0 ? static_cast<int>((std::int64_t{travel} * m.offset + max / 2) / max) : 0;
    return {top, length};
}

int scrollOffsetForThumb(const ScrollModel& m, int track, int minThumb, int thumbTop) {
    const ScrollThumb t = scrollThumb(m, track, minThumb);
    const int travel = track - t.length;
    if (travel <= 0) return 0;
    const std::int64_t top = std::clamp(thumbTop, 0, travel);
    // Rounded to the nearest offset, so the thumb lands where it was put.
    const std::int64_t max = scrollMax(m);
    // The inverse of scrollThumb: in the same example, a top of 40 gives (40 * 800 + 40) / 80,
    // which is offset 400.
    return static_cast<int>((top * max + travel / 2) / travel);
}

ScrollBarPart scrollBarPartAt(const ScrollModel& m, int track, int minThumb, int y) {
    const ScrollThumb t = scrollThumb(m, track, minThumb);
    if (t.length == 0 || y < 0 || y >= track) return ScrollBarPart::None;
    if (y < t.top) return ScrollBarPart::PageUp;
    // The thumb covers top up to but not including top + length, so the three parts neither
    // overlap nor leave a gap.
    if (y >= t.top + t.length) return ScrollBarPart::PageDown;
    return ScrollBarPart::Thumb;
}

ScrollBarValues scrollBarValues(const ScrollModel& m) {
    ScrollBarValues v;
    v.needed = scrollNeeded(m);
    // Scroll bar ranges include their last value, so content 1000 ends at 999.
    v.max = std::max(0, m.content - 1);
    v.page = std::max(0, m.page);
    v.pos = m.offset;
    return v;
}

} // namespace zel
