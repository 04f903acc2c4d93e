/*
 * Runs the model server script as a child process and steers it over HTTP. start launches it,
 * learns its port from a file and waits until it answers; the other calls then go through control,
 * which needs port_ to be set. An empty string from control means failure, and the bool calls
 * report just that.
 */
#include "gateway/standin_win.h"

#include "core/json.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "gateway/raw_client_win.h"

#include <cstdlib>

namespace zeltest {

namespace {

// The stand-in is a Linux program: Wine starts it directly, with its
// arguments passed through as written (Linux paths).
std::string portFileName() {
    // The process id keeps test processes that run side by side from reading each other's port.
    return std::string(ZEL_BINARY_DIR) + "/standin-" + std::to_string(GetCurrentProcessId()) +
           ".port";
}

// The script gets the Linux path while the Windows file calls here need Wine's Z: drive:
// "/tmp/a.port" becomes "Z:\tmp\a.port".
std::string windowsPath(std::string unixPath) {
    for (char& c : unixPath)
        if (c == '/') c = '\\';
    return "Z:" + unixPath;
}

} // namespace

ModelStandin::~ModelStandin() {
    stop();
}

bool ModelStandin::start(std::string_view key, int port) {
    stop();
    std::string portFile = portFileName();
    // A file left by an earlier run would be taken for the new server's port.
    DeleteFileW(zel::toWide(windowsPath(portFile)).c_str());
    std::string cmd = "/usr/bin/python3 " + std::string(ZEL_SOURCE_DIR) +
                      "/tools/standins/model_server.py --port " + std::to_string(port) +
                      " --port-file " + portFile + " --key " + std::string(key) + " --lifetime 600";
    std::wstring wide = zel::toWide(cmd);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!CreateProcessW(L"Z:\\usr\\bin\\python3", wide.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &si, &process_))
        return false;
    std::string text;
    bool up = waitFor(
        [&] {
            // A missing or still empty file gives no positive number, so the wait goes on.
            return zel::readWholeFile(windowsPath(portFile), text) && std::atoi(text.c_str()) > 0;
        },
        60000);
    if (!up) return false;
    port_ = std::atoi(text.c_str());
    DeleteFileW(zel::toWide(windowsPath(portFile)).c_str());
    // A written port file does not prove that requests are answered, so reset is repeated until it
    // succeeds. It uses port_, which is therefore set first.
    return waitFor([&] { return reset(); }, 30000);
}

void ModelStandin::stop() {
    if (port_) control("POST", "/__standin/quit", "{}");
    port_ = 0;
    if (process_.hProcess) {
        // The server gets ten seconds to quit by itself before it is terminated. Clearing process_
        // and port_ afterwards makes a second stop() do nothing.
        if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
            TerminateProcess(process_.hProcess, 1);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
    process_ = {};
}

std::string ModelStandin::control(std::string_view method, std::string_view path,
                                  std::string_view body) {
    // "Connection: close" matters because rawExchange reads until the peer closes; a connection
    // kept open would cost the full 15 seconds.
    std::string req = std::string(method) + " " + std::string(path) +
                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
    RawReply r = rawExchange(port_, req, 15000);
    if (statusLineOf(r.bytes).find(" 200 ") == std::string::npos) return "";
    return bodyOf(r.bytes);
}

bool ModelStandin::behaviour(std::string_view json) {
    return !control("POST", "/__standin/behaviour", json).empty();
}

std::vector<std::string> ModelStandin::streams() {
    return zel::jsonArrayItems(
        zel::jsonArrayText(control("GET", "/__standin/streams", ""), "streams"));
}

bool ModelStandin::release() {
    return !control("POST", "/__standin/release", "{}").empty();
}

bool ModelStandin::reset() {
    return !control("POST", "/__standin/reset", "{}").empty();
}

std::vector<std::string> ModelStandin::requests(bool withProbes) {
    std::vector<std::string> out;
    for (std::string& item : zel::jsonArrayItems(
             zel::jsonArrayText(control("GET", "/__standin/journal", ""), "requests")))
        if (withProbes || zel::jsonString(item, "userAgent") != "zel-gw-probe")
            out.push_back(std::move(item));
    return out;
}

} // namespace zeltest
