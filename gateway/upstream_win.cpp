#include "gateway/upstream_win.h"

#include <ws2tcpip.h>

#include "core/text.h"
#include "gateway/body_reader.h"
#include "net/winhttp_handle_win.h"

#include <algorithm>

namespace zel {

namespace {

// Kept connections: at most this many, each for at most this long unused.
constexpr std::size_t kMaxKeptConnections = 64;
constexpr std::int64_t kKeepMs = 50000;
// Below this size the request's head and body go out in one send.
constexpr std::size_t kJoinedRequestBytes = 64 * 1024;
constexpr std::size_t kReadChunk = 16 * 1024;

// A dotted IPv4 address needs no lookup. Any other host is resolved and the first IPv4 result
// taken, keeping the port set above.
bool addressOf(const std::string& host, int port, sockaddr_in& out) {
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<u_short>(port));
    if (inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    out.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

} // namespace

// Sole owner of a socket and its event. Setup may fail halfway, so the destructor closes only what
// exists.
struct UpstreamClient::Connection {
    std::string host;
    int port = 0;
    EventSocket es;
    std::int64_t idleSince = 0;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (es.s != INVALID_SOCKET) closesocket(es.s);
        if (es.event != WSA_INVALID_EVENT) WSACloseEvent(es.event);
    }
    // Ends the exchange at once: the model server sees a reset, not a
    // connection waiting for its next request.
    void abandon() {
        if (es.s != INVALID_SOCKET) closeAbortively(es.s);
        // Keeps the destructor from closing the same handle a second time.
        es.s = INVALID_SOCKET;
    }
    // True while the server has neither closed it nor sent anything unasked.
    bool stillOpen() {
        char probe;
        // Peeking takes no bytes. A result of 0 is the server's close and 1 is an unasked byte,
        // which would be read as the start of the next answer. The socket must already be
        // non-blocking, or this would wait.
        int n = recv(es.s, &probe, 1, MSG_PEEK);
        return n < 0 && WSAGetLastError() == WSAEWOULDBLOCK;
    }
};

namespace {

using Connection = UpstreamClient::Connection;

// The outcome of one exchange on one connection.
struct Exchange {
    UpstreamResult result;
    bool reusable = false; // the connection may carry a later request
    // The connection was found closed before or while the request went out:
    // the server cannot have taken it, so it may go once more (on a kept
    // connection, which the server may close while it waits unused).
    bool retryable = false;
};

class ExchangeRun {
  public:
    ExchangeRun(Connection& c, const UpstreamLimits& limits, EventSocket* client)
        : c_(c), limits_(limits), also_{nullptr, client} {}

    Exchange run(const std::string& head, const UpstreamRequest& request, const AnswerSink& sink);

  private:
    // Reads more of the answer into pending_, waiting at most `waitMs`.
    IoEnd readMore(int waitMs) {
        char buf[kReadChunk];
        std::size_t got = 0;
        IoEnd e = receiveSome(c_.es, buf, sizeof buf, waitMs, also_, got);
        if (e == IoEnd::Done) {
            pending_.append(buf, got);
            received_ += got;
        }
        return e;
    }
    IoEnd readMore() { return readMore(limits_.receiveMs); }
    Exchange fail(const char* error, bool retryable = false) {
        Exchange x;
        x.result.error = error;
        x.retryable = retryable;
        c_.abandon();
        return x;
    }
    Exchange clientGone() {
        Exchange x;
        x.result.stream = StreamEnd::ClientGone;
        c_.abandon();
        return x;
    }
    Exchange readWhole(const AnswerHead& head);
    Exchange relay(const AnswerHead& head, const AnswerSink& sink);

    Connection& c_;
    const UpstreamLimits& limits_;
    WaitAlso also_;
    std::string pending_;        // received and not yet used
    std::uint64_t received_ = 0; // bytes of the answer so far
};

Exchange ExchangeRun::run(const std::string& head, const UpstreamRequest& request,
                          const AnswerSink& sink) {
    IoEnd sent;
    if (request.body.size() <= kJoinedRequestBytes) {
        std::string whole = head;
        whole.append(request.body);
        sent = sendAll(c_.es, whole, limits_.sendMs, also_);
    } else {
        sent = sendAll(c_.es, head, limits_.sendMs, also_);
        if (sent == IoEnd::Done) sent = sendAll(c_.es, request.body, limits_.sendMs, also_);
    }
    if (sent == IoEnd::ClientGone) return clientGone();
    // Closed (or reset) while it was being sent.
    if (sent != IoEnd::Done) return fail("上游发送失败", sent != IoEnd::TimedOut);
    // Closed already by the time it had gone out: the first look for the
    // answer, without waiting, finds the close.
    IoEnd first = readMore(0);
    if (first == IoEnd::Closed || first == IoEnd::Failed) return fail("上游响应失败", true);
    if (first == IoEnd::ClientGone) return clientGone();
    // From here on the server may have taken the request: a close without an
    // answer is a failed exchange, never a reason to send it again.

    const bool headRequest = request.method == "HEAD";
    AnswerHead answer;
    for (;;) {
        std::size_t end = pending_.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (pending_.size() > kMaxAnswerHeadBytes) return fail("上游响应失败");
            IoEnd e = readMore();
            if (e == IoEnd::ClientGone) return clientGone();
            if (e != IoEnd::Done) return fail("上游响应失败");
            continue;
        }
        answer = parseAnswerHead(std::string_view(pending_).substr(0, end), headRequest);
        pending_.erase(0, end + 4);
        if (!answer.ok) return fail("上游响应失败");
        if (!isInterimAnswer(answer)) break;
    }
    return isStreamedAnswer(answer) ? relay(answer, sink) : readWhole(answer);
}

Exchange ExchangeRun::readWhole(const AnswerHead& head) {
    Exchange x;
    x.result.status = head.status;
    x.result.location = head.location;
    x.result.announcesLength = head.announcesLength;
    x.result.announcedLength = head.announcedLength;
    std::string& body = x.result.body;
    auto tooLarge = [&] {
        Exchange t;
        t.result.tooLarge = true;
        c_.abandon();
        return t;
    };
    switch (head.body) {
    case AnswerHead::Body::None:
        break;
    case AnswerHead::Body::Length: {
        if (head.length > limits_.maxAnswerBytes) return tooLarge();
        const std::size_t length = static_cast<std::size_t>(head.length);
        while (pending_.size() < length) {
            IoEnd e = readMore();
            if (e == IoEnd::ClientGone) return clientGone();
            // An answer shorter than its length is a failed answer, not a short one.
            if (e != IoEnd::Done) return fail("上游响应失败");
        }
        if (pending_.size() == length) {
            body.swap(pending_);
        } else {
            body.assign(pending_, 0, length);
            pending_.erase(0, length);
        }
        break;
    }
    case AnswerHead::Body::Chunked: {
        ChunkedDecoder decoder(limits_.maxAnswerBytes);
        std::size_t used = decoder.feed(pending_, body);
        pending_.erase(0, used);
        while (decoder.state == BodyState::NeedMore) {
            IoEnd e = readMore();
            if (e == IoEnd::ClientGone) return clientGone();
            if (e != IoEnd::Done) return fail("上游响应失败");
            used = decoder.feed(pending_, body);
            pending_.erase(0, used);
        }
        if (decoder.state == BodyState::TooLarge) return tooLarge();
        if (decoder.state != BodyState::Complete) return fail("上游响应失败");
        break;
    }
    case AnswerHead::Body::UntilClose:
        for (;;) {
            if (pending_.size() > limits_.maxAnswerBytes) return tooLarge();
            IoEnd e = readMore();
            if (e == IoEnd::Closed) break;
            if (e == IoEnd::ClientGone) return clientGone();
            if (e != IoEnd::Done) return fail("上游响应失败");
        }
        body.swap(pending_);
        break;
    }
    // Anything after the answer would be taken for the next one's start.
    x.reusable = head.keepAlive && pending_.empty();
    return x;
}

Exchange ExchangeRun::relay(const AnswerHead& head, const AnswerSink& sink) {
    Exchange x;
    x.result.status = head.status;
    auto ended = [&](StreamEnd how) {
        x.result.stream = how;
        if (how != StreamEnd::Complete) c_.abandon();
        return x;
    };
    if (!sink.begin(head.status, head.contentType,
                    isRedirect(head.status) ? std::string_view(head.location) : std::string_view()))
        return ended(StreamEnd::ClientGone);
    // Between two pieces only the wait for the next one is limited.
    auto next = [&]() -> StreamEnd {
        IoEnd e = readMore();
        if (e == IoEnd::Done) return StreamEnd::None;
        if (e == IoEnd::ClientGone) return StreamEnd::ClientGone;
        if (e == IoEnd::Closed && head.body == AnswerHead::Body::UntilClose)
            return StreamEnd::Complete;
        return StreamEnd::Broken;
    };
    switch (head.body) {
    case AnswerHead::Body::None:
        break;
    case AnswerHead::Body::Length: {
        std::uint64_t left = head.length;
        for (;;) {
            std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, pending_.size()));
            if (take && !sink.piece(std::string_view(pending_).substr(0, take)))
                return ended(StreamEnd::ClientGone);
            pending_.erase(0, take);
            left -= take;
            if (left == 0) break;
            if (StreamEnd e = next(); e != StreamEnd::None) return ended(e);
        }
        break;
    }
    case AnswerHead::Body::Chunked: {
        ChunkedDecoder decoder;
        std::string piece;
        for (;;) {
            std::size_t used = decoder.feed(pending_, piece);
            pending_.erase(0, used);
            if (!piece.empty() && !sink.piece(piece)) return ended(StreamEnd::ClientGone);
            piece.clear();
            if (decoder.state == BodyState::Complete) break;
            if (decoder.state != BodyState::NeedMore) return ended(StreamEnd::Broken);
            if (StreamEnd e = next(); e != StreamEnd::None) {
                // A close before the last chunk is a break.
                return ended(e == StreamEnd::Complete ? StreamEnd::Broken : e);
            }
        }
        break;
    }
    case AnswerHead::Body::UntilClose:
        for (;;) {
            if (!pending_.empty() && !sink.piece(pending_)) return ended(StreamEnd::ClientGone);
            pending_.clear();
            if (StreamEnd e = next(); e != StreamEnd::None) return ended(e);
        }
    }
    x.reusable = head.keepAlive && pending_.empty();
    return ended(StreamEnd::Complete);
}

} // namespace

UpstreamClient::UpstreamClient(UpstreamLimits limits) : limits_(limits) {}

// Defined here, where Connection is complete, because destroying idle_ needs its destructor.
UpstreamClient::~UpstreamClient() = default;

int UpstreamClient::connectionsOpened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
}

// Tries kept connections until one is usable or none matches. The API key plays no part in the
// match, as each request head carries its own. Rejected ones are closed when c goes out of scope,
// outside the lock.
std::unique_ptr<Connection> UpstreamClient::take(const std::string& host, int port) {
    const std::int64_t now = steadyMs();
    for (;;) {
        std::unique_ptr<Connection> c;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The most recently used first: the least likely to have been closed.
            for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
                if ((*it)->host == host && (*it)->port == port) {
                    c = std::move(*it);
                    // A reverse iterator's base lies one past its element, hence the step by next.
                    // The erase invalidates the iterator, so the loop must end here.
                    idle_.erase(std::next(it).base());
                    break;
                }
            }
        }
        if (!c) return nullptr;
        // A connection idle for 49999 ms is still tried, one idle for 50000 ms is not. The open
        // check is a socket call and runs with the lock released.
        if (now - c->idleSince < kKeepMs && c->stillOpen()) return c;
    }
}

void UpstreamClient::keep(std::unique_ptr<Connection> c) {
    c->idleSince = steadyMs();
    // Declared before the lock so that it is destroyed after it: the evicted socket is closed with
    // the mutex free. New entries go to the back, so the front one is the longest unused.
    std::unique_ptr<Connection> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    if (idle_.size() >= kMaxKeptConnections) {
        dropped = std::move(idle_.front());
        idle_.erase(idle_.begin());
    }
    idle_.push_back(std::move(c));
}

UpstreamResult UpstreamClient::forward(const GatewayProvider& provider,
                                       const UpstreamRequest& request, const AnswerSink& sink,
                                       EventSocket* client) {
    // A client that left while its request waited for a thread (its request
    // and its close both arrived) is not worth the model's work.
    if (client && clientLeft(*client)) {
        UpstreamResult gone;
        gone.stream = StreamEnd::ClientGone;
        return gone;
    }
    const std::string head =
        upstreamRequestHead(request.method, request.path, provider.host, provider.port,
                            provider.apiKey, request.body.size());
    // At most two passes: only the first may take a kept connection, so on the second kept is
    // false and a failure is returned. The head is built once and serves both.
    for (int attempt = 0;; ++attempt) {
        std::unique_ptr<Connection> c = attempt == 0 ? take(provider.host, provider.port) : nullptr;
        const bool kept = c != nullptr;
        if (!c) {
            c = std::make_unique<Connection>();
            c->host = provider.host;
            c->port = provider.port;
            sockaddr_in address;
            UpstreamResult failed;
            failed.error = "上游建连失败";
            if (!addressOf(provider.host, provider.port, address)) return failed;
            c->es.s = openStreamSocket();
            if (c->es.s == INVALID_SOCKET) return failed;
            c->es.event = WSACreateEvent();
            // watch must come before the connect, whose completion is reported through the event.
            // On each early return the destructor closes whatever was created.
            if (c->es.event == WSA_INVALID_EVENT || !c->es.watch()) return failed;
            BOOL on = TRUE;
            setsockopt(c->es.s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                       sizeof on);
            if (connectWithin(c->es, address, limits_.connectMs) != IoEnd::Done) return failed;
            // The lock ends with this block, so other threads are not held up during the exchange.
            std::lock_guard<std::mutex> lock(mutex_);
            ++opened_;
        }
        Exchange x = ExchangeRun(*c, limits_, client).run(head, request, sink);
        // A kept connection the server had closed in the meantime: once more
        // on a new one (a new connection found closed is a failure).
        if (x.retryable && kept) continue;
        if (x.reusable) keep(std::move(c));
        return std::move(x.result);
    }
}

// The health probe stays a plain WinHTTP request of its own.
namespace {

WinHttpHandle openProbeSession() {
    return WinHttpHandle(WinHttpOpen(L"zel-gw-probe", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
}

} // namespace

// Blocks until an answer or a failure, as the session is synchronous. The 3 s apply to name
// lookup, connect, send and receive separately, so a probe can last longer than 3 s in all.
bool probeProvider(const GatewayProvider& provider) {
    WinHttpHandle session = openProbeSession();
    if (!session) return false;
    WinHttpSetTimeouts(session.get(), 3000, 3000, 3000, 3000);
    WinHttpHandle connection(WinHttpConnect(session.get(), toWide(provider.host).c_str(),
                                            static_cast<INTERNET_PORT>(provider.port), 0));
    if (!connection) return false;
    WinHttpHandle req(WinHttpOpenRequest(connection.get(), L"GET", L"/v1/models", nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
    if (!req) return false;
    std::wstring header = L"Authorization: Bearer " + toWide(provider.apiKey);
    if (!WinHttpSendRequest(req.get(), header.c_str(), static_cast<DWORD>(-1L),
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(req.get(), nullptr))
        return false;
    DWORD status = 0, size = sizeof(status);
    if (!WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return false;
    return status >= 200 && status <= 399;
}

} // namespace zel
