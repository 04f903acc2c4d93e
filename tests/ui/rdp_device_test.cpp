// The remote desktop view of a managed device in the real main window of an
// administrator login, opened from the roster and the servers list, against
// the substitute server's synthetic agent and the device's own event stream.
#include "core/json.h"
#include "core/text.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"
#include "ui/list_row.h"
#include "ui/lists/list_panel_win.h"
#include "ui/main/main_window_win.h"
#include "ui/main/shell_win.h"
#include "ui/messages.h"
#include "ui/post_win.h"
#include "ui/rdp/remote_view_win.h"

#include "process_memory_win.h"
#include "nav_press_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace zeltest;
using zel::rdp::RemoteViewSnapshot;

namespace {

constexpr int kWait = kMustHappenMs;
constexpr int kFrameWait = 60000;
// A device id that needs percent-encoding in paths and escaping in bodies.
const std::string kDevice = "lab&\"pc\" 3";
const std::string kDeviceJson = R"(lab&\"pc\" 3)";
const std::string kDeviceEncoded = "lab%26%22pc%22%203";
const std::wstring kDeviceName = L"实验室 3 号机";
const std::wstring kRosterLabel = L"【设备】实验室 3 号机"; // the roster row's first line
constexpr int kServersEntry = 0;
constexpr int kOnlineEntry = 1;
constexpr int kRosterEntry = 2;
constexpr int kModelEntry = 5;

// Open streams of the device, as the server counts them (its key as it
// stands in the server's JSON).
int deviceStreams() {
    const std::string body = devserverControl("GET", "/streams").body;
    return zel::jsonInt(zel::jsonObjectText(body, "open"), "dev:" + kDeviceJson);
}

// Status events and verdicts of a device stream, and list results, taken
// from the UI thread's queue.
std::atomic<int> g_deviceEvents{0};
std::atomic<int> g_listResults{0};
std::atomic<bool> g_markerSeen{false};
// Run on the window's thread when it takes the marker message, so what it
// posts is queued behind everything the thread has not taken yet.
std::function<void()> g_onMarker;
constexpr WPARAM kMarker = 0x5A1A;

LRESULT CALLBACK countDeviceEvents(int code, WPARAM removal, LPARAM lParam) {
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        if (m->message == zel::MsgDevRdpEvent::id) ++g_deviceEvents;
        if (m->message == zel::MsgListLoaded::id) ++g_listResults;
        if (m->message == WM_NULL && m->wParam == kMarker) {
            if (g_onMarker) {
                const std::function<void()> run = std::move(g_onMarker);
                g_onMarker = nullptr;
                run();
            }
            g_markerSeen = true;
        }
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

// The inputs the device's agent received, in the order they arrived.
std::vector<std::pair<std::string, std::string>> agentInputs() {
    const std::string body = devserverControl("GET", "/rdp?deviceId=" + kDeviceEncoded).body;
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& item : zel::jsonArrayItems(zel::jsonArrayText(body, "inputs")))
        out.emplace_back(zel::jsonString(item, "type"), zel::jsonString(item, "button"));
    return out;
}

class RdpDeviceTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        admin_ = signInAdmin().adminToken;
        // The device joins the administrator's lists, with its agent online.
        ControlReply r = devserverControl(
            "POST", "/rdp",
            R"({"deviceId":")" + kDeviceJson + R"(","agentOnline":true,"listed":")" +
                zel::toUtf8(kDeviceName) + R"(","width":320,"height":180,"fps":15,"frames":4})");
        ASSERT_EQ(r.status, 200) << r.body;
    }

    // Runs the main window; it opens on the servers section.
    void openFrame() {
        g_listResults = 0;
        ui_ = std::make_unique<UiThread>([] { zel::runMainWindow(); });
        frame_ = waitThreadWindow(L"ZelWallMain", ui_->threadId(), kWait);
        ASSERT_NE(frame_, nullptr);
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, countDeviceEvents, nullptr, ui_->threadId());
        ASSERT_NE(hook_, nullptr);
    }

    // Waits until the window's thread has taken every message posted so far.
    bool settle() {
        g_markerSeen = false;
        PostMessageW(frame_, WM_NULL, kMarker, 0);
        return waitFor([] { return g_markerSeen.load(); }, kWait);
    }

    void TearDown() override {
        if (hook_) UnhookWindowsHookEx(hook_);
        if (ui_ && !ui_->finished() && IsWindow(frame_)) PostMessageW(frame_, WM_CLOSE, 0, 0);
        ui_.reset();
        ServerTest::TearDown();
    }

    void pressNavigation(int entry) {
        pressNavigationEntry(FindWindowExW(frame_, nullptr, L"ZelWallNav", nullptr), entry);
    }

    // Shows a list section and returns the index of the device's row in it.
    int deviceRow(int entry, const std::wstring& title) {
        pressNavigation(entry);
        return waitDeviceRow(title);
    }

    // The rows the list panel shows (none while it is hidden).
    std::vector<zel::ListRow> shownRows() {
        HWND list = FindWindowExW(frame_, nullptr, L"ZelListPanel", nullptr);
        if (!list || !IsWindowVisible(list)) return {};
        SendMessageW(list, WM_NULL, 0, 0); // its thread is between messages now
        const auto* rows = zel::listPanelRows(list);
        return rows ? *rows : std::vector<zel::ListRow>{};
    }

    // Waits until the list shows the section titled `title` with its own rows
    // (the device's row as that section writes it: "【设备】" and its name in
    // the roster, the name alone among the servers) and returns the device
    // row's index, -1 when that never happens.
    int waitDeviceRow(const std::wstring& title) {
        const std::wstring label = title == L"名单管理" ? kRosterLabel : kDeviceName;
        int index = -1;
        waitFor(
            [&] {
                if (controlText(frame_, zel::kMainTitleLabel) != title) return false;
                const std::vector<zel::ListRow> rows = shownRows();
                for (std::size_t i = 0; i < rows.size(); ++i)
                    if (rows[i].key == kDevice && rows[i].line1 == label)
                        index = static_cast<int>(i);
                return index >= 0;
            },
            kWait);
        return index;
    }

    // A press on a row as the list panel reports it.
    void pressRow(int row, int press) {
        PostMessageW(frame_, zel::MsgRowAction::id, static_cast<WPARAM>(row), press);
    }

    HWND waitDeviceView() {
        HWND view = nullptr;
        waitFor(
            [&] {
                view = FindWindowExW(frame_, nullptr, L"ZelDevRdpPanel", nullptr);
                return view && IsWindowVisible(view) &&
                       zel::rdp::remoteViewSnapshot(view).statusKnown;
            },
            kWait);
        return view;
    }

    int deviceViews() {
        int n = 0;
        for (HWND w = FindWindowExW(frame_, nullptr, L"ZelDevRdpPanel", nullptr); w;
             w = FindWindowExW(frame_, w, L"ZelDevRdpPanel", nullptr))
            ++n;
        return n;
    }

    static int streamOpenings(int since) {
        int n = 0;
        for (const JournalEntry& e : journalFor("/admin/dev-events", since))
            if (e.target.find("&deviceId=" + kDeviceEncoded) != std::string::npos) ++n;
        return n;
    }

    void signIn(HWND view) {
        setControlText(view, zel::rdp::kRdpAccountBox, L"zel");
        setControlText(view, zel::rdp::kRdpPasswordBox, L"zel123");
        pressButton(view, zel::rdp::kRdpSignInButton);
    }

    std::string admin_;
    std::unique_ptr<UiThread> ui_;
    HWND frame_ = nullptr;
    HHOOK hook_ = nullptr;
};

TEST_F(RdpDeviceTest, ARosterDeviceRowOpensAViewThatStreamsFrames) {
    openFrame();
    const int row = deviceRow(kRosterEntry, L"名单管理");
    ASSERT_GE(row, 0);
    const int seq = devserverJournalSeq();
    pressRow(row, 0); // a left press on a device row
    HWND view = waitDeviceView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(controlText(frame_, zel::kMainTitleLabel), kRosterLabel);
    EXPECT_EQ(controlText(frame_, zel::kMainSubtitleLabel), L"设备远程桌面");
    EXPECT_EQ(controlText(view, zel::rdp::kRdpTitle), L"Windows 登录 · " + kRosterLabel);
    EXPECT_EQ(controlText(view, zel::rdp::kRdpTopButton), L"关闭视图");
    EXPECT_EQ(controlText(view, zel::rdp::kRdpSignInButton), L"授权登录");
    EXPECT_EQ(zel::rdp::remoteViewSnapshot(view).status, L"待鉴权");

    // Its own stream, with the token as stored and the id percent-encoded.
    ASSERT_TRUE(waitFor([] { return deviceStreams() == 1; }, kWait));
    std::vector<JournalEntry> streams = journalFor("/admin/dev-events", seq);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].target,
              "/im/admin/dev-events?adminToken=" + admin_ + "&deviceId=" + kDeviceEncoded);
    std::vector<JournalEntry> status = journalFor("/admin/device/rdp/status", seq);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].target.rfind("/im/admin/device/rdp/status?deviceId=" + kDeviceEncoded, 0),
              0u);

    signIn(view);
    ASSERT_TRUE(
        waitFor([&] { return zel::rdp::remoteViewSnapshot(view).status == L"已连接"; }, kWait));
    std::vector<JournalEntry> auth = journalFor("/admin/device/rdp/auth", seq);
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_EQ(auth[0].body, R"({"deviceId":")" + kDeviceJson +
                                R"(","winUser":"zel","winPwd":"zel123","adminToken":")" + admin_ +
                                "\"}");
    ASSERT_TRUE(
        waitFor([&] { return zel::rdp::remoteViewSnapshot(view).framesPainted >= 2; }, kFrameWait));
    RemoteViewSnapshot s = zel::rdp::remoteViewSnapshot(view);
    EXPECT_TRUE(s.screenVisible);
    EXPECT_EQ(s.frameWidth, 320);

    // The pointer goes to the device, with its id escaped in the body.
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 44));
    SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(0, 44));
    ASSERT_TRUE(
        waitFor([&] { return journalFor("/admin/device/rdp/input", seq).size() == 2; }, kWait));
    EXPECT_EQ(journalFor("/admin/device/rdp/input", seq)[0].body,
              R"({"deviceId":")" + kDeviceJson +
                  R"(","type":"down","x":0,"y":0,"button":"left","adminToken":")" + admin_ + "\"}");

    // A stream that ends is opened again, and the frames come back.
    devserverDropStreams();
    ASSERT_TRUE(waitFor([&] { return streamOpenings(seq) == 2; }, kWait));
    ASSERT_TRUE(waitFor([] { return deviceStreams() == 1; }, kWait));
    const std::uint64_t before = zel::rdp::remoteViewSnapshot(view).framesPainted;
    EXPECT_TRUE(
        waitFor([&] { return zel::rdp::remoteViewSnapshot(view).framesPainted >= before + 2; },
                kFrameWait));

    // The refresh button asks for the device's status again.
    const int beforeRefresh = devserverJournalSeq();
    pressButton(frame_, zel::kMainRefreshButton);
    EXPECT_TRUE(waitFor(
        [&] { return journalFor("/admin/device/rdp/status", beforeRefresh).size() == 1; }, kWait));
}

TEST_F(RdpDeviceTest, CloseViewReturnsToTheServersAndLaterEventsAreDropped) {
    openFrame();
    const int row = deviceRow(kServersEntry, L"服务器管理");
    ASSERT_GE(row, 0);
    {
        MenuAnswer answer(2); // 检查更新, 远程桌面
        pressRow(row, 1);
        ASSERT_NE(waitDeviceView(), nullptr);
        EXPECT_TRUE(answer.menuSeen.load());
    }
    HWND view = waitDeviceView();
    ASSERT_TRUE(waitFor([] { return deviceStreams() == 1; }, kWait));
    signIn(view);
    ASSERT_TRUE(
        waitFor([&] { return zel::rdp::remoteViewSnapshot(view).framesPainted >= 1; }, kFrameWait));

    // An event sent while the view closes never reaches the view's thread
    // once the button was pressed (frames keep coming meanwhile).
    pressButton(view, zel::rdp::kRdpTopButton);
    g_deviceEvents = 0;
    devserverPush("dev:" + kDevice, "rdp-status", R"({"online":false,"authed":false})");
    ASSERT_TRUE(waitFor([&] { return !IsWindow(view); }, kWait));
    EXPECT_EQ(controlText(frame_, zel::kMainTitleLabel), L"服务器管理");
    EXPECT_EQ(controlText(frame_, zel::kMainSubtitleLabel), L"算力节点与直属设备");
    HWND list = FindWindowExW(frame_, nullptr, L"ZelListPanel", nullptr);
    EXPECT_TRUE(list && IsWindowVisible(list));
    EXPECT_EQ(deviceViews(), 0);
    // The stream ends on its own soon after.
    ASSERT_TRUE(waitFor([] { return deviceStreams() == 0; }, kWait));
    devserverPush("dev:" + kDevice, "rdp-status", R"({"online":true,"authed":true})");
    SendMessageW(frame_, WM_NULL, 0, 0);
    EXPECT_EQ(g_deviceEvents.load(), 0);
}

TEST_F(RdpDeviceTest, OpeningTheSameDeviceTwiceLeavesOneStream) {
    openFrame();
    const int seq = devserverJournalSeq();
    int row = deviceRow(kRosterEntry, L"名单管理");
    ASSERT_GE(row, 0);
    pressRow(row, 0);
    HWND first = waitDeviceView();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitFor([] { return deviceStreams() == 1; }, kWait));

    // Back to the roster, and the same device again from its menu.
    row = deviceRow(kRosterEntry, L"名单管理");
    ASSERT_GE(row, 0);
    {
        MenuAnswer answer(1); // 远程桌面
        pressRow(row, 1);
        ASSERT_TRUE(waitFor([&] { return !IsWindow(first); }, kWait));
    }
    HWND second = waitDeviceView();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(deviceViews(), 1);
    ASSERT_TRUE(waitFor([&] { return streamOpenings(seq) == 2; }, kWait));
    // The first stream was told to stop: one stays open.
    EXPECT_TRUE(waitFor([] { return deviceStreams() == 1; }, kWait));
    EXPECT_EQ(controlText(frame_, zel::kMainTitleLabel), kRosterLabel);
}

// The window opens on the servers, whose answer comes late; the roster is
// pressed meanwhile and its rows are on show when the servers' answer
// arrives. That answer is dropped: the roster stays, and a press on its
// device row opens the device from the roster's row.
TEST_F(RdpDeviceTest, ARosterPressWinsOverALateServersAnswer) {
    devserverForce(R"({"path":"/admin/devices","delay_ms":4000,"count":1})");
    openFrame();
    ASSERT_TRUE(waitFor([] { return !journalFor("/admin/devices").empty(); }, kWait));
    pressNavigation(kRosterEntry);
    const int row = waitDeviceRow(L"名单管理");
    ASSERT_GE(row, 0);
    // Both answers are in: the roster's, then the late servers'.
    ASSERT_TRUE(waitFor([] { return g_listResults.load() >= 2; }, kWait));
    ASSERT_TRUE(settle());
    EXPECT_EQ(controlText(frame_, zel::kMainTitleLabel), L"名单管理");
    const std::vector<zel::ListRow> rows = shownRows();
    ASSERT_GT(rows.size(), static_cast<std::size_t>(row));
    EXPECT_EQ(rows[static_cast<std::size_t>(row)].line1, kRosterLabel);
    pressRow(row, 0);
    HWND view = waitDeviceView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(controlText(frame_, zel::kMainTitleLabel), kRosterLabel);
}

// When the view closes, the servers list comes back empty until its own rows
// arrive: a press meanwhile finds no row of the section the view was opened
// from (a student of the roster taken for a device).
TEST_F(RdpDeviceTest, AfterTheViewClosesTheListWaitsForTheServersRows) {
    openFrame();
    const int row = deviceRow(kRosterEntry, L"名单管理");
    ASSERT_GE(row, 0);
    pressRow(row, 0);
    HWND view = waitDeviceView();
    ASSERT_NE(view, nullptr);
    devserverForce(R"({"path":"/admin/devices","delay_ms":6000,"count":1})");
    const int seq = devserverJournalSeq();
    pressButton(view, zel::rdp::kRdpTopButton);
    ASSERT_TRUE(waitFor([&] { return !IsWindow(view); }, kWait));
    EXPECT_EQ(controlText(frame_, zel::kMainTitleLabel), L"服务器管理");
    EXPECT_TRUE(shownRows().empty());
    ASSERT_TRUE(
        journalFor("/lm/providers", seq).empty()); // the servers' answer is still on its way
    // Presses on the rows a list of the roster had: none opens anything.
    for (int r = 0; r < 3; ++r)
        pressRow(r, 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceViews(), 0);
    EXPECT_EQ(controlText(frame_, zel::kMainTitleLabel), L"服务器管理");
    // Then the servers' rows arrive.
    EXPECT_GE(waitDeviceRow(L"服务器管理"), 0);
}

// A list answer that arrives while another view is on show changes nothing:
// the section stays what the navigation chose, and the refresh button
// reloads that section, not the list.
TEST_F(RdpDeviceTest, ALateListAnswerLeavesAnotherViewAlone) {
    openFrame();
    ASSERT_GE(waitDeviceRow(L"服务器管理"), 0);
    const int results = g_listResults.load();
    devserverForce(R"({"path":"/admin/accounts-all","delay_ms":3000,"count":1})");
    pressNavigation(kRosterEntry);
    ASSERT_TRUE(waitFor([] { return !journalFor("/admin/accounts-all").empty(); }, kWait));
    pressNavigation(kModelEntry);
    ASSERT_TRUE(waitFor([&] { return g_listResults.load() > results; }, kWait));
    ASSERT_TRUE(settle());
    EXPECT_EQ(controlText(frame_, zel::kMainTitleLabel), L"模型配置");
    HWND model = FindWindowExW(frame_, nullptr, L"ZelModelPanel", nullptr);
    EXPECT_TRUE(model && IsWindowVisible(model));
    const int seq = devserverJournalSeq();
    pressButton(frame_, zel::kMainRefreshButton);
    ASSERT_TRUE(waitFor([&] { return !journalFor("/admin/model-config", seq).empty(); }, kWait));
    EXPECT_TRUE(journalFor("/admin/accounts-all", seq).empty());
}

// A button pressed on the device is released when the view goes, even when
// the press is slow to arrive and its release still waits behind it: by the
// view's own button, another section, or the sign-out.
TEST_F(RdpDeviceTest, ClosingTheViewReleasesAPressedButton) {
    openFrame();
    enum class Closer { Button, Section, SignOut };
    for (Closer closer : {Closer::Button, Closer::Section, Closer::SignOut}) {
        SCOPED_TRACE(static_cast<int>(closer));
        const int row = deviceRow(kRosterEntry, L"名单管理");
        ASSERT_GE(row, 0);
        pressRow(row, 0);
        HWND view = waitDeviceView();
        ASSERT_NE(view, nullptr);
        signIn(view);
        ASSERT_TRUE(waitFor([&] { return zel::rdp::remoteViewSnapshot(view).framesPainted >= 1; },
                            kFrameWait));
        ASSERT_EQ(devserverControl("POST", "/rdp",
                                   R"({"deviceId":")" + kDeviceJson + R"(","clearInputs":true})")
                      .status,
                  200);
        const int seq = devserverJournalSeq();
        devserverForce(R"({"path":"/admin/device/rdp/input","delay_ms":3000,"count":1})");
        SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 100));
        SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(60, 110));
        ASSERT_TRUE(
            waitFor([&] { return journalFor("/admin/device/rdp/input", seq).size() == 1; }, kWait));
        switch (closer) {
        case Closer::Button:
            pressButton(view, zel::rdp::kRdpTopButton);
            break;
        case Closer::Section:
            pressNavigation(kOnlineEntry);
            break;
        case Closer::SignOut:
            PostMessageW(frame_, WM_CLOSE, 0, 0);
            break;
        }
        ASSERT_TRUE(waitFor([&] { return !IsWindow(view); }, kWait));
        // The slow press, then its release.
        ASSERT_TRUE(waitFor([] { return agentInputs().size() >= 2; }, kWait));
        const auto inputs = agentInputs();
        ASSERT_EQ(inputs.size(), 2u);
        EXPECT_EQ(inputs[0], (std::pair<std::string, std::string>{"down", "left"}));
        EXPECT_EQ(inputs[1], (std::pair<std::string, std::string>{"up", "left"}));
    }
    EXPECT_TRUE(ui_->finish(kWait)); // signed out
}

// Answers queued for a view that closes meanwhile are freed with it, not
// lost: five views closing with 64 MB waiting each would otherwise keep 320 MB.
TEST_F(RdpDeviceTest, ResultsQueuedForAClosingViewAreFreed) {
    openFrame();
    unsigned long long before = 0;
    for (int i = 0; i < 5; ++i) {
        const int row = deviceRow(kRosterEntry, L"名单管理");
        ASSERT_GE(row, 0);
        pressRow(row, 0);
        HWND view = waitDeviceView();
        ASSERT_NE(view, nullptr);
        if (i == 0) {
            before = processMemory();
            ASSERT_GT(before, 0u); // the measure works here
        }
        // On the window's thread: the close first, then an answer queued
        // behind it, which is never handled.
        std::atomic<bool> posted{false};
        g_onMarker = [&, frame = frame_] {
            PostMessageW(frame, zel::MsgDevicePanelClosed::id, reinterpret_cast<WPARAM>(view), 0);
            zel::rdp::StatusReply reply;
            reply.frame.data = std::string(64u << 20, 'x');
            zel::post<zel::MsgDevRdpStatusLoaded>(view, 0, std::move(reply));
            posted = true;
        };
        ASSERT_TRUE(settle());
        EXPECT_TRUE(posted.load());
        ASSERT_TRUE(waitFor([&] { return !IsWindow(view); }, kWait));
    }
    ASSERT_TRUE(settle());
    const unsigned long long after = processMemory();
    const unsigned long long grown = after - std::min(after, before);
    EXPECT_LT(grown, 96ull << 20) << "grew by " << (grown >> 20) << " MB";
}

} // namespace
