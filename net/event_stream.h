// The server's event stream: a long-lived GET read block by block.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zel {

using EventCallback = std::function<void(const std::string& name, const std::string& data)>;

// Opens basePath()+path+suffix and calls onEvent for every block with data,
// on the calling thread, until the stream ends or `stop` is seen (checked at
// least every 200 ms while the stream is idle). Returns 200 when the stream
// was opened and has ended, the server's status otherwise, 0 without answer.
int streamEvents(std::string_view path, std::string_view suffix, const std::atomic<bool>& stop,
                 const EventCallback& onEvent);

#ifdef _WIN32
// Thread body of the main window's user stream: reconnects 3 s after every
// end until `closing` is set; posts MSG_SERVER_EVENT with a heap std::string
// "name\ndata" that the window frees.
void sseWorker(const std::atomic<bool>& closing, HWND window);
#endif

} // namespace zel
