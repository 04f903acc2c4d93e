/*
 * Sends exact bytes over loopback TCP and collects whatever comes back, so tests can compare
 * replies byte for byte. rawExchange runs one whole exchange: connect, send, read until the peer
 * closes. Both public read calls end in the private readUntil, which appends to received_, the
 * buffer the caller's condition is tested on. connectTo has to succeed before bytes are sent or
 * read.
 */
#include "gateway/raw_client_win.h"

#include <ws2tcpip.h>

#include <chrono>

namespace zeltest {

namespace {

struct SocketLibrary {
    SocketLibrary() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};

// Winsock must be started before the first socket call. The static local does that once, on first
// use, so each function here that creates a socket calls this first.
void useSockets() {
    static SocketLibrary library;
}

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

} // namespace

// Binds to port 0 so the system picks a port, then reads the choice back with getsockname. Returns
// 0 when the bind fails.
int freeLoopbackPort() {
    useSockets();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = loopback(0);
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        int len = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    closesocket(s);
    return port;
}

RawConnection::~RawConnection() {
    close();
}

bool RawConnection::connectTo(int port) {
    useSockets();
    close();
    s_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s_ == INVALID_SOCKET) return false;
    sockaddr_in a = loopback(port);
    return connect(s_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

bool RawConnection::sendBytes(std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take fewer bytes than offered, so the loop drops what went out and offers the
        // rest. The 1 MiB cap keeps the length within int.
        int n = send(s_, bytes.data(),
                     static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)), 0);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool RawConnection::readUntilClosed(int timeoutMs) {
    bool closed = false;
    readUntil([](const std::string&) { return false; }, timeoutMs, &closed);
    return closed;
}

bool RawConnection::readUntil(const std::function<bool(const std::string&)>& done, int timeoutMs) {
    return readUntil(done, timeoutMs, nullptr);
}

bool RawConnection::readUntil(const std::function<bool(const std::string&)>& done, int timeoutMs,
                              bool* closed) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[8192];
    for (;;) {
        // Tested before waiting, so bytes kept from an earlier call can satisfy the condition at
        // once.
        if (done(received_)) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        until - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return false;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s_, &readable);
        // Only the time left until the deadline is waited for: 1500 ms becomes 1 s and 500000 µs.
        timeval tv{static_cast<long>(left / 1000), static_cast<long>((left % 1000) * 1000)};
        int ready = select(0, &readable, nullptr, nullptr, &tv);
        if (ready < 0) return false;
        if (ready == 0) continue;
        int n = recv(s_, buf, sizeof buf, 0);
        // 0 is an orderly close, a negative result an error such as a reset. Both count as closed;
        // only the error sets reset_.
        if (n <= 0) {
            if (n < 0) reset_ = true;
            if (closed) *closed = true;
            return done(received_);
        }
        received_.append(buf, static_cast<std::size_t>(n));
    }
}

void RawConnection::abort() {
    if (s_ == INVALID_SOCKET) return;
    // Lingering switched on with zero seconds makes closesocket send a reset and drop unsent data,
    // so it must be set before close().
    linger now{1, 0};
    setsockopt(s_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&now), sizeof now);
    close();
}

void RawConnection::close() {
    if (s_ != INVALID_SOCKET) closesocket(s_);
    s_ = INVALID_SOCKET;
}

RawReply rawExchange(int port, std::string_view request, int timeoutMs) {
    RawConnection c;
    RawReply r;
    if (!c.connectTo(port) || !c.sendBytes(request)) return r;
    r.closed = c.readUntilClosed(timeoutMs);
    r.bytes = c.received();
    return r;
}

std::string statusLineOf(const std::string& reply) {
    return reply.substr(0, reply.find("\r\n"));
}

std::string headOf(const std::string& reply) {
    std::size_t p = reply.find("\r\n\r\n");
    return p == std::string::npos ? reply : reply.substr(0, p + 4);
}

std::string bodyOf(const std::string& reply) {
    std::size_t p = reply.find("\r\n\r\n");
    return p == std::string::npos ? "" : reply.substr(p + 4);
}

} // namespace zeltest
