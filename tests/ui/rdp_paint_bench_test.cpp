// Benchmark of the own remote desktop panel in the real main window: the
// synthetic agent sends 1280 × 720 JPEG frames at 30 and at 60 per second
// for 10 s each; printed are the frames sent, received and painted per
// second, and the delay from a frame's sending to its paint (median and 95th
// percentile, and the medians of the first and second half to show whether
// it grows). Runs only when ZEL_RDP_BENCH is set (tools/rdp_bench.sh).
//
// Which frame is on screen is read from the screen itself: every picture of
// the agent carries its number in the cycle as eight black or white cells at
// its bottom right, read from the panel right after each paint.
#include "core/json.h"
#include "core/text.h"
#include "nav_press_win.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"
#include "ui/main/main_window_win.h"
#include "ui/messages.h"
#include "ui/rdp/remote_view_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace zeltest;

namespace {

constexpr const char* kMe = "2024001";
// The cycle must stay within 256 pictures, as a picture's number is read from eight cells. With
// 120 pictures a number comes round again every 4 s at 30 frames per second and every 2 s at 60,
// so a number alone does not tell which sending was painted.
constexpr int kWidth = 1280, kHeight = 720, kCycle = 120;
// Height in pixels of the strip at the panel's top that the picture leaves free; the picture is
// taken as stretched over the rest of the client area.
constexpr int kBand = 44;

// Wall time in milliseconds since 1970. Paints are stamped with it because they are compared with
// the sending times the server reports, which a tick count since boot could not be.
double nowMs() {
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    const unsigned long long t =
        (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // FILETIME counts 100 ns steps from 1601; the constant is the steps up to 1970, and 10000
    // steps make a millisecond.
    return (static_cast<double>(t) - 116444736000000000.0) / 10000.0;
}

struct Seen {
    double at = 0;
    int frame = 0;
};

// Guards the two lists and g_lastFrame: the hooks fill them on the window's thread while measure()
// reads the lists on the test's thread. g_panel is set before the hooks are installed, so
// afterPaint reads it without the lock.
std::mutex g_lock;
HWND g_panel = nullptr;
std::vector<Seen> g_painted;   // a new frame number on screen
std::vector<double> g_arrived; // "rdp-frame" events taken by the main window
// No picture has the number -1, so the first paint seen is recorded.
int g_lastFrame = -1;

// The frame number drawn in the picture's bottom right corner.
int frameOnScreen(HWND panel) {
    RECT rc;
    GetClientRect(panel, &rc);
    const int cell = kHeight / 20;
    HDC dc = GetDC(panel);
    int number = 0;
    // Bit 0 is the rightmost cell, and each cell is sampled at its centre. With cells of 36
    // pixels, bit 0 lies at (1250, 690) of the picture and bit 7 at (970, 690); in a client area
    // of 1280 x 764, bit 0 is read at (1250, 734).
    for (int bit = 0; bit < 8; ++bit) {
        const int sx = kWidth - (bit + 1) * (cell + 4) - 8 + cell / 2;
        const int sy = kHeight - cell - 12 + cell / 2;
        const int x = sx * rc.right / kWidth;
        const int y = kBand + sy * (rc.bottom - kBand) / kHeight;
        const COLORREF c = GetPixel(dc, x, y);
        // CLR_INVALID has all its bits set and would pass for white, so a point that can't be read
        // is left as 0. The threshold on the mean of the channels tolerates greys from JPEG and
        // scaling.
        if (c != CLR_INVALID && (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3 > 140)
            number |= 1 << bit;
    }
    ReleaseDC(panel, dc);
    return number;
}

// This hook type is called after the window procedure has returned, so the pixels read are those
// the paint left. A repaint of the same picture adds no entry.
LRESULT CALLBACK afterPaint(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (m->message == WM_PAINT && m->hwnd == g_panel) {
            const int frame = frameOnScreen(m->hwnd);
            std::lock_guard<std::mutex> g(g_lock);
            if (frame != g_lastFrame) {
                g_lastFrame = frame;
                g_painted.push_back({nowMs(), frame});
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK arriving(int code, WPARAM removal, LPARAM lParam) {
    // A message that is only peeked at stays in the queue and comes by again; counting removals
    // alone counts it once.
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        if (m->message == zel::MsgServerEvent::id && m->lParam) {
            // The record is only looked at here, since the window still has to handle the message.
            // The cast gives null when the record carries something other than a string.
            const auto* r = dynamic_cast<const zel::Posted<std::string>*>(
                reinterpret_cast<const zel::PostedRecord*>(m->lParam));
            if (r && r->value.rfind("rdp-frame\n", 0) == 0) {
                std::lock_guard<std::mutex> g(g_lock);
                g_arrived.push_back(nowMs());
            }
        }
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

// Takes the value at the nearest rank, without interpolation: of 10 values, 0.5 picks index 5 and
// 0.95 index 9. The list is a copy, so sorting leaves the caller's order alone; an empty one gives
// 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

class RdpPaintBench : public ServerTest {
  protected:
    void SetUp() override {
        // GoogleTest calls TearDown after a skip too, which is why TearDown checks the variable
        // again before it calls the base class.
        if (!std::getenv("ZEL_RDP_BENCH")) GTEST_SKIP() << "set ZEL_RDP_BENCH to run";
        ServerTest::SetUp();
        signInStudent(kMe);
    }
    void TearDown() override {
        for (HHOOK h : hooks_)
            UnhookWindowsHookEx(h);
        if (ui_ && !ui_->finished() && IsWindow(frame_)) PostMessageW(frame_, WM_CLOSE, 0, 0);
        // The window's thread goes before the server it talks to.
        ui_.reset();
        if (std::getenv("ZEL_RDP_BENCH")) ServerTest::TearDown();
    }

    // `fields` is the inside of a JSON object without braces: "fps":60 is sent as
    // {"sid":"2024001","fps":60}.
    void control(const std::string& fields) {
        ControlReply r = devserverControl("POST", "/rdp",
                                          std::string("{\"sid\":\"") + kMe + "\"," + fields + "}");
        ASSERT_EQ(r.status, 200) << r.body;
    }

    // Wall times (ms) of the frames sent in [from, to], by frame number.
    std::map<int, std::vector<double>> sends(double from, double to, int& count) {
        // The range limits `count` alone; the map gets every sending listed, so a paint early in
        // the window can still find a sending from before it.
        ControlReply r = devserverControl("GET", std::string("/rdp?sid=") + kMe + "&sends=1");
        std::map<int, std::vector<double>> out;
        count = 0;
        const std::string list = zel::jsonArrayText(r.body, "sends");
        for (const std::string& item : zel::jsonArrayItems(list)) {
            // [number, seconds]
            int number = 0;
            double seconds = 0;
            if (std::sscanf(item.c_str(), "[%d,%lf]", &number, &seconds) != 2) continue;
            const double at = seconds * 1000.0;
            out[number].push_back(at);
            if (at >= from && at <= to) ++count;
        }
        return out;
    }

    void measure(int fps, double seconds) {
        control("\"fps\":" + std::to_string(fps));
        Sleep(1500); // the new rate settles
        // The panel's counters run on from its opening, so the figures for this window are
        // differences of two snapshots.
        const zel::rdp::RemoteViewSnapshot before = zel::rdp::remoteViewSnapshot(panel_);
        const double start = nowMs();
        Sleep(static_cast<DWORD>(seconds * 1000));
        const double end = nowMs();
        const zel::rdp::RemoteViewSnapshot after = zel::rdp::remoteViewSnapshot(panel_);
        std::vector<Seen> painted;
        int arrived = 0;
        {
            // Entries of an earlier measurement are still in the lists; the times pick out this
            // one's.
            std::lock_guard<std::mutex> g(g_lock);
            for (const Seen& s : g_painted)
                if (s.at >= start && s.at <= end) painted.push_back(s);
            for (double t : g_arrived)
                if (t >= start && t <= end) ++arrived;
        }
        int sent = 0;
        const std::map<int, std::vector<double>> sentAt = sends(start - 5000, end, sent);
        sent = 0;
        for (const auto& [number, times] : sentAt)
            for (double t : times)
                if (t >= start && t <= end) ++sent;
        std::vector<double> delays, firstHalf, secondHalf;
        for (const Seen& p : painted) {
            auto it = sentAt.find(p.frame);
            if (it == sentAt.end()) continue;
            // The latest sending not after the paint is taken as its source: number 7 sent at 1000
            // and 3000 ms and painted at 3040 gives 40 ms. This holds while the delay is shorter
            // than one cycle.
            double best = -1;
            for (double t : it->second)
                if (t <= p.at && t > best) best = t;
            // No sending precedes this paint, so it has no delay to report.
            if (best < 0) continue;
            const double d = p.at - best;
            delays.push_back(d);
            (p.at < (start + end) / 2 ? firstHalf : secondHalf).push_back(d);
        }
        // The measured length is used, as Sleep may last longer than asked.
        const double span = (end - start) / 1000.0;
        std::printf("%d frames/s sent for %.1f s (1280 x 720 JPEG):\n", fps, span);
        std::printf("  frames sent %d, received %d, decoded %llu, replaced before shown %llu\n",
                    sent, arrived,
                    static_cast<unsigned long long>(after.framesShown - before.framesShown),
                    static_cast<unsigned long long>(after.framesDropped - before.framesDropped));
        std::printf("  frames painted %zu = %.1f per second\n", painted.size(),
                    static_cast<double>(painted.size()) / span);
        std::printf("  send -> paint delay: median %.0f ms, 95th percentile %.0f ms, "
                    "max %.0f ms (%zu frames)\n",
                    percentile(delays, 0.5), percentile(delays, 0.95), percentile(delays, 1.0),
                    delays.size());
        std::printf("  median delay, first half %.0f ms, second half %.0f ms\n",
                    percentile(firstHalf, 0.5), percentile(secondHalf, 0.5));
        std::fflush(stdout);
        // The rates and delays are only printed; the test asks no more than that something was
        // painted.
        EXPECT_GT(painted.size(), 0u);
    }

    std::unique_ptr<UiThread> ui_;
    HWND frame_ = nullptr;
    HWND panel_ = nullptr;
    std::vector<HHOOK> hooks_;
};

TEST_F(RdpPaintBench, FramesPaintedAndDelay) {
    control("\"width\":" + std::to_string(kWidth) + ",\"height\":" + std::to_string(kHeight) +
            ",\"frames\":" + std::to_string(kCycle) + ",\"fps\":30");
    ui_ = std::make_unique<UiThread>([] { zel::runMainWindow(); });
    frame_ = waitThreadWindow(L"ZelWallMain", ui_->threadId(), 30000);
    ASSERT_NE(frame_, nullptr);
    ASSERT_TRUE(waitFor([] { return devserverOpenStreams(kMe) >= 1; }, 30000));
    pressNavigationEntry(FindWindowExW(frame_, nullptr, L"ZelWallNav", nullptr), 5);
    ASSERT_TRUE(waitFor(
        [&] {
            panel_ = FindWindowExW(frame_, nullptr, L"ZelRdpPanel", nullptr);
            return panel_ && zel::rdp::remoteViewSnapshot(panel_).statusKnown;
        },
        30000));
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_panel = panel_;
    }
    hooks_.push_back(SetWindowsHookExW(WH_CALLWNDPROCRET, afterPaint, nullptr, ui_->threadId()));
    hooks_.push_back(SetWindowsHookExW(WH_GETMESSAGE, arriving, nullptr, ui_->threadId()));
    setControlText(panel_, zel::rdp::kRdpAccountBox, L"zel");
    setControlText(panel_, zel::rdp::kRdpPasswordBox, L"zel123");
    pressButton(panel_, zel::rdp::kRdpSignInButton);
    // The agent renders its cycle of pictures once before the first frame.
    ASSERT_TRUE(
        waitFor([&] { return zel::rdp::remoteViewSnapshot(panel_).framesPainted >= 10; }, 240000));
    RECT rc;
    GetClientRect(panel_, &rc);
    std::printf("panel client area %ld x %ld, screen drawn below a band of %d\n", rc.right,
                rc.bottom, kBand);
    measure(30, 10.0);
    measure(60, 10.0);
}

} // namespace
