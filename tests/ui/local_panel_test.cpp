// The local services panel and the start and stop of the services, through
// the real main window of an administrator with the program's own parts.
// Copies of the stand-in program play frpc, Node.js, llama-server and the
// desktop agent; ZEL_STANDIN_HOLD keeps every copy running whatever its
// command line until it is stopped.
#include "app/app_win.h"
#include "core/json.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "gateway/gateway.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"
#include "svc/local_service.h"
#include "svc/services_win.h"
#include "svc/svc_test_support_win.h"
#include "ui/dialog_shot_win.h"
#include "ui/main/main_window_win.h"
#include "ui/nav_press_win.h"
#include "ui/services/local_panel_controls.h"
#include "ui/services/local_panel_win.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <tlhelp32.h>

#include <atomic>
#include <memory>
#include <vector>

using namespace zeltest;
using zel::svc::LocalService;

namespace {

constexpr int kWait = kMustHappenMs;

// The names the stand-in goes by in these tests.
const wchar_t* const kStandinNames[] = {L"frpc.exe", L"node.exe", L"llama-server.exe",
                                        L"im_notifier.exe", L"zel_standin.exe"};

struct SeenProcess {
    DWORD pid;
    std::wstring name;
};

// Every process of the machine running one of the stand-in's names.
std::vector<SeenProcess> standinProcesses() {
    std::vector<SeenProcess> found;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e))
        for (const wchar_t* name : kStandinNames)
            if (_wcsicmp(e.szExeFile, name) == 0) found.push_back({e.th32ProcessID, e.szExeFile});
    CloseHandle(snap);
    return found;
}

std::vector<SeenProcess> processesNamed(const wchar_t* name) {
    std::vector<SeenProcess> out;
    for (const SeenProcess& p : standinProcesses())
        if (_wcsicmp(p.name.c_str(), name) == 0) out.push_back(p);
    return out;
}

std::string describe(const std::vector<SeenProcess>& processes) {
    std::string text;
    for (const SeenProcess& p : processes)
        text += zel::toUtf8(p.name) + " (" + std::to_string(p.pid) + ") ";
    return text;
}

ULONGLONG creationTime(DWORD pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!h) return 0;
    FILETIME created{}, exited{}, kernel{}, user{};
    ULONGLONG t = 0;
    if (GetProcessTimes(h, &created, &exited, &kernel, &user))
        t = (ULONGLONG(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    CloseHandle(h);
    return t;
}

void terminate(DWORD pid, UINT code) {
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(h, nullptr) << pid;
    TerminateProcess(h, code);
    WaitForSingleObject(h, kWait);
    CloseHandle(h);
}

void useSockets() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

// A loopback socket that holds a port for the test, listening or not.
class HeldPort {
  public:
    explicit HeldPort(bool listening) {
        useSockets();
        s_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        int len = sizeof a;
        getsockname(s_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        if (listening) listen(s_, 4);
    }
    ~HeldPort() {
        if (s_ != INVALID_SOCKET) closesocket(s_);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    int port() const { return port_; }

  private:
    SOCKET s_ = INVALID_SOCKET;
    int port_ = 0;
};

// A port nothing listens on (free when asked).
int freePort() {
    HeldPort p(false);
    return p.port();
}

// The settings file beside the test program.
bool fileFlag(const char* key) {
    return zel::jsonBool(ownSettingsFile(), key);
}
long long fileNumber(const char* key) {
    return zel::jsonInt(ownSettingsFile(), key);
}
std::string fileText(const char* key) {
    return zel::jsonString(ownSettingsFile(), key);
}

// Sees the messages the window's thread takes from its queue.
std::atomic<bool> g_markerSeen{false};
constexpr WPARAM kMarker = 0x10CA;

LRESULT CALLBACK watchQueue(int code, WPARAM removal, LPARAM lParam) {
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        if (m->message == WM_NULL && m->wParam == kMarker) g_markerSeen = true;
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

// The file chooser of the browse buttons while a test runs: records what it
// was asked and gives the answer the test set.
struct ChooserCall {
    HWND owner;
    zel::svc::LocalFileRequest request;
};
std::vector<ChooserCall> g_chooserCalls; // UI thread writes while the test waits in SendMessage
std::wstring g_chosenPath;
bool g_choose = true;

bool testChooser(HWND owner, const zel::svc::LocalFileRequest& request, std::wstring& path) {
    g_chooserCalls.push_back({owner, request});
    if (!g_choose) return false;
    path = g_chosenPath;
    return true;
}

std::wstring filterOf(const wchar_t* label, const wchar_t* pattern) {
    std::wstring text = label;
    text += L'\0';
    text += pattern;
    text += L'\0';
    text += L"所有文件 (*.*)";
    text += L'\0';
    text += L"*.*";
    text += L'\0';
    text += L'\0';
    return text;
}

bool startsWith(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::wstring& text, const std::wstring& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class LocalPanelTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        ASSERT_TRUE(standinProcesses().empty()) << describe(standinProcesses());
        SetEnvironmentVariableW(L"ZEL_STANDIN_HOLD", L"1");
        signInAdmin();
        // Nothing starts with the window unless a test turns it on.
        for (LocalService service : zel::svc::kPanelOrder)
            zel::svc::enabledFlag(zel::settings(), service) = false;
    }

    void TearDown() override {
        if (hook_) UnhookWindowsHookEx(hook_);
        if (ui_ && !ui_->finished() && frame_) PostMessageW(frame_, WM_CLOSE, 0, 0);
        ui_.reset();
        zel::svc::stop(external_);
        zel::svc::setLocalFileChooser(nullptr);
        // Whatever a test started has ended with it.
        EXPECT_TRUE(waitFor([] { return standinProcesses().empty(); }, kWait))
            << describe(standinProcesses());
        EXPECT_EQ(zel::gatewayStatusText().rfind("未启动", 0), 0u);
        SetEnvironmentVariableW(L"ZEL_STANDIN_HOLD", nullptr);
        ServerTest::TearDown();
    }

    // A copy of the stand-in under `name` in the test's folder.
    std::string standinCopy(const std::string& name) {
        const std::string path = scratch_.file(name);
        EXPECT_TRUE(CopyFileW(zel::toWide(svctest::standinPath()).c_str(),
                              zel::toWide(path).c_str(), FALSE))
            << path;
        return path;
    }

    // Starts a frpc.exe of the test's own, outside the console.
    void runOutsideFrpc() {
        const std::string exe = standinCopy("frpc.exe");
        svctest::configure(external_, [&](zel::svc::ManagedProcess& p) {
            p.exePath = exe;
            p.args = "--wait";
        });
        ASSERT_TRUE(zel::svc::start(external_)) << zel::svc::lastError(external_);
        ASSERT_TRUE(waitFor([] { return processesNamed(L"frpc.exe").size() == 1; }, kWait));
    }

    // The main window with the program's parts, for the settings as they
    // are now (saved first, as the program would have them on file).
    void open() {
        zel::saveSettings();
        ui_ = std::make_unique<UiThread>([] { zel::runMainWindow(zel::consoleShellParts()); });
        frame_ = waitThreadWindow(L"ZelWallMain", ui_->threadId(), kWait);
        ASSERT_NE(frame_, nullptr);
        nav_ = FindWindowExW(frame_, nullptr, L"ZelWallNav", nullptr);
        ASSERT_NE(nav_, nullptr);
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, watchQueue, nullptr, ui_->threadId());
        ASSERT_NE(hook_, nullptr);
    }

    // Waits until the window's thread has taken every message posted so far.
    void settle() {
        g_markerSeen = false;
        PostMessageW(frame_, WM_NULL, kMarker, 0);
        ASSERT_TRUE(waitFor([] { return g_markerSeen.load(); }, kWait));
    }

    // Opens "本机服务", the fourth entry of an administrator's navigation.
    void showLocal() {
        pressNavigationEntry(nav_, 3);
        settle();
        EXPECT_EQ(controlText(frame_, zel::kMainTitleLabel), L"本机服务");
        panel_ = FindWindowExW(frame_, nullptr, L"ZelLocalPanel", nullptr);
        ASSERT_NE(panel_, nullptr);
        EXPECT_TRUE(IsWindowVisible(panel_));
    }

    std::wstring status(int id) { return controlText(panel_, id); }

    // A press whose handler may show a message box: posted, so the test
    // thread stays free to answer it.
    void postPress(int id) {
        PostMessageW(panel_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(panel_, id)));
    }

    bool noMessageBox() { return findTopWindow(L"#32770", GetCurrentProcessId()) == nullptr; }

    svctest::ScratchFolder scratch_;
    zel::svc::ManagedProcess external_;
    std::unique_ptr<UiThread> ui_;
    HWND frame_ = nullptr;
    HWND nav_ = nullptr;
    HWND panel_ = nullptr;
    HHOOK hook_ = nullptr;
};

TEST_F(LocalPanelTest, TunnelStartAdoptsTheFrpcThatRunsAndStopLeavesIt) {
    runOutsideFrpc();
    zel::MasterSettings& s = zel::settings();
    s.frpcExe = scratch_.file("missing\\frpc.exe"); // a launch would fail
    s.frpcConfig = "G:\\frp\\frpc.toml";
    open();
    showLocal();
    EXPECT_EQ(controlText(panel_, 501), L"G:\\frp\\frpc.toml");
    EXPECT_EQ(status(401), L"未启动");
    EXPECT_FALSE(fileFlag("frpcEnabled"));

    const std::string config = scratch_.file("frpc.toml");
    svctest::writeText(config, "serverAddr = \"127.0.0.1\"\n");
    setControlText(panel_, 501, L"  " + zel::toWide(config) + L" \t\r\n");
    pressButton(panel_, 301);
    EXPECT_TRUE(noMessageBox());
    EXPECT_EQ(status(401), L"已在运行 · 复用外部实例");
    EXPECT_TRUE(fileFlag("frpcEnabled"));
    EXPECT_EQ(fileText("frpcConfig"), config); // trimmed
    EXPECT_EQ(processesNamed(L"frpc.exe").size(), 1u) << describe(standinProcesses());

    // Stopping forgets the adopted instance and leaves it running.
    pressButton(panel_, 311);
    EXPECT_EQ(status(401), L"未启动");
    EXPECT_FALSE(fileFlag("frpcEnabled"));
    EXPECT_EQ(zel::svc::statusText(external_).rfind("运行中 · PID ", 0), 0u);
}

TEST_F(LocalPanelTest, ModelStartWithoutProgramWarnsAndSavesItOff) {
    zel::MasterSettings& s = zel::settings();
    s.llamaExe = "";
    s.llamaEnabled = true; // the window's own start fails quietly
    s.llamaPort = freePort();
    const int port = freePort(); // nothing answers there either
    open();
    showLocal();
    EXPECT_TRUE(noMessageBox());
    EXPECT_TRUE(fileFlag("llamaEnabled"));

    setControlText(panel_, 504, L"  D:\\models\\4b.gguf \t");
    setControlText(panel_, 505, L" " + std::to_wstring(port) + L"abc");
    postPress(304);
    SeenMessageBox box;
    ASSERT_TRUE(takeMessageBox(box, kWait));
    EXPECT_EQ(box.caption, L"同传模型服务");
    EXPECT_EQ(box.text, L"程序路径为空");
    settle();
    EXPECT_FALSE(fileFlag("llamaEnabled"));
    EXPECT_EQ(fileText("llamaModel"), "D:\\models\\4b.gguf");
    EXPECT_EQ(fileNumber("llamaPort"), port);
    EXPECT_EQ(status(404), L"未启动（程序路径为空）");
    EXPECT_TRUE(noMessageBox());
}

TEST_F(LocalPanelTest, GatewayPortWithLettersListensOn1235) {
    zel::settings().gatewayPort = 1240;
    open();
    showLocal();
    EXPECT_EQ(controlText(panel_, 503), L"1240");
    EXPECT_EQ(status(403), L"未启动");

    setControlText(panel_, 503, L"abc");
    pressButton(panel_, 303);
    EXPECT_EQ(fileNumber("gatewayPort"), 1235);
    EXPECT_TRUE(fileFlag("gatewayEnabled"));
    EXPECT_TRUE(startsWith(status(403), L"监听 127.0.0.1:1235 · 上游 127.0.0.1:")) << status(403);
    EXPECT_EQ(controlText(panel_, 503), L"abc"); // the field keeps what was typed

    // A number past the last port is no port either: the default again.
    setControlText(panel_, 503, L"70000");
    pressButton(panel_, 303);
    EXPECT_EQ(fileNumber("gatewayPort"), 1235);
    EXPECT_TRUE(startsWith(status(403), L"监听 127.0.0.1:1235 · ")) << status(403);

    pressButton(panel_, 313);
    EXPECT_EQ(status(403), L"未启动");
    EXPECT_FALSE(fileFlag("gatewayEnabled"));
    EXPECT_TRUE(noMessageBox());
}

TEST_F(LocalPanelTest, GatewayFlagIsSavedOnWhenItsStartFails) {
    HeldPort taken(true);
    ASSERT_NE(taken.port(), 0);
    open();
    showLocal();
    setControlText(panel_, 503, std::to_wstring(taken.port()));
    pressButton(panel_, 303);
    const std::wstring prefix =
        L"未启动（绑定 127.0.0.1:" + std::to_wstring(taken.port()) + L" 失败 · WinSock ";
    EXPECT_TRUE(startsWith(status(403), prefix)) << status(403);
    EXPECT_TRUE(endsWith(status(403), L"）")) << status(403);
    EXPECT_TRUE(fileFlag("gatewayEnabled"));
    EXPECT_EQ(fileNumber("gatewayPort"), taken.port());
    EXPECT_TRUE(noMessageBox()); // the status line is the only notice
}

TEST_F(LocalPanelTest, ChoosingAFileStoresItsGroupWithoutStartingAnything) {
    zel::svc::setLocalFileChooser(testChooser);
    g_chooserCalls.clear();
    zel::MasterSettings& s = zel::settings();
    s.llamaModel = "D:\\models\\old.gguf";
    s.llamaPort = freePort();
    s.frpcConfig = "D:\\frp\\old.toml";
    s.agentExe = "";
    s.deviceName = "";
    open();
    showLocal();

    g_choose = true;
    g_chosenPath = L"D:\\models\\new.gguf";
    pressButton(panel_, 514);
    ASSERT_EQ(g_chooserCalls.size(), 1u);
    EXPECT_EQ(g_chooserCalls[0].owner, panel_);
    EXPECT_EQ(g_chooserCalls[0].request.startName, L"D:\\models\\old.gguf");
    EXPECT_EQ(g_chooserCalls[0].request.filter, filterOf(L"GGUF 模型 (*.gguf)", L"*.gguf"));
    EXPECT_EQ(controlText(panel_, 504), L"D:\\models\\new.gguf");
    EXPECT_EQ(fileText("llamaModel"), "D:\\models\\new.gguf");
    EXPECT_FALSE(fileFlag("llamaEnabled"));
    EXPECT_EQ(status(404), L"未启动");
    EXPECT_TRUE(standinProcesses().empty());
    EXPECT_TRUE(noMessageBox());

    // Cancelling changes nothing, not even what was typed meanwhile.
    g_choose = false;
    setControlText(panel_, 504, L"typed");
    pressButton(panel_, 514);
    ASSERT_EQ(g_chooserCalls.size(), 2u);
    EXPECT_EQ(g_chooserCalls[1].request.startName, L"D:\\models\\new.gguf");
    EXPECT_EQ(controlText(panel_, 504), L"typed");
    EXPECT_EQ(fileText("llamaModel"), "D:\\models\\new.gguf");

    // The tunnel's and the agent's browse buttons with their own filters;
    // the agent's choice stores the other fields of its group too.
    g_choose = true;
    g_chosenPath = L"D:\\frp\\new.toml";
    pressButton(panel_, 511);
    ASSERT_EQ(g_chooserCalls.size(), 3u);
    EXPECT_EQ(g_chooserCalls[2].request.startName, L"D:\\frp\\old.toml");
    EXPECT_EQ(g_chooserCalls[2].request.filter, filterOf(L"frpc 配置 (*.toml)", L"*.toml"));
    EXPECT_EQ(fileText("frpcConfig"), "D:\\frp\\new.toml");

    setControlText(panel_, 508, L" 机房-01 ");
    g_chosenPath = L"D:\\agent\\im_notifier.exe";
    pressButton(panel_, 516);
    ASSERT_EQ(g_chooserCalls.size(), 4u);
    EXPECT_EQ(g_chooserCalls[3].request.startName, L"");
    EXPECT_EQ(g_chooserCalls[3].request.filter, filterOf(L"程序 (*.exe)", L"*.exe"));
    EXPECT_EQ(controlText(panel_, 506), L"D:\\agent\\im_notifier.exe");
    EXPECT_EQ(fileText("agentExe"), "D:\\agent\\im_notifier.exe");
    EXPECT_EQ(fileText("deviceName"), "机房-01");
    EXPECT_FALSE(fileFlag("agentEnabled"));
    EXPECT_FALSE(fileFlag("frpcEnabled"));
    EXPECT_TRUE(standinProcesses().empty());
}

// A save that fails (a reader holds the settings file without delete
// sharing) says so under the groups with its reason; the fields keep what was
// chosen and typed, and the next save that succeeds writes it and clears the
// line.
TEST_F(LocalPanelTest, AFailedSaveSaysWhyAndKeepsWhatWasTyped) {
    zel::svc::setLocalFileChooser(testChooser);
    g_chooserCalls.clear();
    zel::settings().llamaModel = "D:\\models\\old.gguf";
    open();
    showLocal();
    EXPECT_EQ(controlText(panel_, zel::svc::kSaveFailureLine), L"");
    const std::string before = ownSettingsFile();
    ASSERT_FALSE(before.empty());

    HANDLE reader =
        CreateFileW(zel::toWide(zel::settingsFilePath()).c_str(), GENERIC_READ, FILE_SHARE_READ,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    g_choose = true;
    g_chosenPath = L"D:\\models\\new.gguf";
    setControlText(panel_, 505, L"58391");
    pressButton(panel_, 514);
    EXPECT_EQ(controlText(panel_, zel::svc::kSaveFailureLine),
              L"保存失败：设置文件正被其他程序占用，请稍后再试");
    EXPECT_EQ(controlText(panel_, 504), L"D:\\models\\new.gguf");
    EXPECT_EQ(controlText(panel_, 505), L"58391");
    EXPECT_EQ(ownSettingsFile(), before);
    EXPECT_TRUE(noMessageBox());

    CloseHandle(reader);
    pressButton(panel_, 314); // stopping saves the flag, and what was stored with it
    EXPECT_EQ(controlText(panel_, zel::svc::kSaveFailureLine), L"");
    EXPECT_EQ(fileText("llamaModel"), "D:\\models\\new.gguf");
    EXPECT_EQ(fileNumber("llamaPort"), 58391);
    EXPECT_FALSE(fileFlag("llamaEnabled"));
}

TEST_F(LocalPanelTest, StopButtonsOnStoppedServicesSaveTheirFlagsOff) {
    HeldPort taken(true);
    zel::MasterSettings& s = zel::settings();
    for (LocalService service : zel::svc::kPanelOrder)
        zel::svc::enabledFlag(s, service) = true;
    // Every start with the window fails.
    s.frpcExe = scratch_.file("missing-frpc.exe");
    s.proxyNode = scratch_.file("missing-node.exe");
    s.proxyScript = scratch_.file("proxy.js");
    s.proxyPort = freePort();
    s.gatewayPort = taken.port();
    s.agentExe = scratch_.file("missing-agent.exe");
    s.llamaExe = "";
    s.llamaPort = freePort();
    open();
    showLocal();
    EXPECT_TRUE(noMessageBox()); // the window starts quietly
    const std::wstring launchFailed = L"未启动（启动失败 · Win32 错误 ";
    EXPECT_TRUE(startsWith(status(401), launchFailed)) << status(401);
    EXPECT_TRUE(startsWith(status(402), launchFailed)) << status(402);
    EXPECT_TRUE(startsWith(status(403), L"未启动（绑定 127.0.0.1:")) << status(403);
    EXPECT_EQ(status(404), L"未启动（程序路径为空）");
    EXPECT_TRUE(startsWith(status(405), launchFailed)) << status(405);

    struct Stop {
        int id;
        const char* key;
    };
    for (const Stop& stop :
         {Stop{311, "frpcEnabled"}, Stop{312, "proxyEnabled"}, Stop{313, "gatewayEnabled"},
          Stop{314, "llamaEnabled"}, Stop{315, "agentEnabled"}}) {
        EXPECT_TRUE(fileFlag(stop.key)) << stop.key;
        pressButton(panel_, stop.id);
        EXPECT_FALSE(fileFlag(stop.key)) << stop.key;
    }
    // A stopped gateway still names why its last start failed.
    EXPECT_TRUE(startsWith(status(403), L"未启动（绑定 127.0.0.1:")) << status(403);
    EXPECT_TRUE(noMessageBox());
}

TEST_F(LocalPanelTest, EnabledServicesStartWithTheWindowAndEndWithIt) {
    zel::MasterSettings& s = zel::settings();
    for (LocalService service : zel::svc::kPanelOrder)
        zel::svc::enabledFlag(s, service) = true;
    s.proxyNode = standinCopy("node.exe");
    s.proxyScript = scratch_.file("proxy.js");
    s.proxyPort = freePort();
    s.frpcExe = standinCopy("frpc.exe");
    s.frpcConfig = scratch_.file("frpc.toml");
    svctest::writeText(s.frpcConfig, "serverAddr = \"127.0.0.1\"\n");
    const int gatewayPort = freePort();
    s.gatewayPort = gatewayPort;
    s.llamaExe = standinCopy("llama-server.exe");
    s.llamaModel = scratch_.file("4b.gguf");
    s.llamaPort = freePort();
    s.agentExe = standinCopy("im_notifier.exe");
    open();

    // The four programs run as soon as the window is there.
    std::vector<SeenProcess> node, frpc, agent, llama;
    ASSERT_TRUE(waitFor(
        [&] {
            node = processesNamed(L"node.exe");
            frpc = processesNamed(L"frpc.exe");
            agent = processesNamed(L"im_notifier.exe");
            llama = processesNamed(L"llama-server.exe");
            return node.size() == 1 && frpc.size() == 1 && agent.size() == 1 && llama.size() == 1;
        },
        kWait))
        << describe(standinProcesses());
    // Started in the order backend, tunnel, (gateway,) agent, model server.
    const ULONGLONG times[] = {creationTime(node[0].pid), creationTime(frpc[0].pid),
                               creationTime(agent[0].pid), creationTime(llama[0].pid)};
    EXPECT_NE(times[0], 0u);
    EXPECT_LT(times[0], times[1]);
    EXPECT_LT(times[1], times[2]);
    EXPECT_LT(times[2], times[3]);
    EXPECT_TRUE(startsWith(zel::toWide(zel::gatewayStatusText()),
                           L"监听 127.0.0.1:" + std::to_wstring(gatewayPort) + L" · "))
        << zel::gatewayStatusText();

    showLocal();
    EXPECT_EQ(status(401), L"运行中 · PID " + std::to_wstring(frpc[0].pid));
    EXPECT_EQ(status(402), L"运行中 · PID " + std::to_wstring(node[0].pid));
    EXPECT_TRUE(startsWith(status(403), L"监听 127.0.0.1:" + std::to_wstring(gatewayPort)));
    EXPECT_EQ(status(404), L"运行中 · PID " + std::to_wstring(llama[0].pid));
    EXPECT_EQ(status(405), L"运行中 · PID " + std::to_wstring(agent[0].pid));

    // The refresh button reads the status again at once.
    terminate(node[0].pid, 7);
    pressButton(frame_, zel::kMainRefreshButton);
    EXPECT_EQ(status(402), L"已退出 · 码 7");
    // The panel's timer reads it again by itself.
    terminate(llama[0].pid, 9);
    EXPECT_TRUE(waitFor([&] { return status(404) == L"已退出 · 码 9"; }, 3 * 5000 + kWait))
        << zel::toUtf8(status(404));

    // Closing the window stops everything it started.
    PostMessageW(frame_, WM_CLOSE, 0, 0);
    ASSERT_TRUE(ui_->finish(kWait));
    EXPECT_TRUE(waitFor([] { return standinProcesses().empty(); }, kWait))
        << describe(standinProcesses());
    EXPECT_EQ(zel::gatewayStatusText(), "未启动");
    // The flags stay as they were: the window starts these again next time.
    for (const char* key :
         {"proxyEnabled", "frpcEnabled", "gatewayEnabled", "agentEnabled", "llamaEnabled"})
        EXPECT_TRUE(fileFlag(key)) << key;
}

// docs/local-panel.png (only when ZEL_SCREENSHOT_DIR is set): running and
// failed services side by side.
TEST_F(LocalPanelTest, Screenshot) {
    const std::string folder = screenshotFolder();
    if (folder.empty()) GTEST_SKIP() << "ZEL_SCREENSHOT_DIR not set";
    runOutsideFrpc();
    CreateDirectoryW(L"C:\\lm_web", nullptr); // the backend's working folder
    zel::MasterSettings& s = zel::settings();
    for (LocalService service : zel::svc::kPanelOrder)
        zel::svc::enabledFlag(s, service) = true;
    s.frpcExe = scratch_.file("missing\\frpc.exe");
    s.frpcConfig = "C:\\frp\\frpc.toml";
    s.proxyNode = standinCopy("node.exe");
    s.proxyScript = "C:\\lm_web\\proxy.js";
    s.proxyPort = freePort();
    s.gatewayPort = freePort();
    s.llamaExe = "";
    s.llamaModel = "C:\\models\\qwen3-4b-q4_k_m.gguf";
    s.llamaPort = freePort();
    s.agentExe = "C:\\zel\\agent\\im_notifier.exe"; // not installed
    s.deviceKey = "QRM-KEY-7391";                   // shown masked
    s.deviceName = "机房-01";
    open();
    showLocal();
    ASSERT_TRUE(startsWith(status(402), L"运行中 · PID ")) << status(402);
    const SIZE saved = saveClientPng(frame_, folder + "/local-panel.png");
    RECT rc;
    GetClientRect(frame_, &rc);
    EXPECT_EQ(saved.cx, rc.right);
    EXPECT_EQ(saved.cy, rc.bottom);
    PostMessageW(frame_, WM_CLOSE, 0, 0);
    ASSERT_TRUE(ui_->finish(kWait));
    RemoveDirectoryW(L"C:\\lm_web");
}

} // namespace
