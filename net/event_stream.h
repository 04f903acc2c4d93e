// The server's event stream: a long-lived GET read block by block.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace zel {

using EventCallback = std::function<void(const std::string& name, const std::string& data)>;

// Opens the server's base path + path + suffix and calls onEvent for every
// block with data, on the calling thread, until the stream ends or `stop` is
// seen (checked at least every 200 ms while the stream is idle). Returns 200
// when the stream was opened and has ended, the server's status otherwise, 0
// without answer. The server is that of the calling thread's request context.
int streamEvents(std::string_view path, std::string_view suffix, const std::atomic<bool>& stop,
                 const EventCallback& onEvent);

// Keeps a stream open until `closing` is set: after every end it waits 3 s
// (watching the flag) and opens it again. `suffix` is asked for before each
// opening, so a changed token is used at the next one.
void keepStreaming(std::string_view path, const std::function<std::string()>& suffix,
                   const std::atomic<bool>& closing, const EventCallback& onEvent);

// Thread body of the main window's user stream: "/events?token=" with the
// Session's token, reconnecting until `closing` is set; every event goes to
// `deliver` on this thread.
void sseWorker(const std::atomic<bool>& closing, const EventCallback& deliver);

} // namespace zel
