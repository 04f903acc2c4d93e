/*
 * Talks to the local test server over plain HTTP through WinHTTP. The port is read from a file in
 * the state folder whenever it is needed, so nothing is remembered between calls. Every control
 * goes through devserverControl, which opens its own session and blocks until the reply is read.
 * The functions built on it write a small JSON body and then drop the reply, return its text or
 * pick one value out of it. A request that gets no response yields status 0 and an empty body.
 */
#include "support/devserver_win.h"

#include "core/json.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "net/winhttp_handle_win.h"

#include <cstdlib>

namespace zeltest {

using zel::WinHttpHandle;

std::string devserverStateDir() {
    // ZEL_BINARY_DIR has to be a string literal, since the three pieces are joined at compile
    // time. Z: is Wine's drive for the Unix root: "/b" gives Z:\b\devserver.
    std::string dir = "Z:" ZEL_BINARY_DIR "/devserver";
    for (char& c : dir)
        if (c == '/') c = '\\';
    return dir;
}

int devserverPort(const char* file) {
    std::string text;
    zel::readWholeFile(devserverStateDir() + "\\" + file, text);
    // atoi stops at the first character that is no digit, so "8123" with a line end gives 8123;
    // empty text gives 0.
    return std::atoi(text.c_str());
}

std::string devserverBaseUrl() {
    return "http://127.0.0.1:" + std::to_string(devserverPort()) + "/im";
}

ControlReply devserverControl(std::string_view method, std::string_view path,
                              std::string_view body) {
    ControlReply r;
    // Proxy settings are bypassed so that loopback requests go straight to the server. The final 0
    // leaves the session synchronous, which the plain sequence of calls below depends on.
    WinHttpHandle session(WinHttpOpen(L"ZelWallTests/1.0", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return r;
    WinHttpHandle conn(WinHttpConnect(session.get(), L"127.0.0.1",
                                      static_cast<INTERNET_PORT>(devserverPort()), 0));
    if (!conn) return r;
    // `path` needs its leading slash: "/reset" becomes "/__test/reset".
    std::wstring target = zel::toWide(std::string("/__test") + std::string(path));
    WinHttpHandle req(WinHttpOpenRequest(conn.get(), zel::toWide(method).c_str(), target.c_str(),
                                         nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         0));
    if (!req) return r;
    DWORD len = static_cast<DWORD>(body.size());
    // The length -1 lets WinHTTP measure the zero-terminated header itself. The whole body goes
    // along with this call, so no separate write follows.
    if (!WinHttpSendRequest(req.get(), L"Content-Type: application/json\r\n",
                            static_cast<DWORD>(-1L),
                            body.empty() ? nullptr : const_cast<char*>(body.data()), len, len, 0) ||
        !WinHttpReceiveResponse(req.get(), nullptr))
        return r;
    DWORD status = 0, size = sizeof(status);
    WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    r.status = static_cast<int>(status);
    char buf[8192];
    DWORD got = 0;
    // A successful read of 0 bytes marks the end of the body; longer replies arrive in pieces of
    // up to 8192 bytes.
    while (WinHttpReadData(req.get(), buf, sizeof buf, &got) && got)
        r.body.append(buf, got);
    return r;
}

void devserverReset() {
    devserverControl("POST", "/reset", "{}");
}

std::string devserverJournal(int since) {
    return devserverControl("GET", "/journal?since=" + std::to_string(since)).body;
}

int devserverJournalSeq() {
    std::string j = devserverJournal(0);
    std::string requests = zel::jsonArrayText(j, "requests");
    auto items = zel::jsonArrayItemViews(requests);
    // Taking the last entry as the highest relies on the server listing the journal oldest first.
    return items.empty() ? 0 : zel::jsonInt(items.back(), "seq");
}

std::string jsonQuoted(std::string_view text) {
    return "\"" + zel::jsonEscape(text) + "\"";
}

void devserverPush(std::string_view user, std::string_view event, std::string_view data) {
    devserverControl("POST", "/push",
                     "{\"user\":" + jsonQuoted(user) + ",\"event\":" + jsonQuoted(event) +
                         ",\"data\":" + jsonQuoted(data) + "}");
}

void devserverPushRaw(std::string_view user, std::string_view raw) {
    // jsonEscape drops carriage returns; raw chunks need them kept.
    std::string esc;
    for (char c : raw) {
        if (c == '\r')
            esc += "\\r";
        else if (c == '\n')
            esc += "\\n";
        else if (c == '"' || c == '\\') {
            esc += '\\';
            esc += c;
        } else
            esc += c;
    }
    devserverControl("POST", "/push",
                     "{\"user\":" + jsonQuoted(user) + ",\"raw\":\"" + esc + "\"}");
}

void devserverForce(std::string_view json) {
    devserverControl("POST", "/force", json);
}
void devserverUnforce() {
    devserverControl("POST", "/unforce", "{}");
}
void devserverDropStreams() {
    devserverControl("POST", "/drop-streams", "{}");
}

int devserverOpenStreams(std::string_view sid) {
    std::string body = devserverControl("GET", "/streams").body;
    std::string open = zel::jsonObjectText(body, "open");
    return zel::jsonInt(open, sid);
}

std::string devserverTokenFor(std::string_view sid) {
    return zel::jsonString(
        devserverControl("POST", "/token", "{\"sid\":" + jsonQuoted(sid) + "}").body, "token");
}

std::string devserverAdminToken() {
    return zel::jsonString(devserverControl("POST", "/token", "{\"admin\":true}").body,
                           "adminToken");
}

} // namespace zeltest
