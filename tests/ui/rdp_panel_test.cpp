// The own computer's remote desktop panel in the real main window of a
// student login, against the substitute server and its synthetic agent.
#include "core/json.h"
#include "core/text.h"
#include "net/api.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"
#include "ui/main/main_window_win.h"
#include "ui/main/shell_win.h"
#include "ui/messages.h"
#include "ui/nav_press_win.h"
#include "ui/post_win.h"
#include "ui/rdp/rdp_base64.h"
#include "ui/rdp/remote_view_win.h"

#include "ui/dialog_shot_win.h"
#include "process_memory_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace zeltest;
using zel::rdp::RemoteViewSnapshot;

namespace {

constexpr int kWait = kMustHappenMs;
// The first frames of a size are rendered by the substitute server first.
constexpr int kFrameWait = 60000;
constexpr const char* kMe = "2024001"; // has a desktop agent in the demo
constexpr int kRdpEntry = 5;

// Answers the panel's thread has taken from its queue.
std::atomic<int> g_statusAnswers{0};
std::atomic<int> g_signInAnswers{0};

// Run on the window's thread when it takes the marker message, so what it
// posts is queued behind everything the thread has not taken yet.
std::function<void()> g_onMarker;
constexpr WPARAM kMarker = 0x5A19;

LRESULT CALLBACK countAnswers(int code, WPARAM removal, LPARAM lParam) {
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        if (m->message == zel::MsgRdpStatusLoaded::id) ++g_statusAnswers;
        if (m->message == zel::MsgRdpSignedIn::id) ++g_signInAnswers;
        if (m->message == WM_NULL && m->wParam == kMarker && g_onMarker) {
            const std::function<void()> run = std::move(g_onMarker);
            g_onMarker = nullptr;
            run();
        }
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

struct SentInput {
    std::string type;
    int x = 0;
    int y = 0;
    std::string button;
};

class RdpPanelTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        token_ = signInStudent(kMe).token;
        // Small frames keep the test light; the picture is real JPEG.
        rdpControl(R"("width":320,"height":180,"fps":15,"frames":4)");
    }

    void TearDown() override {
        if (hook_) UnhookWindowsHookEx(hook_);
        if (ui_ && !ui_->finished() && IsWindow(frame_)) PostMessageW(frame_, WM_CLOSE, 0, 0);
        ui_.reset();
        ServerTest::TearDown();
    }

    // Counts the answers the window's thread takes from now on.
    void countAnswersTaken() {
        g_statusAnswers = 0;
        g_signInAnswers = 0;
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, countAnswers, nullptr, ui_->threadId());
        ASSERT_NE(hook_, nullptr);
    }

    static void rdpControl(const std::string& fields) {
        ControlReply r = devserverControl("POST", "/rdp",
                                          std::string("{\"sid\":\"") + kMe + "\"," + fields + "}");
        ASSERT_EQ(r.status, 200) << r.body;
    }

    // The main window with the section "rdp" on show and its first status in.
    void openPanel() {
        ui_ = std::make_unique<UiThread>([] { zel::runMainWindow(); });
        frame_ = waitThreadWindow(L"ZelWallMain", ui_->threadId(), kWait);
        ASSERT_NE(frame_, nullptr);
        ASSERT_TRUE(waitFor([] { return devserverOpenStreams(kMe) >= 1; }, kWait));
        HWND nav = FindWindowExW(frame_, nullptr, L"ZelWallNav", nullptr);
        pressNavigationEntry(nav, kRdpEntry);
        ASSERT_TRUE(waitFor(
            [&] {
                panel_ = FindWindowExW(frame_, nullptr, L"ZelRdpPanel", nullptr);
                return panel_ && IsWindowVisible(panel_);
            },
            kWait));
        EXPECT_EQ(controlText(frame_, zel::kMainTitleLabel), L"远程桌面");
        ASSERT_TRUE(waitFor([&] { return snap().statusKnown; }, kWait));
    }

    RemoteViewSnapshot snap() { return zel::rdp::remoteViewSnapshot(panel_); }

    void signIn(const std::wstring& user, const std::wstring& password) {
        setControlText(panel_, zel::rdp::kRdpAccountBox, user);
        setControlText(panel_, zel::rdp::kRdpPasswordBox, password);
        pressButton(panel_, zel::rdp::kRdpSignInButton);
    }

    bool waitStatus(const std::wstring& status) {
        return waitFor([&] { return snap().status == status; }, kWait);
    }

    bool waitFrames(std::uint64_t painted) {
        return waitFor([&] { return snap().framesPainted >= painted; }, kFrameWait);
    }

    // Signs in, pauses the agent and sends a marker frame (the agent's real
    // picture, 77 × 77): once it shows, no earlier frame is still on its way.
    // Returns the picture, empty on failure.
    std::string pausedAfterMarkerFrame() {
        signIn(L"zel", L"zel123");
        if (!waitFrames(1)) return {};
        rdpControl(R"("paused":true)");
        // A real picture of the agent, as the status reply carries it.
        std::string picture =
            zel::jsonString(zel::jsonObjectText(zel::apiGet("/rdp/status"), "lastFrame"), "data");
        if (picture.empty()) return {};
        devserverPush(kMe, "rdp-frame", R"({"data":")" + picture + R"(","w":77,"h":77})");
        if (!waitFor([&] { return snap().frameWidth == 77; }, kWait)) return {};
        return picture;
    }

    // The inputs the agent received, in the order they arrived.
    static std::vector<SentInput> agentInputs() {
        ControlReply r = devserverControl("GET", std::string("/rdp?sid=") + kMe);
        std::vector<SentInput> out;
        for (const std::string& item : zel::jsonArrayItems(zel::jsonArrayText(r.body, "inputs")))
            out.push_back({zel::jsonString(item, "type"), zel::jsonInt(item, "x"),
                           zel::jsonInt(item, "y"), zel::jsonString(item, "button")});
        return out;
    }

    // Where client point (x, y) lands on a remote screen of w × h.
    SentInput expected(const char* type, int x, int y, const char* button, int w, int h) {
        RECT rc;
        GetClientRect(panel_, &rc);
        const int band = 44; // the tests run at 96 DPI
        const double sx = static_cast<double>(w) / std::max<LONG>(1, rc.right);
        const double sy = static_cast<double>(h) / std::max<LONG>(1, rc.bottom - band);
        return {type, static_cast<int>(x * sx), static_cast<int>((y - band) * sy), button};
    }

    // The middle of the screen area shows something else than the background.
    bool screenDrawn() {
        RECT rc;
        GetClientRect(panel_, &rc);
        HDC dc = GetDC(panel_);
        const COLORREF c = GetPixel(dc, rc.right / 2, 44 + (rc.bottom - 44) / 2);
        ReleaseDC(panel_, dc);
        return c != CLR_INVALID && c != RGB(17, 17, 17);
    }

    void pointer(UINT message, int x, int y) {
        SendMessageW(panel_, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(x, y));
    }

    std::string token_;
    std::unique_ptr<UiThread> ui_;
    HWND frame_ = nullptr;
    HWND panel_ = nullptr;
    HHOOK hook_ = nullptr;
};

void expectInputs(const std::vector<SentInput>& got, const std::vector<SentInput>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].type, want[i].type) << i;
        EXPECT_EQ(got[i].x, want[i].x) << i;
        EXPECT_EQ(got[i].y, want[i].y) << i;
        EXPECT_EQ(got[i].button, want[i].button) << i;
    }
}

TEST_F(RdpPanelTest, OpensWithTheStatusAndTheSignInForm) {
    openPanel();
    const RemoteViewSnapshot s = snap();
    EXPECT_TRUE(s.agentOnline);
    EXPECT_FALSE(s.authed);
    EXPECT_EQ(s.status, L"待鉴权");
    EXPECT_TRUE(s.formVisible);
    EXPECT_FALSE(s.screenVisible);
    EXPECT_TRUE(isShown(panel_, zel::rdp::kRdpSignInButton));
    EXPECT_EQ(controlText(panel_, zel::rdp::kRdpTopButton), L"断开并返回");
    EXPECT_EQ(controlText(panel_, zel::rdp::kRdpTitle), L"Windows 登录");
    EXPECT_EQ(controlText(panel_, zel::rdp::kRdpSignInButton), L"登录");
    EXPECT_EQ(journalFor("/rdp/status").size(), 1u);

    // The refresh button asks again; an agent that went away shows its hint.
    rdpControl(R"("agentOnline":false)");
    pressButton(frame_, zel::kMainRefreshButton);
    ASSERT_TRUE(waitStatus(L"桌面端未运行"));
    EXPECT_EQ(snap().message, L"请先在这台电脑上启动通知客户端（桌面 agent），再回到此页连接。");
    EXPECT_TRUE(snap().formVisible);
}

TEST_F(RdpPanelTest, EmptyFieldsSendNothing) {
    openPanel();
    for (const auto& [user, password] :
         std::vector<std::pair<std::wstring, std::wstring>>{{L"zel", L""}, {L"", L"zel123"}}) {
        signIn(user, password);
        EXPECT_EQ(snap().message, L"请输入用户名和密码");
    }
    // The status request that follows shows that nothing was sent before it.
    pressButton(frame_, zel::kMainRefreshButton);
    ASSERT_TRUE(waitFor([] { return journalFor("/rdp/status").size() == 2; }, kWait));
    EXPECT_TRUE(journalFor("/rdp/auth").empty());
    EXPECT_FALSE(snap().authed);
}

struct RefusalCase {
    const char* name;
    const char* control; // fields of the agent
    const char* force;   // how the server answers the sign-in (always a little late)
    const wchar_t* message;
};

class RdpRefusalTest : public RdpPanelTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RdpRefusalTest, ARefusedSignInShowsTheReason) {
    rdpControl(GetParam().control);
    devserverForce(GetParam().force);
    openPanel();
    signIn(L"zel", L"wrong");
    EXPECT_EQ(snap().message, L"校验中…");
    ASSERT_TRUE(waitFor([&] { return snap().message == GetParam().message; }, kWait))
        << zel::toUtf8(snap().message);
    const RemoteViewSnapshot s = snap();
    EXPECT_FALSE(s.authed);
    EXPECT_EQ(s.status, L"待鉴权");
    EXPECT_TRUE(s.formVisible);
    std::vector<JournalEntry> auth = journalFor("/rdp/auth");
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_EQ(auth[0].body, R"({"winUser":"zel","winPwd":"wrong","token":")" + token_ + "\"}");
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, RdpRefusalTest,
    ::testing::Values(RefusalCase{"ServerReason", R"("reason":"Windows 账户或密码错误")",
                                  R"({"path":"/rdp/auth","delay_ms":800})",
                                  L"Windows 账户或密码错误"},
                      RefusalCase{"NoReason", R"("reason":"")",
                                  R"({"path":"/rdp/auth","delay_ms":800})", L"鉴权失败"},
                      RefusalCase{"FailedExchange", R"("reason":"x")",
                                  R"({"path":"/rdp/auth","status":500,"delay_ms":800})",
                                  L"鉴权失败"},
                      // The reply only says it is pending; the verdict follows as an event.
                      RefusalCase{"VerdictByEvent", R"("verdict":"event","reason":"密码已过期")",
                                  R"({"path":"/rdp/auth","delay_ms":800})", L"密码已过期"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RdpPanelTest, AnAcceptedSignInShowsFramesAndForwardsThePointerInOrder) {
    openPanel();
    signIn(L"zel", L"zel123");
    ASSERT_TRUE(waitStatus(L"已连接"));
    EXPECT_FALSE(snap().formVisible);
    EXPECT_FALSE(isShown(panel_, zel::rdp::kRdpSignInButton));
    EXPECT_TRUE(isShown(panel_, zel::rdp::kRdpStatusLine));
    ASSERT_TRUE(waitFrames(3));
    RemoteViewSnapshot s = snap();
    EXPECT_TRUE(s.screenVisible);
    EXPECT_EQ(s.frameWidth, 320);
    EXPECT_EQ(s.frameHeight, 180);

    // A press, moves far enough apart for the throttle, and a release.
    rdpControl(R"("clearInputs":true)");
    std::vector<SentInput> want;
    pointer(WM_LBUTTONDOWN, 100, 144);
    want.push_back(expected("down", 100, 144, "left", 320, 180));
    for (int i = 1; i <= 3; ++i) {
        Sleep(40); // more than the 30 ms between two movements sent
        pointer(WM_MOUSEMOVE, 100 + 50 * i, 144 + 40 * i);
        want.push_back(expected("move", 100 + 50 * i, 144 + 40 * i, "left", 320, 180));
    }
    pointer(WM_LBUTTONUP, 260, 300);
    want.push_back(expected("up", 260, 300, "left", 320, 180));
    // The right button, and a press in the band above the screen (a negative y).
    pointer(WM_RBUTTONDOWN, 0, 44);
    want.push_back(expected("down", 0, 44, "right", 320, 180));
    pointer(WM_RBUTTONUP, 0, 10);
    want.push_back(expected("up", 0, 10, "right", 320, 180));
    EXPECT_EQ(want[5].x, 0);
    EXPECT_EQ(want[5].y, 0);
    EXPECT_LT(want[6].y, 0);
    // Everything arrives in order; a movement still waiting when the next one
    // comes is replaced by it, so the last movement always arrives.
    ASSERT_TRUE(waitFor(
        [&] {
            const std::vector<SentInput> got = agentInputs();
            return !got.empty() && got.back().type == "up" && got.back().button == "right";
        },
        kWait));
    std::vector<SentInput> got = agentInputs();
    ASSERT_GE(got.size(), 5u);
    std::vector<SentInput> moves(got.begin() + 1, got.end() - 3);
    ASSERT_FALSE(moves.empty());
    std::size_t next = 1;
    for (const SentInput& m : moves) {
        while (next <= 3 && (want[next].x != m.x || want[next].y != m.y))
            ++next;
        ASSERT_LE(next, 3u) << "a movement out of order or not sent: " << m.x << "," << m.y;
        ++next;
    }
    expectInputs({moves.back()}, {want[3]});
    expectInputs({got[0]}, {want[0]});
    expectInputs({got.end() - 3, got.end()}, {want.begin() + 4, want.end()});
    std::vector<JournalEntry> inputs = journalFor("/rdp/input");
    ASSERT_FALSE(inputs.empty());
    EXPECT_EQ(inputs.back().body, R"({"type":"up","x":0,"y":)" + std::to_string(want[6].y) +
                                      R"(,"button":"right","token":")" + token_ + "\"}");
}

TEST_F(RdpPanelTest, InputBeforeAnyFrameSendsNothing) {
    rdpControl(R"("paused":true)"); // signed in, but the agent sends no frame
    openPanel();
    signIn(L"zel", L"zel123");
    ASSERT_TRUE(waitStatus(L"已连接"));
    ASSERT_TRUE(waitFor([] { return journalFor("/rdp/status").size() == 2; }, kWait));
    EXPECT_FALSE(snap().hasFrame);
    pointer(WM_LBUTTONDOWN, 200, 200);
    Sleep(40);
    pointer(WM_MOUSEMOVE, 220, 220);
    pointer(WM_LBUTTONUP, 220, 220);
    // The disconnect button's release goes before its status request: it is
    // the only input that arrives.
    pressButton(panel_, zel::rdp::kRdpTopButton);
    ASSERT_TRUE(waitFor([] { return journalFor("/rdp/status").size() == 3; }, kWait));
    std::vector<JournalEntry> inputs = journalFor("/rdp/input");
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].body,
              R"({"type":"up","x":0,"y":0,"button":"left","token":")" + token_ + "\"}");
}

TEST_F(RdpPanelTest, SigningOutByEventShowsTheFormAndKeepsTheFrame) {
    openPanel();
    signIn(L"zel", L"zel123");
    ASSERT_TRUE(waitFrames(1));
    ASSERT_TRUE(waitFor([&] { return screenDrawn(); }, kWait));
    rdpControl(R"("paused":true)");

    rdpControl(R"("authed":false)"); // announced as "rdp-status"
    ASSERT_TRUE(waitStatus(L"待鉴权"));
    const RemoteViewSnapshot s = snap();
    EXPECT_TRUE(s.formVisible);
    EXPECT_FALSE(s.screenVisible);
    EXPECT_TRUE(s.hasFrame);
    EXPECT_EQ(s.frameWidth, 320);
    EXPECT_TRUE(isShown(panel_, zel::rdp::kRdpSignInButton));
    EXPECT_TRUE(waitFor([&] { return !screenDrawn(); }, kWait));

    // Signed in again by event: the kept frame is drawn at once, no new one needed.
    devserverPush(kMe, "rdp-status", R"({"online":true,"agentOnline":false,"authed":true})");
    ASSERT_TRUE(waitStatus(L"已连接"));
    EXPECT_TRUE(waitFor([&] { return screenDrawn(); }, kWait));
    EXPECT_EQ(snap().framesShown, s.framesShown);
    EXPECT_FALSE(isShown(panel_, zel::rdp::kRdpSignInButton));
}

TEST_F(RdpPanelTest, FramesWithoutSizeOrPictureAsTheServerSendsThem) {
    openPanel();
    const std::string picture = pausedAfterMarkerFrame();
    ASSERT_FALSE(picture.empty());
    RemoteViewSnapshot s = snap();
    const std::uint64_t shown = s.framesShown;

    // Announced sizes below 1 are taken from the picture; a larger one is kept.
    devserverPush(kMe, "rdp-frame", R"({"data":")" + picture + R"(","w":0,"h":-3})");
    ASSERT_TRUE(waitFor([&] { return snap().framesShown == shown + 1; }, kWait));
    s = snap();
    EXPECT_EQ(s.frameWidth, 320);
    EXPECT_EQ(s.frameHeight, 180);
    devserverPush(kMe, "rdp-frame", R"({"data":")" + picture + R"(","w":1920,"h":0})");
    ASSERT_TRUE(waitFor([&] { return snap().framesShown == shown + 2; }, kWait));
    s = snap();
    EXPECT_EQ(s.frameWidth, 1920);
    EXPECT_EQ(s.frameHeight, 180);

    // Undecodable or empty data leaves the frame as it is: the next good one
    // is the only one shown.
    devserverPush(kMe, "rdp-frame", R"({"data":"QUJDREVG","w":640,"h":480})");
    devserverPush(kMe, "rdp-frame", R"({"data":"","w":640,"h":480})");
    devserverPush(kMe, "rdp-frame",
                  R"({"data":")" + picture.substr(0, picture.size() / 2) + R"(","w":640,"h":480})");
    devserverPush(kMe, "rdp-frame", R"({"data":")" + picture + R"(","w":800,"h":600})");
    ASSERT_TRUE(waitFor([&] { return snap().frameWidth == 800; }, kWait));
    s = snap();
    EXPECT_EQ(s.framesShown, shown + 3);
    EXPECT_EQ(s.frameHeight, 600);
    EXPECT_TRUE(s.hasFrame);
    EXPECT_TRUE(screenDrawn());
}

TEST_F(RdpPanelTest, DisconnectReleasesTheButtonBeforeAskingForTheStatus) {
    const int start = devserverJournalSeq();
    openPanel();
    signIn(L"zel", L"zel123");
    ASSERT_TRUE(waitFrames(1));
    // The status asked for on opening and after the sign-in have both arrived
    // (a frame can come before the second), so the next one is the disconnect's.
    ASSERT_TRUE(waitFor([&] { return journalFor("/rdp/status", start).size() >= 2; }, kWait));
    const int seq = devserverJournalSeq();
    pressButton(panel_, zel::rdp::kRdpTopButton);
    ASSERT_TRUE(waitFor([&] { return !journalFor("/rdp/status", seq).empty(); }, kWait));
    std::vector<std::string> order;
    std::vector<std::string> bodies;
    for (const std::string& item :
         zel::jsonArrayItems(zel::jsonArrayText(devserverJournal(seq), "requests"))) {
        const std::string path = zel::jsonString(item, "path");
        if (path.rfind("/rdp/", 0) != 0) continue;
        order.push_back(path);
        bodies.push_back(zel::jsonString(item, "body"));
    }
    ASSERT_EQ(order, (std::vector<std::string>{"/rdp/input", "/rdp/status"}));
    EXPECT_EQ(bodies[0], R"({"type":"up","x":0,"y":0,"button":"left","token":")" + token_ + "\"}");
    // Nothing else is reset: still signed in, the screen still shown.
    EXPECT_TRUE(snap().screenVisible);
    EXPECT_EQ(snap().status, L"已连接");
}

TEST_F(RdpPanelTest, Screenshot) {
    const std::string folder = screenshotFolder();
    if (folder.empty()) GTEST_SKIP() << "ZEL_SCREENSHOT_DIR not set";
    rdpControl(R"("width":1280,"height":720,"frames":4)");
    openPanel();
    signIn(L"zel", L"zel123");
    ASSERT_TRUE(waitFrames(2));
    rdpControl(R"("paused":true)"); // one frame stays on screen
    const SIZE saved = saveClientPng(frame_, folder + "/rdp-panel.png");
    RECT rc;
    GetClientRect(frame_, &rc);
    EXPECT_EQ(saved.cx, rc.right);
    EXPECT_EQ(saved.cy, rc.bottom);
}

// "断开并返回" against a slow server with input waiting: the waiting
// movements and clicks are dropped, its own release goes out at once (ahead
// of the status request, without the window waiting for it), and the press
// on its way still gets its release from the queue.
TEST_F(RdpPanelTest, DisconnectDropsWaitingInputAndSendsItsReleaseAtOnce) {
    openPanel();
    signIn(L"zel", L"zel123");
    ASSERT_TRUE(waitFrames(1));
    rdpControl(R"("clearInputs":true)");
    const int seq = devserverJournalSeq();
    // The press is held up at the server; ten clicks and a release wait behind it.
    devserverForce(R"({"path":"/rdp/input","delay_ms":8000,"count":1})");
    pointer(WM_LBUTTONDOWN, 100, 144);
    ASSERT_TRUE(waitFor([&] { return journalFor("/rdp/input", seq).size() == 1; }, kWait));
    pointer(WM_LBUTTONUP, 110, 150);
    for (int i = 0; i < 10; ++i) {
        pointer(WM_LBUTTONDOWN, 120 + i, 160);
        pointer(WM_LBUTTONUP, 120 + i, 160);
    }
    pressButton(panel_, zel::rdp::kRdpTopButton);
    // The release goes out at once, while the slow press is still on its way.
    ASSERT_TRUE(waitFor([&] { return journalFor("/rdp/input", seq).size() == 2; }, kWait));
    std::vector<JournalEntry> inputs = journalFor("/rdp/input", seq);
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[1].body,
              R"({"type":"up","x":0,"y":0,"button":"left","token":")" + token_ + "\"}");
    // Once the slow press is through, its release follows, and nothing else.
    ASSERT_TRUE(waitFor([&] { return !snap().inputPending; }, kWait));
    inputs = journalFor("/rdp/input", seq);
    ASSERT_EQ(inputs.size(), 3u);
    const SentInput release = expected("up", 110, 150, "left", 320, 180);
    EXPECT_EQ(inputs[2].body, R"({"type":"up","x":)" + std::to_string(release.x) + R"(,"y":)" +
                                  std::to_string(release.y) + R"(,"button":"left","token":")" +
                                  token_ + "\"}");
    // The agent's last word on the left button is a release.
    ASSERT_TRUE(waitFor([] { return agentInputs().size() == 3; }, kWait));
    EXPECT_EQ(agentInputs().back().type, "up");
    EXPECT_EQ(agentInputs().back().button, "left");
}

// A status asked for before the sign-in was judged, answered late with the
// state of that moment, does not undo the sign-in.
TEST_F(RdpPanelTest, ALateStatusAskedBeforeTheSignInDoesNotUndoIt) {
    openPanel();
    countAnswersTaken();
    // The event stream is down for a few seconds (it comes back by itself),
    // so the "rdp-status" the sign-in causes never arrives, as with a stream
    // that lags: the answers alone decide.
    devserverDropStreams();
    ASSERT_TRUE(waitFor([] { return devserverOpenStreams(kMe) == 0; }, kWait));
    devserverForce(
        R"({"path":"/rdp/status","delay_ms":3000,"body":{"ok":true,"agentOnline":true,"authed":false}})");
    pressButton(frame_, zel::kMainRefreshButton); // the late one
    ASSERT_TRUE(waitFor([] { return journalFor("/rdp/status").size() == 2; }, kWait));
    signIn(L"zel", L"zel123");
    ASSERT_TRUE(waitStatus(L"已连接"));
    // The refresh's answer and the one asked after the sign-in are both in.
    ASSERT_TRUE(waitFor([] { return g_statusAnswers.load() >= 2; }, kWait));
    SendMessageW(panel_, WM_NULL, 0, 0);
    const RemoteViewSnapshot s = snap();
    EXPECT_EQ(s.status, L"已连接");
    EXPECT_TRUE(s.authed);
    EXPECT_FALSE(s.formVisible);
    EXPECT_FALSE(isShown(panel_, zel::rdp::kRdpSignInButton));
}

// Pressed twice: the first press's refusal, answered last, does not undo the
// second press's acceptance.
TEST_F(RdpPanelTest, TheNewestSignInPressWins) {
    openPanel();
    countAnswersTaken();
    devserverForce(
        R"({"path":"/rdp/auth","delay_ms":3000,"body":{"ok":false,"reason":"旧的拒绝"}})");
    signIn(L"zel", L"wrong");
    ASSERT_TRUE(waitFor([] { return journalFor("/rdp/auth").size() == 1; }, kWait));
    signIn(L"zel", L"zel123");
    ASSERT_TRUE(waitStatus(L"已连接"));
    ASSERT_TRUE(waitFor([] { return g_signInAnswers.load() >= 2; }, kWait));
    SendMessageW(panel_, WM_NULL, 0, 0);
    const RemoteViewSnapshot s = snap();
    EXPECT_EQ(s.status, L"已连接");
    EXPECT_EQ(s.message, L"");
    EXPECT_FALSE(s.formVisible);
}

// Frames a hostile or careless server might send: a picture claiming a huge
// size is dropped with the previous frame kept (never decoded), and a whole
// picture followed by padding is shown.
TEST_F(RdpPanelTest, HugePicturesAreDroppedAndPaddedOnesShown) {
    openPanel();
    const std::string picture = pausedAfterMarkerFrame();
    ASSERT_FALSE(picture.empty());
    const std::uint64_t shown = snap().framesShown;

    // A PNG whose header claims 30000 x 30000 pixels.
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    std::string huge = std::string("\x89PNG\r\n\x1A\n", 8) + be32(13) + "IHDR" + be32(30000) +
                       be32(30000) + std::string("\x08\x02\0\0\0", 5) + "CRC!" + be32(10) + "IDAT" +
                       std::string(10, '\0') + "CRC!" + be32(0) + "IEND" + "CRC!";
    devserverPush(kMe, "rdp-frame",
                  R"({"data":")" + zel::base64Encode(huge) + R"(","w":640,"h":480})");
    // The real picture followed by 4 KB of padding.
    const std::string padded =
        zel::base64Encode(zel::rdp::base64Decode(picture) + std::string(4096, '\0'));
    devserverPush(kMe, "rdp-frame", R"({"data":")" + padded + R"(","w":800,"h":600})");
    ASSERT_TRUE(waitFor([&] { return snap().frameWidth == 800; }, kWait));
    const RemoteViewSnapshot s = snap();
    EXPECT_EQ(s.framesShown, shown + 1);
    EXPECT_EQ(s.frameHeight, 600);
    EXPECT_TRUE(screenDrawn());
}

// Records queued for the panels when the main window goes (a sign-out) are
// freed with them, not lost: five sign-outs with 64 MB waiting each time
// would otherwise keep 320 MB.
TEST_F(RdpPanelTest, ResultsQueuedForThePanelsAtSignOutAreFreed) {
    unsigned long long before = 0;
    for (int i = 0; i < 5; ++i) {
        openPanel();
        HWND chat = FindWindowExW(frame_, nullptr, L"ZelChatPanel", nullptr);
        ASSERT_NE(chat, nullptr);
        if (i == 0) {
            before = processMemory();
            ASSERT_GT(before, 0u); // the measure works here
        }                          // after the first run's one-time allocations
        // On the window's thread: the sign-out first, then records queued
        // behind it for both panels, which are never handled.
        std::atomic<bool> posted{false};
        g_onMarker = [&, frame = frame_, panel = panel_] {
            PostMessageW(frame, WM_CLOSE, 0, 0);
            zel::rdp::StatusReply reply;
            reply.frame.data = std::string(32u << 20, 'x');
            zel::post<zel::MsgRdpStatusLoaded>(panel, 0, std::move(reply));
            zel::post<zel::MsgChatAppend>(chat, 0, std::string(32u << 20, 'x'));
            posted = true;
        };
        countAnswersTaken();
        PostMessageW(frame_, WM_NULL, kMarker, 0);
        ASSERT_TRUE(ui_->finish(kWait));
        EXPECT_TRUE(posted.load());
        UnhookWindowsHookEx(hook_);
        hook_ = nullptr;
        ui_.reset();
    }
    const unsigned long long after = processMemory();
    const unsigned long long grown = after - std::min(after, before);
    EXPECT_LT(grown, 96ull << 20) << "grew by " << (grown >> 20) << " MB";
}

} // namespace
