// The event stream of a managed device's remote desktop view against the
// substitute server: events handed to the view, frames through the
// newest-frame slot, the stop signal, and real frames of the synthetic agent.
#include "itest_env_win.h"

#include "core/settings.h"
#include "ui/post_win.h"
#include "ui/rdp/device_stream_win.h"
#include "ui/rdp/frame_decode_win.h"
#include "ui/rdp/rdp_events.h"

#include <memory>
#include <string>
#include <vector>

using namespace zel;
using namespace zeltest;

namespace {

// The ampersand and the space would break a query string if they were not encoded.
const std::string kDevice = "lab&pc 3";
// The server's control calls name the stream by the plain id, without percent-encoding.
const std::string kStreamKey = "dev:" + kDevice;

// A message-only window standing in for the device view.
struct ViewSink {
    HWND hwnd = nullptr;
    // Flag and slot are held by shared pointers, so another holder can still use them after the
    // view is gone.
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<rdp::FrameSlot> frames = std::make_shared<rdp::FrameSlot>();
    std::vector<devrdp::DeviceEvent> events;
    // A frame is recorded here even when it does not decode; screen shows whether a picture came
    // of it.
    std::vector<rdp::FrameData> shown; // one per frame message
    rdp::ScreenFrame screen;

    // Messages sent while the window is being created arrive before the user data is set, so self
    // is null then. They go to DefWindowProcW, which does not need it.
    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        auto* self = reinterpret_cast<ViewSink*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        if (m == MsgDevRdpEvent::id) {
            if (auto e = take<MsgDevRdpEvent>(l)) self->events.push_back(std::move(*e));
            return 0;
        }
        if (m == MsgDevRdpFrame::id) {
            // The message is only a wake-up and the frame comes from the slot. The slot may be
            // empty when an earlier wake-up already took the newest frame.
            if (auto f = self->frames->take()) {
                // Applied first, because the move on the next line hands the frame's contents to
                // shown.
                rdp::applyFrame(self->screen, *f);
                self->shown.push_back(std::move(*f));
            }
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    }
    ViewSink() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZelTestDeviceView";
        // The class stays registered for the whole process. From the second ViewSink on this call
        // fails, and the window is created from the class registered first.
        RegisterClassW(&wc);
        hwnd = CreateWindowW(L"ZelTestDeviceView", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             wc.hInstance, nullptr);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // The stop flag goes up before the window is destroyed, so the stream is told to end while its
    // target still exists.
    ~ViewSink() {
        *stop = true;
        DestroyWindow(hwnd);
    }
    devrdp::StreamTarget target() const { return devrdp::StreamTarget{hwnd, stop, frames}; }
};

class DeviceStreamTest : public ServerTest {
  protected:
    // Leaves one account, holding the server's admin token, and selects it. applySelectedAccount
    // comes last because it has to see the new list and index.
    void SetUp() override {
        ServerTest::SetUp();
        const std::string admin = devserverAdminToken();
        ASSERT_FALSE(admin.empty());
        MasterSettings& s = settings();
        s.accounts = {{"admin", "admin", "", admin, true, 1}};
        s.selectedAccount = 0;
        applySelectedAccount();
    }
    // Tests wait for this before pushing, since an event pushed while no stream is open reaches
    // nobody.
    static bool connected(int n = 1) {
        return waitFor([&] { return devserverOpenStreams(kStreamKey) >= n; }, kMustHappenMs);
    }
};

TEST_F(DeviceStreamTest, HandsStatusVerdictsAndFramesToTheView) {
    ViewSink view;
    // Taken before the stream starts, so journalSince returns only requests made from here on.
    const int seq = devserverJournalSeq();
    ASSERT_TRUE(devrdp::startSse(view.target(), kDevice));
    ASSERT_TRUE(connected());
    // The device id is percent-encoded in the stream's path.
    const std::vector<std::string> journal = journalSince(seq);
    ASSERT_FALSE(journal.empty());
    EXPECT_NE(jsonString(journal.back(), "target").find("&deviceId=lab%26pc%203"),
              std::string::npos);

    devserverPush(kStreamKey, "rdp-status", R"({"online":false,"agentOnline":true,"authed":true})");
    devserverPush(kStreamKey, "message", R"({"kind":"group"})");
    devserverPush(kStreamKey, "rdp-frame", R"({"data":"","w":5,"h":5})");
    devserverPush(kStreamKey, "rdp-auth-result", R"({"ok":false,"reason":"拒绝"})");
    devserverPush(kStreamKey, "rdp-frame", R"({"data":"QUJD","w":7,"h":8})");
    // Five pushes must give exactly two events and one frame: the "group" message and the empty
    // frame are dropped. The frame that counts is pushed last, so a third event ahead of it would
    // keep this condition from holding.
    ASSERT_TRUE(
        waitFor([&] { return view.events.size() == 2 && view.shown.size() == 1; }, kMustHappenMs));
    EXPECT_EQ(view.events[0].kind, devrdp::EventKind::Status);
    // The pushed status had online false and agentOnline true, so it is agentOnline that the view
    // gets as online.
    EXPECT_TRUE(view.events[0].status.online);
    EXPECT_TRUE(view.events[0].status.authed);
    EXPECT_EQ(view.events[1].kind, devrdp::EventKind::AuthResult);
    EXPECT_EQ(view.events[1].verdict.reason, "拒绝");
    // The empty frame was never handed over; the undecodable one kept no picture.
    EXPECT_EQ(view.shown[0].data, "QUJD");
    EXPECT_TRUE(view.screen.image.empty());
    EXPECT_EQ(view.frames->posted(), 1u);
}

TEST_F(DeviceStreamTest, FramesWaitingForTheViewAreReplacedByNewerOnes) {
    ViewSink view;
    ASSERT_TRUE(devrdp::startSse(view.target(), kDevice));
    ASSERT_TRUE(connected());
    // The view is busy (its messages are not handled) while 20 frames arrive.
    for (int i = 1; i <= 20; ++i)
        devserverPush(kStreamKey, "rdp-frame",
                      "{\"data\":\"QUJD\",\"w\":" + std::to_string(i) + ",\"h\":1}");
    // Sleep dispatches no messages, so the wake-ups stay queued and the slot is not emptied while
    // frames arrive.
    const ULONGLONG end = GetTickCount64() + 8000;
    while (view.frames->posted() < 20 && GetTickCount64() < end)
        Sleep(20);
    ASSERT_EQ(view.frames->posted(), 20u);
    // Every wake-up the worker posted is in the queue now: handle them all.
    MSG msg;
    while (PeekMessageW(&msg, view.hwnd, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    // The widths run from 1 to 20 and so tell which frame survived: one is shown, the one of width
    // 20, and 20 - 1 = 19 were dropped.
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0].w, 20);
    EXPECT_EQ(view.frames->dropped(), 19u);
}

TEST_F(DeviceStreamTest, StopEndsTheStreamAndNothingMoreIsDelivered) {
    ViewSink view;
    ASSERT_TRUE(devrdp::startSse(view.target(), kDevice));
    ASSERT_TRUE(connected());
    *view.stop = true;
    // The server notices the closed connection at its next keep-alive writes.
    ASSERT_TRUE(waitFor([] { return devserverOpenStreams(kStreamKey) == 0; }, kMustHappenMs));
    // The push names the same stream as kStreamKey, and its reply counts the streams reached: 0
    // now that the only one has closed.
    ControlReply r = devserverControl(
        "POST", "/push", R"({"user":"dev:lab&pc 3","event":"rdp-status","data":"{}"})");
    EXPECT_EQ(jsonInt(r.body, "delivered"), 0);
    EXPECT_TRUE(view.events.empty());
}

TEST_F(DeviceStreamTest, StreamThatCannotOpenEndsAtOnce) {
    // The changed token must be applied before startSse for the request to be refused.
    settings().accounts[0].adminToken = "not-a-token";
    applySelectedAccount();
    ViewSink view;
    const int seq = devserverJournalSeq();
    // True even though the server refuses the request, so the result does not tell whether the
    // stream opened.
    ASSERT_TRUE(devrdp::startSse(view.target(), kDevice));
    // Waiting for the journal entry proves that the request arrived. Without it the check for zero
    // streams could pass before anything was sent.
    ASSERT_TRUE(waitFor([&] { return !journalSince(seq).empty(); }, kMustHappenMs));
    // Refused with 401: no stream was ever registered for the device.
    EXPECT_EQ(devserverOpenStreams(kStreamKey), 0);
    EXPECT_TRUE(view.events.empty());
}

TEST_F(DeviceStreamTest, RealFramesOfTheSyntheticAgentDecode) {
    ViewSink view;
    ASSERT_TRUE(devrdp::startSse(view.target(), kDevice));
    ASSERT_TRUE(connected());
    ControlReply r = devserverControl(
        "POST", "/rdp",
        R"({"deviceId":"lab&pc 3","width":320,"height":180,"fps":10,"frames":4,"authed":true})");
    ASSERT_EQ(r.status, 200) << r.body;
    // The image is filled only when a frame has been taken from the slot and decoded, so this
    // covers the whole way from agent to picture.
    ASSERT_TRUE(waitFor([&] { return !view.screen.image.empty(); }, 60000));
    EXPECT_EQ(view.screen.width, 320);
    EXPECT_EQ(view.screen.height, 180);
    EXPECT_EQ(view.screen.image.width(), 320);
    // The wait above ended on a picture, not on an event, so this also requires that a status had
    // reached the view by then.
    ASSERT_FALSE(view.events.empty());
    EXPECT_TRUE(view.events[0].status.online);
    EXPECT_TRUE(view.events[0].status.authed);
}

} // namespace
