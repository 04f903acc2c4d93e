#include "net/api.h"

#include <mutex>
#include <thread>
#include <unordered_map>

namespace zel {

std::atomic<bool> authExpired{false};
std::atomic<bool> authBanned{false};

namespace {

// Contexts of the threads that have one. Kept in a map rather than in
// thread-local objects: MinGW's emulated thread-local storage frees such an
// object before its destructor runs when the thread ends.
std::mutex g_contextLock;
std::unordered_map<std::thread::id, RequestContext> g_contexts;

bool threadContext(RequestContext& out) {
    std::lock_guard<std::mutex> lock(g_contextLock);
    auto it = g_contexts.find(std::this_thread::get_id());
    if (it == g_contexts.end()) return false;
    out = it->second;
    return true;
}

HttpResult getWith(std::string_view path, std::string_view key, const std::string& token) {
    HttpResult r = httpRequest("GET", addQueryParam(path, key, token), {});
    recordAuthStatus(r.status);
    return r;
}

HttpResult postWith(std::string_view path, std::string_view body, std::string_view key,
                    const std::string& token) {
    HttpResult r = httpRequest("POST", path, addTokenField(body, key, token));
    recordAuthStatus(r.status);
    return r;
}

} // namespace

void recordAuthStatus(int status) {
    if (status == 401)
        authExpired.store(true);
    else if (status == 403)
        authBanned.store(true);
}

RequestContext currentRequestContext() {
    return RequestContext{sessionSnapshot(), currentServer()};
}

void setThreadContext(const RequestContext& context) {
    std::lock_guard<std::mutex> lock(g_contextLock);
    g_contexts[std::this_thread::get_id()] = context;
}

void setThreadIdentity(const Session& identity) {
    std::lock_guard<std::mutex> lock(g_contextLock);
    RequestContext& c = g_contexts[std::this_thread::get_id()];
    c.identity = identity;
    c.server = nullptr; // the current server, read per request
}

void clearThreadContext() {
    std::lock_guard<std::mutex> lock(g_contextLock);
    g_contexts.erase(std::this_thread::get_id());
}

Session requestIdentity() {
    RequestContext c;
    return threadContext(c) ? c.identity : sessionSnapshot();
}

ServerConfigRef requestServer() {
    RequestContext c;
    if (threadContext(c) && c.server) return c.server;
    return currentServer();
}

namespace {

// The text of an answer read to its end. An answer cut short is no answer:
// no caller may take part of a list or a record for the whole of it.
std::string wholeBody(HttpResult r) {
    return r.complete ? std::move(r.body) : std::string();
}

} // namespace

std::string apiGet(std::string_view path) {
    return wholeBody(userGetResult(path));
}

HttpResult userGetResult(std::string_view path) {
    return getWith(path, "token", requestIdentity().token);
}

std::string apiPost(std::string_view path, std::string_view body) {
    return wholeBody(postWith(path, body, "token", requestIdentity().token));
}

std::string adminGet(std::string_view path) {
    return wholeBody(adminGetResult(path));
}

std::string adminPost(std::string_view path, std::string_view body) {
    return wholeBody(postWith(path, body, "adminToken", requestIdentity().adminToken));
}

HttpResult adminGetResult(std::string_view path) {
    return getWith(path, "adminToken", requestIdentity().adminToken);
}

HttpResult userPostResult(std::string_view path, std::string_view body) {
    return postWith(path, body, "token", requestIdentity().token);
}

HttpResult streamedPost(std::string_view path, std::uint64_t length, const BodyPieces& pieces,
                        const SendProgress& progress) {
    HttpExchange x;
    x.method = "POST";
    x.path = path;
    x.length = length;
    x.pieces = pieces;
    x.sent = progress;
    HttpResult r = httpExchange(x);
    recordAuthStatus(r.status);
    return r;
}

HttpResult adminDownload(std::string_view path, const ReceiveProgress& progress,
                         const BodySink& sink, std::uint64_t limit) {
    const std::string target = addQueryParam(path, "adminToken", requestIdentity().adminToken);
    HttpExchange x;
    x.method = "GET";
    x.path = target;
    x.received = progress;
    x.sink = sink;
    x.limit = limit;
    HttpResult r = httpExchange(x);
    recordAuthStatus(r.status);
    return r;
}

} // namespace zel
