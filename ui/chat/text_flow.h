// Word wrapping of a message's text into lines, and the runs of each line
// that are plain text or one of its links, so that links can be drawn in
// their own colour and found under the pointer.
//
// The rules follow the system's word-wrapped drawing of the other messages:
// a line breaks after a blank, next to a wide (CJK) character, at a line
// break of the text, and inside a word only when the word alone is wider
// than the line. Blanks at the end of a line hang past it.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "ui/chat/chat_links.h"

namespace zel {

// The width of one character (a surrogate pair counts as one) in the font
// the text is drawn with.
using CharWidth = std::function<int(std::wstring_view character)>;

struct FlowRun {
    std::size_t start = 0; // in the text, UTF-16 code units
    std::size_t length = 0;
    int line = 0;
    int x = 0; // from the left edge of the text
    int width = 0;
    int link = -1; // index of the link the run belongs to, -1 for plain text
    bool operator==(const FlowRun&) const = default;
};

struct TextFlow {
    std::vector<FlowRun> runs; // in reading order; empty lines have none
    int lineCount = 1;
    int width = 0; // the widest line without its hanging blanks
};

TextFlow flowText(std::wstring_view text, int wrapWidth, const std::vector<LinkSpan>& links,
                  const CharWidth& widthOf);

// The link under (x, y), measured from the text's top left, or -1.
int linkAt(const TextFlow& flow, int x, int y, int lineHeight);

} // namespace zel
