/*
 * Cuts buffered stream text into blocks at pairs of line feeds and turns a block into an event
 * name and its data. The splitter hands out one block per call by moving its start offset past it,
 * and the parser then works on that block alone, keeping nothing between blocks.
 */
#include "net/event_parse.h"

#include <cstring>

namespace zel {

namespace {

std::string_view afterPrefix(std::string_view line, std::size_t prefixLength) {
    std::string_view rest = line.substr(prefixLength);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    return rest;
}

} // namespace

ServerEvent parseEventBlock(std::string_view block) {
    ServerEvent e;
    while (true) {
        std::size_t nl = block.find('\n');
        std::string_view line = block.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() >= 6 && line.substr(0, 6) == "event:") {
            e.name = std::string(afterPrefix(line, 6));
        } else if (line.size() >= 5 && line.substr(0, 5) == "data:") {
            std::string_view value = afterPrefix(line, 5);
            // Several data lines are joined by line feeds: "data: a" then "data: b" gives "a\nb".
            if (!e.data.empty()) e.data += '\n';
            e.data += value;
        }
        if (nl == std::string_view::npos) break;
        block.remove_prefix(nl + 1);
    }
    return e;
}

bool EventSplitter::nextBlock(std::string& block) {
    const std::size_t size = pending_.size();
    // A separator may start one byte before the end of the scanned region.
    std::size_t from = start_ + (scanned_ > 0 ? scanned_ - 1 : 0);
    const char* base = pending_.data();
    while (from + 1 < size) {
        const void* hit = std::memchr(base + from, '\n', size - from - 1);
        if (!hit) break;
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        if (base[at + 1] == '\n') {
            // With "ab\n\ncd" pending and start_ at 0, the hit is at 2: the block is "ab" and
            // start_ becomes 4. The copy must come before the erase below, which invalidates base.
            block.assign(base + start_, at - start_);
            start_ = at + 2;
            scanned_ = 0;
            // Compact once the consumed prefix dominates, keeping appends amortised.
            if (start_ > 65536 && start_ * 2 > pending_.size()) {
                pending_.erase(0, start_);
                start_ = 0;
            }
            return true;
        }
        from = at + 1;
    }
    scanned_ = size - start_;
    return false;
}

} // namespace zel
