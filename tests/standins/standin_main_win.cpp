// Stand-in for the programs the console supervises, for tests only. What it
// does is chosen on its command line, in this order:
//   --report FILE   write its command line, working folder and environment
//                   (UTF-8: "cmd <line>", "cwd <folder>", then "env <entry>")
//   --pids FILE     append its process id as one line
//   --out TEXT      write TEXT and CRLF to standard output
//   --err TEXT      write TEXT and CRLF to standard error
//   --spawn N       start a copy of itself with --spawn N-1 --wait (and the
//                   same --pids), so N levels of descendants wait below it
//   --serve         answer HTTP on 127.0.0.1:--port (0 picks one) with --key:
//                   "/im/version?...&key=K" and "/v1/models" with
//                   "Authorization: Bearer K" give 200 (403/401 otherwise),
//                   "/moved" gives a 302 to "/missing", anything else 404;
//                   --ready FILE receives the port once it listens
//   --wait          sleep until killed
//   --exit N        exit with code N (signed decimal; default 0)
// ZEL_STANDIN_ARGV (a file name), whatever the arguments, makes it write its
// arguments one a line (UTF-8): "argv <arg>" as CommandLineToArgvW reads its
// command line, then "crt <arg>" as the C runtime handed them to wmain.
// Started without arguments (as the desktop agent is), the variables
// ZEL_STANDIN_REPORT (a --report file) and ZEL_STANDIN_WAIT (any value: --wait)
// stand for the options. ZEL_STANDIN_HOLD (any value) makes it wait whatever
// its arguments, so that a copy started with a real program's command line
// (frpc's "-c FILE", llama-server's "--model ...") stays up.
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

void writeAll(HANDLE h, const std::string& text) {
    DWORD done = 0;
    if (h && h != INVALID_HANDLE_VALUE)
        WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
}

void writeFile(const std::wstring& path, const std::string& text, bool append) {
    HANDLE h = CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    writeAll(h, text);
    CloseHandle(h);
}

void writeReport(const std::wstring& path) {
    std::string text = "cmd " + utf8(GetCommandLineW()) + "\n";
    wchar_t dir[MAX_PATH * 4];
    DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, dir);
    text += "cwd " + utf8(std::wstring(dir, n)) + "\n";
    wchar_t* env = GetEnvironmentStringsW();
    for (const wchar_t* e = env; e && *e; e += wcslen(e) + 1)
        text += "env " + utf8(e) + "\n";
    if (env) FreeEnvironmentStringsW(env);
    // Written under a temporary name first so a reader never sees half a file.
    std::wstring temp = path + L".part";
    writeFile(temp, text, false);
    MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// The arguments by both readers of a command line; the shell's reader is
// loaded by name, so the stand-in links nothing more.
void writeArguments(const std::wstring& path, int argc, wchar_t** argv) {
    std::string text;
    using Reader = LPWSTR*(WINAPI*)(LPCWSTR, int*);
    HMODULE shell = LoadLibraryW(L"shell32.dll");
    auto read = shell ? reinterpret_cast<Reader>(
                            reinterpret_cast<void*>(GetProcAddress(shell, "CommandLineToArgvW")))
                      : nullptr;
    int count = 0;
    LPWSTR* parsed = read ? read(GetCommandLineW(), &count) : nullptr;
    for (int i = 0; parsed && i < count; ++i)
        text += "argv " + utf8(parsed[i]) + "\n";
    if (parsed) LocalFree(parsed);
    for (int i = 0; i < argc; ++i)
        text += "crt " + utf8(argv[i]) + "\n";
    std::wstring temp = path + L".part";
    writeFile(temp, text, false);
    MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool spawnChild(int levels, const std::wstring& pids) {
    wchar_t self[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    std::wstring exe(self, n);
    std::wstring line = L"\"" + exe + L"\" --spawn " + std::to_wstring(levels) + L" --wait";
    if (!pids.empty()) line += L" --pids \"" + pids + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The value of `name` in the request's query, "" when absent.
std::string queryValue(const std::string& target, const std::string& name) {
    std::size_t q = target.find('?');
    if (q == std::string::npos) return {};
    std::string query = target.substr(q + 1);
    std::size_t pos = 0;
    while (pos <= query.size()) {
        std::size_t end = query.find('&', pos);
        if (end == std::string::npos) end = query.size();
        std::string part = query.substr(pos, end - pos);
        if (startsWith(part, name + "=")) return part.substr(name.size() + 1);
        pos = end + 1;
    }
    return {};
}

std::string answer(const std::string& request, const std::string& key) {
    std::size_t lineEnd = request.find("\r\n");
    std::string first = request.substr(0, lineEnd);
    std::size_t sp1 = first.find(' ');
    std::size_t sp2 = first.find(' ', sp1 + 1);
    std::string target = sp1 == std::string::npos ? "" : first.substr(sp1 + 1, sp2 - sp1 - 1);

    std::string bearer;
    for (std::size_t pos = lineEnd; pos != std::string::npos && pos + 2 < request.size();) {
        std::size_t next = request.find("\r\n", pos + 2);
        std::string header = request.substr(pos + 2, next - pos - 2);
        if (startsWith(lower(header), "authorization: bearer "))
            bearer = header.substr(std::string("authorization: bearer ").size());
        pos = next;
    }

    int status = 404;
    std::string extra;
    if (startsWith(target, "/im/version?"))
        status = queryValue(target, "key") == key ? 200 : 403;
    else if (target == "/v1/models")
        status = !key.empty() && bearer == key ? 200 : 401;
    else if (target == "/moved") {
        status = 302;
        extra = "Location: /missing\r\n";
    }
    std::string body = status == 200 ? "{\"ok\":true}" : "";
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
           "Connection: close\r\n\r\n" + body;
}

int serve(int port, const std::string& key, const std::wstring& ready) {
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 90;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<u_short>(port));
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(s, 16) != 0)
        return 91;
    int len = sizeof(addr);
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    if (!ready.empty()) writeFile(ready, std::to_string(ntohs(addr.sin_port)), false);
    for (;;) {
        SOCKET c = accept(s, nullptr, nullptr);
        if (c == INVALID_SOCKET) continue;
        std::string request;
        char buf[2048];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
            int got = recv(c, buf, sizeof(buf), 0);
            if (got <= 0) break;
            request.append(buf, static_cast<std::size_t>(got));
        }
        std::string reply = answer(request, key);
        send(c, reply.data(), static_cast<int>(reply.size()), 0);
        shutdown(c, SD_SEND);
        closesocket(c);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring report, pids, ready;
    std::vector<std::pair<bool, std::wstring>> output; // (stderr?, text) in order
    int spawn = -1, port = 0;
    long exitCode = 0;
    bool wait = false, serveHttp = false;
    std::string key;
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == L"--report" && hasValue)
            report = argv[++i];
        else if (a == L"--pids" && hasValue)
            pids = argv[++i];
        else if (a == L"--out" && hasValue)
            output.push_back({false, argv[++i]});
        else if (a == L"--err" && hasValue)
            output.push_back({true, argv[++i]});
        else if (a == L"--spawn" && hasValue)
            spawn = _wtoi(argv[++i]);
        else if (a == L"--port" && hasValue)
            port = _wtoi(argv[++i]);
        else if (a == L"--key" && hasValue)
            key = utf8(argv[++i]);
        else if (a == L"--ready" && hasValue)
            ready = argv[++i];
        else if (a == L"--exit" && hasValue)
            exitCode = wcstol(argv[++i], nullptr, 10);
        else if (a == L"--serve")
            serveHttp = true;
        else if (a == L"--wait")
            wait = true;
    }

    if (argc == 1) {
        wchar_t value[MAX_PATH * 4];
        DWORD n = GetEnvironmentVariableW(L"ZEL_STANDIN_REPORT", value, MAX_PATH * 4);
        if (n > 0 && n < MAX_PATH * 4) report.assign(value, n);
        wait = GetEnvironmentVariableW(L"ZEL_STANDIN_WAIT", value, MAX_PATH * 4) > 0;
    }

    if (GetEnvironmentVariableW(L"ZEL_STANDIN_HOLD", nullptr, 0) > 0) wait = true;
    {
        wchar_t value[MAX_PATH * 4];
        DWORD n = GetEnvironmentVariableW(L"ZEL_STANDIN_ARGV", value, MAX_PATH * 4);
        if (n > 0 && n < MAX_PATH * 4) writeArguments(std::wstring(value, n), argc, argv);
    }

    if (!report.empty()) writeReport(report);
    if (!pids.empty()) writeFile(pids, std::to_string(GetCurrentProcessId()) + "\n", true);
    for (const auto& [toErr, text] : output)
        writeAll(GetStdHandle(toErr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), utf8(text) + "\r\n");
    if (spawn > 0 && !spawnChild(spawn - 1, pids)) return 92;
    if (serveHttp) return serve(port, key, ready);
    if (wait) Sleep(INFINITE);
    return static_cast<int>(exitCode);
}
