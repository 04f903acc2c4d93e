/*
 * Computes where the cards and strip controls lie and what a point hits, by integer arithmetic on
 * a ListLayout without window calls. listSetView and listSetRowCount store the inputs and refresh
 * the scroll extent, so they must run before the geometry is read. Painting goes from the visible
 * range to each card's rectangles; a press goes the other way, from a point to a row.
 */
#include "ui/lists/list_layout.h"

#include <algorithm>
#include <cstdint>

namespace zel {

namespace {

bool contains(const Rect& r, int x, int y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

int cardAreaHeight(const ListLayout& l) {
    return std::max(0, l.height - listFirstCardTop(l.dpi));
}

// Bounds of 2^30 leave room to add a card's height or a text offset without overflowing int.
int saturate(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30));
}

// The scroll extents for the rows and the size; the offset stays within range.
void updateExtent(ListLayout& l) {
    scrollSetExtent(l.scroll, listContentHeight(l), cardAreaHeight(l), listCardPitch(l.dpi));
}

} // namespace

int listFirstCardTop(int dpi) {
    return scaleMetric(kListFirstCardTop, dpi);
}

int listCardPitch(int dpi) {
    // At least 1, because the visible range, the page size and the hit test divide by it.
    return std::max(1, scaleMetric(kListCardPitch, dpi));
}

int listCardHeight(int dpi) {
    return scaleMetric(kListCardHeight, dpi);
}

int listContentHeight(const ListLayout& l) {
    return saturate(static_cast<int64_t>(l.rowCount) * listCardPitch(l.dpi));
}

// The width plays no part in the extent, so a second call that only narrows the view for the
// scroll bar cannot change whether the bar is needed.
void listSetView(ListLayout& l, int width, int height, int dpi) {
    l.width = width;
    l.height = height;
    l.dpi = dpi;
    updateExtent(l);
}

void listSetRowCount(ListLayout& l, std::size_t rows) {
    l.rowCount = rows;
    updateExtent(l);
}

Rect listHeaderButton(int dpi) {
    return {scaleMetric(12, dpi), scaleMetric(7, dpi), scaleMetric(96, dpi), scaleMetric(34, dpi)};
}

ListStrip listStrip(const ListLayout& l, bool headerShown, bool exportShown) {
    auto s = [&l](int v) { return scaleMetric(v, l.dpi); };
    ListStrip strip;
    strip.headerButton = listHeaderButton(l.dpi);
    strip.exportButton = strip.headerButton;
    if (headerShown) strip.exportButton.x += strip.headerButton.width + s(8);
    int used = s(12);
    if (headerShown) used = strip.headerButton.x + strip.headerButton.width + s(8);
    if (exportShown) used = strip.exportButton.x + strip.exportButton.width + s(8);
    const int right = l.width - s(12);
    // With both buttons at 96 DPI, used is 220; a 400 wide panel has right = 388, so the box gets
    // 168. With no room left the width is 0, not negative.
    const int width = std::clamp(right - used, 0, s(240));
    strip.searchBox = {right - width, s(10), width, s(28)};
    return strip;
}

ListCardGeometry listCardGeometry(const ListLayout& l, std::size_t i) {
    auto s = [&l](int v) { return scaleMetric(v, l.dpi); };
    ListCardGeometry g;
    const int top = saturate(listFirstCardTop(l.dpi) +
                             static_cast<int64_t>(i) * listCardPitch(l.dpi) - l.scroll.offset);
    const int left = s(10);
    const int right = l.width - s(10);
    g.card = {left, top, right - left, listCardHeight(l.dpi)};
    const int textLeft = left + s(14);
    const int textWidth = (right - s(14)) - textLeft;
    // Heights are differences of scaled edges, so each line's bottom falls exactly on its scaled
    // offset whatever the rounding.
    g.line1 = {textLeft, top + s(10), textWidth, s(30) - s(10)};
    g.line2 = {textLeft, top + s(32), textWidth, s(50) - s(32)};
    return g;
}

ListVisibleRange listVisibleRange(const ListLayout& l) {
    const int64_t n = static_cast<int64_t>(l.rowCount);
    // First card whose bottom is below the strip: pitch × i + height > offset.
    const int offset = l.scroll.offset;
    const int pitch = listCardPitch(l.dpi), height = listCardHeight(l.dpi);
    // Offset 56 gives 1, as card 0 has just gone. Smaller offsets need their own case: division
    // truncates toward zero, so offset 0 would also give 1.
    int64_t first = offset < height ? 0 : (offset - height) / pitch + 1;
    // Cards whose top is above the panel's bottom: pitch × i < area + offset.
    const int64_t reach = int64_t{cardAreaHeight(l)} + offset;
    // Rounds up: area 300 at offset 100 reaches 400, giving 7, since card 6 starts at 384.
    int64_t last = reach <= 0 ? 0 : (reach + pitch - 1) / pitch;
    first = std::min(first, n);
    last = std::clamp(last, first, n);
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
}

int listRowsPerPage(const ListLayout& l) {
    // n cards fit when the last one's bottom is inside: pitch × (n - 1) + height <= area.
    return std::max(1, (cardAreaHeight(l) - listCardHeight(l.dpi)) / listCardPitch(l.dpi) + 1);
}

bool listScrollToRow(ListLayout& l, std::size_t i) {
    // This top is measured from the first card, as the scroll offset is, so the strip's height is
    // not added. The row is capped before the multiplication.
    const int64_t top =
        static_cast<int64_t>(std::min<std::size_t>(i, 1u << 24)) * listCardPitch(l.dpi);
    return scrollToShow(l.scroll, static_cast<int>(saturate(top)), listCardHeight(l.dpi));
}

ListHit listHitTest(const ListLayout& l, int x, int y, bool buttonShown, bool rightPress) {
    const bool onButton = buttonShown && contains(listHeaderButton(l.dpi), x, y);
    const int firstTop = listFirstCardTop(l.dpi);
    if (onButton || y < firstTop) {
        if (buttonShown && !rightPress) return {ListHitKind::Header, -1};
        return {};
    }
    // At offset 0 and 96 DPI, y = 111 gives 63 / 64 = row 0, and y = 112 gives row 1. x is not
    // checked, so the side margins count as the row too.
    const int64_t r = (int64_t{y} - firstTop + l.scroll.offset) / listCardPitch(l.dpi);
    if (r < 0 || r >= static_cast<int64_t>(l.rowCount)) return {};
    return {ListHitKind::Row, static_cast<int>(r)};
}

} // namespace zel
