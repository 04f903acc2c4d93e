// A small helper of the soak script (tools/soak_events.sh), run under Wine
// beside the console:
//   procstat_win enter SECONDS   waits for the login window, enters its
//                                selected saved login, waits for the main
//                                window and prints the console's process id
//   procstat_win entry N         presses navigation entry N of the main window
//   procstat_win stat PID        prints "workingSetKB handles threads" of PID
//   procstat_win alive PID       exit status 0 while PID runs
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Goes out in WM_COMMAND and into GetDlgItem below, so it has to equal the id the login window
// gives this button.
constexpr int kLoginEnterButton = 1007; // "进入选中账号"

// Looks ten times a second for a top-level window of this class, whatever its title. A window that
// exists but is still hidden counts as not there yet. Gives null once the time is up, and at once
// when `seconds` is 0.
HWND waitWindow(const wchar_t* cls, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        HWND w = FindWindowW(cls, nullptr);
        if (w && IsWindowVisible(w)) return w;
        Sleep(100);
    }
    return nullptr;
}

// Both waits get the full time, so SECONDS 30 can last about a minute. The process id is the sole
// output on stdout; failures go to stderr with exit status 1.
int enter(int seconds) {
    HWND login = waitWindow(L"ZelWallLogin", seconds);
    if (!login) {
        std::fprintf(stderr, "no login window\n");
        return 1;
    }
    // Posted rather than sent, so this returns before the login window acts on it. The message has
    // the form of a real click: id and BN_CLICKED in wParam, the button's handle in lParam.
    PostMessageW(login, WM_COMMAND, MAKEWPARAM(kLoginEnterButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(login, kLoginEnterButton)));
    HWND frame = waitWindow(L"ZelWallMain", seconds);
    if (!frame) {
        std::fprintf(stderr, "no main window\n");
        return 1;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(frame, &pid);
    std::printf("%lu\n", static_cast<unsigned long>(pid));
    return 0;
}

// Entries count from 0: entry 0 is pressed at y = 80 + 27 = 107, entry 2 at 80 + 108 + 27 = 215,
// the middle of its band.
int pressEntry(int entry) {
    HWND frame = waitWindow(L"ZelWallMain", 5);
    HWND nav = frame ? FindWindowExW(frame, nullptr, L"ZelWallNav", nullptr) : nullptr;
    if (!nav) {
        std::fprintf(stderr, "no navigation\n");
        return 1;
    }
    // The navigation's bands at 96 DPI: 80 units of profile, then 54 per entry.
    const LPARAM at = MAKELPARAM(20, 80 + 54 * entry + 27);
    PostMessageW(nav, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(nav, WM_LBUTTONUP, 0, at);
    return 0;
}

// The snapshot holds the threads of the whole system, so they are filtered by owner. -1 means no
// snapshot could be taken.
int threadsOf(DWORD pid) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 t{};
    // Thread32First fails unless the size is set beforehand.
    t.dwSize = sizeof t;
    int n = 0;
    for (BOOL ok = Thread32First(snap, &t); ok; ok = Thread32Next(snap, &t))
        if (t.th32OwnerProcessID == pid) ++n;
    CloseHandle(snap);
    return n;
}

// The handles the system lists for a process (GetProcessHandleCount of
// another process gives 0 under Wine).
struct HandleEntry {
    // The query's buffer is read as an array of this struct, so the order and width of the fields
    // matter even though ownerPid alone is used.
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    PVOID object;
    ULONG access;
};
using QuerySystem = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// Counts the entries owned by `pid` in the system-wide handle list; -1 when the function is
// missing or eight attempts fail.
long systemHandleCount(DWORD pid) {
    auto query = reinterpret_cast<QuerySystem>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return -1;
    constexpr ULONG kSystemHandleInformation = 16;
    std::vector<unsigned char> buffer(1 << 20);
    for (int attempt = 0; attempt < 8; ++attempt) {
        ULONG needed = 0;
        const LONG status = query(kSystemHandleInformation, buffer.data(),
                                  static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0) {
            // The count fills the first ULONG, but the entries start at pointer alignment: offset
            // 8 in a 64-bit build.
            ULONG count = 0;
            std::memcpy(&count, buffer.data(), sizeof count);
            const auto* entries =
                reinterpret_cast<const HandleEntry*>(buffer.data() + sizeof(ULONG_PTR));
            long n = 0;
            for (ULONG i = 0; i < count; ++i)
                if (entries[i].ownerPid == pid) ++n;
            return n;
        }
        // Any failure status leads here. The buffer at least doubles, from 1 MiB up to 128 MiB at
        // the eighth query, with 4096 bytes to spare for handles opened in between.
        buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
    }
    return -1;
}

int stat(DWORD pid) {
    HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!p) p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p) {
        std::fprintf(stderr, "cannot open process %lu\n", static_cast<unsigned long>(pid));
        return 1;
    }
    PROCESS_MEMORY_COUNTERS m{};
    m.cb = sizeof m;
    const bool memory = GetProcessMemoryInfo(p, &m, sizeof m) != 0;
    DWORD own = 0;
    long handles = GetProcessHandleCount(p, &own) ? static_cast<long>(own) : -1;
    CloseHandle(p);
    // A count of 0 is taken as no answer, like a failed call.
    if (handles <= 0) handles = systemHandleCount(pid);
    std::printf("%lld %ld %d\n", memory ? static_cast<long long>(m.WorkingSetSize / 1024) : -1LL,
                handles, threadsOf(pid));
    return memory && handles > 0 ? 0 : 1;
}

// A process handle becomes signalled when the process ends, so a zero wait that times out means it
// still runs. A process that cannot be opened counts as not running.
int alive(DWORD pid) {
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!p) return 1;
    const bool running = WaitForSingleObject(p, 0) == WAIT_TIMEOUT;
    CloseHandle(p);
    return running ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "enter") == 0) return enter(std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "entry") == 0) return pressEntry(std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "stat") == 0)
        return stat(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    if (argc == 3 && std::strcmp(argv[1], "alive") == 0)
        return alive(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    std::fprintf(stderr, "usage: procstat_win enter SECONDS | entry N | stat PID | alive PID\n");
    return 2;
}
