#include "ui/chat/text_flow.h"

#include <algorithm>
#include <utility>

namespace zel {

namespace {

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// CJK, full-width forms and everything above the basic plane: a line may
// break on either side of them.
bool isWide(wchar_t c) {
    return c >= 0x2E80;
}

bool highSurrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool lowSurrogate(wchar_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

std::size_t charLength(std::wstring_view text, std::size_t i) {
    return highSurrogate(text[i]) && i + 1 < text.size() && lowSurrogate(text[i + 1]) ? 2 : 1;
}

} // namespace

TextFlow flowText(std::wstring_view text, int wrapWidth, const std::vector<LinkSpan>& links,
                  const CharWidth& widthOf) {
    const std::size_t n = text.size();
    // Running widths: left[i] is where character i starts on an unbroken line.
    std::vector<long long> left(n + 1, 0);
    for (std::size_t i = 0; i < n;) {
        const std::size_t len = charLength(text, i);
        const wchar_t c = text[i];
        const long long w =
            c == L'\r' || c == L'\n' ? 0 : std::max(0, widthOf(text.substr(i, len)));
        for (std::size_t k = 1; k <= len; ++k)
            left[i + k] = left[i] + (k == len ? w : 0);
        i += len;
    }

    std::vector<std::pair<std::size_t, std::size_t>> lines;
    auto endLine = [&](std::size_t start, std::size_t end) {
        if (end > start && text[end - 1] == L'\r') --end;
        lines.emplace_back(start, end);
    };
    std::size_t lineStart = 0;
    std::size_t lastBreak = 0; // where the line may break; lineStart when it may not yet
    for (std::size_t i = 0; i < n;) {
        const wchar_t c = text[i];
        if (c == L'\n') {
            endLine(lineStart, i);
            lineStart = lastBreak = i + 1;
            ++i;
            continue;
        }
        const std::size_t len = charLength(text, i);
        if (i > lineStart && !isBlank(c) && c != L'\r') {
            const wchar_t before = text[i - 1];
            if (isBlank(before) || isWide(before) || isWide(c)) lastBreak = i;
            if (left[i + len] - left[lineStart] > wrapWidth) {
                // The word goes to the next line, or, alone wider than a line, breaks here.
                const std::size_t cut = lastBreak > lineStart ? lastBreak : i;
                endLine(lineStart, cut);
                lineStart = lastBreak = cut;
                i = cut;
                continue;
            }
        }
        i += len;
    }
    endLine(lineStart, n);

    TextFlow flow;
    flow.lineCount = static_cast<int>(lines.size());
    long long widest = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const auto [start, end] = lines[l];
        std::size_t shown = end;
        while (shown > start && isBlank(text[shown - 1]))
            --shown;
        widest = std::max(widest, left[shown] - left[start]);
        for (std::size_t p = start; p < end;) {
            int link = -1;
            std::size_t runEnd = end;
            for (std::size_t k = 0; k < links.size(); ++k) {
                const std::size_t ls = links[k].start, le = links[k].start + links[k].length;
                if (p >= ls && p < le) {
                    link = static_cast<int>(k);
                    runEnd = std::min(le, end);
                    break;
                }
                if (ls > p) runEnd = std::min(runEnd, ls);
            }
            FlowRun run;
            run.start = p;
            run.length = runEnd - p;
            run.line = static_cast<int>(l);
            run.x = static_cast<int>(left[p] - left[start]);
            run.width = static_cast<int>(left[runEnd] - left[p]);
            run.link = link;
            flow.runs.push_back(run);
            p = runEnd;
        }
    }
    flow.width = static_cast<int>(std::min<long long>(widest, 1 << 30));
    return flow;
}

int linkAt(const TextFlow& flow, int x, int y, int lineHeight) {
    if (lineHeight <= 0 || x < 0 || y < 0) return -1;
    const int line = y / lineHeight;
    for (const FlowRun& run : flow.runs)
        if (run.line == line && run.link >= 0 && x >= run.x && x < run.x + run.width)
            return run.link;
    return -1;
}

} // namespace zel
