#include "net/api.h"

#include <mutex>
#include <thread>
#include <unordered_map>

namespace zel {

std::atomic<bool> authExpired{false};
std::atomic<bool> authBanned{false};

namespace {

// Identities of the threads that have one. Kept in a map rather than in
// thread-local objects: MinGW's emulated thread-local storage frees such an
// object before its destructor runs when the thread ends.
std::mutex g_identityLock;
std::unordered_map<std::thread::id, Session> g_identities;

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

void setThreadIdentity(const Session& identity) {
    std::lock_guard<std::mutex> lock(g_identityLock);
    g_identities[std::this_thread::get_id()] = identity;
}

void clearThreadIdentity() {
    std::lock_guard<std::mutex> lock(g_identityLock);
    g_identities.erase(std::this_thread::get_id());
}

Session requestIdentity() {
    {
        std::lock_guard<std::mutex> lock(g_identityLock);
        auto it = g_identities.find(std::this_thread::get_id());
        if (it != g_identities.end()) return it->second;
    }
    return sessionSnapshot();
}

std::string apiGet(std::string_view path) {
    return userGetResult(path).body;
}

HttpResult userGetResult(std::string_view path) {
    return getWith(path, "token", requestIdentity().token);
}

std::string apiPost(std::string_view path, std::string_view body) {
    return postWith(path, body, "token", requestIdentity().token).body;
}

std::string adminGet(std::string_view path) {
    return adminGetResult(path).body;
}

std::string adminPost(std::string_view path, std::string_view body) {
    return postWith(path, body, "adminToken", requestIdentity().adminToken).body;
}

HttpResult adminGetResult(std::string_view path) {
    return getWith(path, "adminToken", requestIdentity().adminToken);
}

HttpResult userPostResult(std::string_view path, std::string_view body) {
    return postWith(path, body, "token", requestIdentity().token);
}

} // namespace zel
