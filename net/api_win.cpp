#include "net/api.h"

namespace zel {

std::atomic<bool> authExpired{false};
std::atomic<bool> authBanned{false};

namespace {

thread_local bool t_hasIdentity = false;
thread_local Session t_identity;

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
    t_identity = identity;
    t_hasIdentity = true;
}

Session requestIdentity() {
    return t_hasIdentity ? t_identity : sessionSnapshot();
}

std::string apiGet(std::string_view path) { return userGetResult(path).body; }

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
