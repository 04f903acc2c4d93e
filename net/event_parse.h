// Cutting a server-sent event stream into named events.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zel {

struct ServerEvent {
    std::string name = "message";
    std::string data;
};

// One block (the text between separators) → its name and data.
ServerEvent parseEventBlock(std::string_view block);

// Pending bytes of a stream. Blocks end at a pair of line feeds; the search
// for the separator resumes where the previous one stopped, so a large event
// arriving in many small reads costs linear time.
class EventSplitter {
  public:
    void append(std::string_view bytes) { pending_.append(bytes.data(), bytes.size()); }
    // Next complete block, without its separator; false when none is complete.
    bool nextBlock(std::string& block);
    std::size_t pendingSize() const { return pending_.size() - start_; }

  private:
    std::string pending_;
    std::size_t start_ = 0;   // first byte not yet handed out
    std::size_t scanned_ = 0; // bytes from start_ already searched for the separator
};

// Feeds every complete block with non-empty data to `onEvent(name, data)`.
template <typename F> void drainEvents(EventSplitter& s, F&& onEvent) {
    std::string block;
    while (s.nextBlock(block)) {
        ServerEvent e = parseEventBlock(block);
        if (!e.data.empty()) onEvent(e.name, e.data);
    }
}

} // namespace zel
