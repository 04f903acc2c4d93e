// A plain TCP client for the gateway tests: exact bytes out, exact bytes in.
#pragma once

#include <winsock2.h>

#include <functional>
#include <string>
#include <string_view>

namespace zeltest {

// A port on 127.0.0.1 that nothing listens on right now.
int freeLoopbackPort();

class RawConnection {
  public:
    RawConnection() = default;
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connectTo(int port);
    bool sendBytes(std::string_view bytes);
    // Reads until the peer closes or `timeoutMs` passes; true when it closed.
    bool readUntilClosed(int timeoutMs);
    // Reads until what was received satisfies `done` (true), or the peer
    // closes or `timeoutMs` passes (false).
    bool readUntil(const std::function<bool(const std::string&)>& done, int timeoutMs);
    void close();
    // Closes with a reset instead of a goodbye.
    void abort();

    const std::string& received() const { return received_; }
    bool reset() const { return reset_; }

  private:
    bool readUntil(const std::function<bool(const std::string&)>& done, int timeoutMs,
                   bool* closed);
    SOCKET s_ = INVALID_SOCKET;
    std::string received_;
    bool reset_ = false;
};

struct RawReply {
    bool closed = false; // the peer closed within the time allowed
    std::string bytes;
};

// Connects, sends `request`, reads the answer until the connection closes.
RawReply rawExchange(int port, std::string_view request, int timeoutMs = 30000);

// Parts of a received reply.
std::string statusLineOf(const std::string& reply);
std::string headOf(const std::string& reply); // up to and including the blank line
std::string bodyOf(const std::string& reply);

} // namespace zeltest
