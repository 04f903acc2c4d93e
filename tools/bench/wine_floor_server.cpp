// The forwarding floor of a loopback HTTP server under Wine, for
// tools/gateway_load.sh: the least a Winsock program can do per request.
// Copied unchanged (below this comment) from the project's shared benchmark
// reference, ../shared/bench/wine_floor/floor_server.cpp; it is a yardstick
// for the gateway, not a part of it. Set ZEL_WINE_FLOOR_DIR to build that
// folder's floor_server.cpp instead.
// The floor of a loopback HTTP server under Wine: the least a Winsock program can do per request.
// Thread per connection, one request per connection, no parsing beyond the blank line.
//   floor_server.exe PORT            answers every request itself with a fixed JSON body
//   floor_server.exe PORT UPSTREAM   forwards each request as GET /v1/models over a raw socket to
//                                    127.0.0.1:UPSTREAM and passes the whole answer back
// Build: x86_64-w64-mingw32-g++-posix -O2 -std=c++17 -static floor_server.cpp -o floor_server.exe -lws2_32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <string>
#include <thread>
#include <cstdio>
#include <cstring>
static int g_fwd = 0;
static std::string readRequest(SOCKET s) {
    std::string buf; char tmp[8192];
    for (;;) { int n = recv(s, tmp, sizeof tmp, 0); if (n <= 0) break; buf.append(tmp, n);
        if (buf.find("\r\n\r\n") != std::string::npos) break; }
    return buf;
}
static void serve(SOCKET c) {
    std::string req = readRequest(c);
    std::string reply;
    if (!g_fwd) {
        const char* body = "{\"object\":\"list\",\"data\":[{\"id\":\"m1\",\"object\":\"model\"}]}";
        reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(strlen(body)) + "\r\nConnection: close\r\n\r\n" + body;
    } else {
        SOCKET u = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{}; a.sin_family = AF_INET; a.sin_port = htons((u_short)g_fwd); a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(u, (sockaddr*)&a, sizeof a) == 0) {
            std::string r = "GET /v1/models HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer bench-key\r\nConnection: close\r\n\r\n";
            send(u, r.data(), (int)r.size(), 0);
            char tmp[8192]; int n; while ((n = recv(u, tmp, sizeof tmp, 0)) > 0) reply.append(tmp, n);
        }
        closesocket(u);
    }
    send(c, reply.data(), (int)reply.size(), 0);
    shutdown(c, SD_SEND);
    char sink[512]; while (recv(c, sink, sizeof sink, 0) > 0) {}
    closesocket(c);
}
int main(int argc, char** argv) {
    int port = atoi(argv[1]); if (argc > 2) g_fwd = atoi(argv[2]);
    WSADATA d; WSAStartup(MAKEWORD(2,2), &d);
    SOCKET l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{}; a.sin_family = AF_INET; a.sin_port = htons((u_short)port); a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(l, (sockaddr*)&a, sizeof a); listen(l, SOMAXCONN);
    printf("listening %d fwd %d\n", port, g_fwd); fflush(stdout);
    for (;;) { SOCKET c = accept(l, nullptr, nullptr); if (c == INVALID_SOCKET) continue; std::thread(serve, c).detach(); }
}
