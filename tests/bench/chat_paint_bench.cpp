// Cost of one paint of the chat's message list holding 2,000 messages, as a
// ratio to one holding 20. A paint places the list for the panel's size, finds
// the visible messages and draws each of them (header line, bubble text, time);
// drawing and measuring are simulated by a walk over the text that costs what
// a real word-wrapping measurement costs: proportional to the text's length.
// The ratio must stay below 2: a paint costs what is visible, not the history.
#include "ui/chat/chat_layout.h"

#include "bench_util.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace zel;

namespace {

volatile long long gSink = 0;

// Advance of one character in a 16 px font: wide for CJK, narrow otherwise.
int advance(wchar_t c) {
    return c >= 0x2E80 ? 16 : (c == L' ' ? 4 : 8);
}

// Word-wrapping measurement: one pass over the text, breaking lines at the width.
TextExtent measureText(std::wstring_view text, int wrap) {
    int lines = 1, x = 0, widest = 0;
    for (wchar_t c : text) {
        if (c == L'\n') {
            ++lines;
            x = 0;
            continue;
        }
        int a = advance(c);
        if (x + a > wrap && x > 0) {
            ++lines;
            x = 0;
        }
        x += a;
        if (x > widest) widest = x;
    }
    return {widest, lines * 21};
}

// Drawing a text costs what measuring it costs.
void drawText(std::wstring_view text, int wrap) {
    TextExtent e = measureText(text, wrap);
    gSink = gSink + e.width + e.height;
}

std::vector<ChatMessage> makeChat(int n) {
    const std::wstring words[] = {L"今天的作业是第三章习题，", L"明天早上八点在 A101 上课。",
                                  L"ok, see you there ", L"有人一起去图书馆吗？",
                                  L"the report is due on Friday, please check the template "};
    std::vector<ChatMessage> chat;
    chat.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        ChatMessage m;
        m.senderName = i % 4 == 0 ? L"AI 助手" : L"同学" + std::to_wstring(i % 7);
        m.senderDetail = L"计算机科学与技术";
        m.ai = i % 4 == 0;
        m.mine = i % 5 == 0;
        for (int k = 0; k <= i % 9; ++k)
            m.displayText += words[(i + k) % 5];
        m.timeText = L"08:30";
        chat.push_back(std::move(m));
    }
    return chat;
}

constexpr int kWidth = 752, kHeight = 589, kDpi = 96, kBar = 17;

// One paint: lay out for the size (cached), find the visible range, draw it.
void paint(ChatListLayout& l, const std::vector<ChatMessage>& chat, const MeasureText& measure) {
    chatLayoutSetView(l, chat, kWidth, kHeight, kDpi, kBar, measure);
    const ChatVisibleRange r = chatVisibleRange(l);
    const int wrap = chatWrapWidth(l.width, l.dpi);
    for (std::size_t i = r.first; i < r.last; ++i) {
        const ChatMessage& m = chat[i];
        const ChatItemGeometry g = chatItemGeometry(l, m, i);
        if (g.hasHeader) drawText(chatHeaderLine(m), 1 << 20);
        drawText(m.displayText, wrap);
        drawText(m.timeText, 1 << 20);
        gSink = gSink + g.bubble.y;
    }
}

// The list as it would be without the per-message cache: every paint measures
// every message again to find where each one starts.
void paintMeasuringAll(const std::vector<ChatMessage>& chat) {
    ChatListLayout l;
    paint(l, chat, measureText);
}

double paintSeconds(const std::vector<ChatMessage>& chat, int repeats) {
    ChatListLayout l;
    const MeasureText measure = measureText;
    chatLayoutSetView(l, chat, kWidth, kHeight, kDpi, kBar, measure);
    chatLayoutReset(l, chat, measure); // opened at the newest message
    return bench::bestSeconds(15,
                              [&] {
                                  for (int k = 0; k < repeats; ++k)
                                      paint(l, chat, measure);
                              }) /
           repeats;
}

} // namespace

int main() {
    const std::vector<ChatMessage> small = makeChat(20);
    const std::vector<ChatMessage> large = makeChat(2000);

    const double tSmall = paintSeconds(small, 2000);
    const double tLarge = paintSeconds(large, 2000);
    const double ratio = tLarge / tSmall;
    std::printf("%-52s %9.2f us\n", "paint of a chat holding 20 messages", tSmall * 1e6);
    std::printf("%-52s %9.2f us\n", "paint of a chat holding 2,000 messages", tLarge * 1e6);
    std::printf("%-52s %9.2f  (must stay below 2)\n", "ratio 2,000 / 20", ratio);

    const double uncachedSmall = bench::bestSeconds(5,
                                                    [&] {
                                                        for (int k = 0; k < 200; ++k)
                                                            paintMeasuringAll(small);
                                                    }) /
                                 200;
    const double uncachedLarge = bench::bestSeconds(5, [&] { paintMeasuringAll(large); });
    std::printf("%-52s %9.2f  (for comparison: every message measured each paint)\n",
                "ratio 2,000 / 20 without the measurement cache", uncachedLarge / uncachedSmall);
    return ratio < 2.0 ? 0 : 1;
}
