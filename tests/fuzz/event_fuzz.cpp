// Fuzzes the event-stream splitter: any byte stream, cut into reads at
// positions chosen by the input, must give the blocks a one-shot split gives.
#include "net/event_parse.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::size_t step = 1 + data[0] % 16;
    std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Reference: every "\n\n" ends a block; the rest stays pending.
    std::vector<std::string> want;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = stream.find("\n\n", start);
        if (p == std::string_view::npos) break;
        want.emplace_back(stream.substr(start, p - start));
        start = p + 2;
    }

    zel::EventSplitter s;
    std::vector<std::string> got;
    std::string block;
    for (std::size_t i = 0; i < stream.size(); i += step) {
        s.append(stream.substr(i, step));
        while (s.nextBlock(block))
            got.push_back(block);
    }
    if (got != want) __builtin_trap();
    if (s.pendingSize() != stream.size() - start) __builtin_trap();
    for (const std::string& b : got) {
        zel::ServerEvent e = zel::parseEventBlock(b);
        if (e.data.size() > b.size()) __builtin_trap();
    }
    return 0;
}
