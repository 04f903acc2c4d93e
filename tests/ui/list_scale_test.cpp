// The lists at campus scale, in the real main window: the substitute
// server's roster holds 20,000 generated students besides the demo records.
// While it loads (its answer held back two seconds, then read and turned
// into rows) the window's thread answers a message sent with a one second
// time-out, as the fault matrix checks; then a filter keystroke, the keys of
// the list and the export of all 20,000 rows work as on a short list.
//
// ListPaintBench (only with ZEL_LIST_BENCH set, tools/list_paint_bench.sh)
// times real paints of the list panel under Wine: 20,000 rows against 20.
#include "keyboard_driver_win.h"

#include "core/text.h"
#include "net/api.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"
#include "ui/admin/admin_rows.h"
#include "ui/lists/list_panel_win.h"
#include "ui/main/main_window_win.h"
#include "ui/row_action_host_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace zeltest;

namespace {

constexpr int kWait = kMustHappenMs;
constexpr int kStudents = 20000;

// The window's thread answers a message sent with a one second time-out.
bool answersWithinASecond(HWND window) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result) != 0;
}

class ListScaleTest : public ServerTest {
  protected:
    void TearDown() override {
        if (ui_ && !ui_->finished() && IsWindow(frame_)) PostMessageW(frame_, WM_CLOSE, 0, 0);
        ui_.reset();
        devserverControl("POST", "/roster", R"({"students":0})");
        ServerTest::TearDown();
    }

    HWND focus() { return focusOf(ui_->threadId()); }
    HWND list() { return FindWindowExW(frame_, nullptr, L"ZelListPanel", nullptr); }
    std::size_t rowCount() {
        SendMessageW(list(), WM_NULL, 0, 0);
        return zel::listPanelRows(list())->size();
    }
    std::vector<std::size_t> shown() {
        SendMessageW(list(), WM_NULL, 0, 0);
        return *zel::listPanelShown(list());
    }
    int selection() {
        SendMessageW(list(), WM_NULL, 0, 0);
        return zel::listPanelSelection(list());
    }

    std::unique_ptr<UiThread> ui_;
    HWND frame_ = nullptr;
};

TEST_F(ListScaleTest, TwentyThousandStudentsLoadWhileTheWindowAnswersAndFilterAtOnce) {
    ASSERT_EQ(devserverControl("POST", "/roster", R"({"students":20000})").status, 200);
    // The rows an answer of the roster makes, asked directly.
    signInAdmin();
    const std::vector<zel::ListRow> expected =
        zel::adminSectionResult("roster", {zel::adminGet("/admin/accounts-all")}).rows;
    ASSERT_GT(expected.size(), static_cast<std::size_t>(kStudents));

    TestApartment com;
    useOwnSettings(settingsJson({adminLogin()}, devserverBaseUrl()));
    zel::selectAccount(0);
    ui_ = std::make_unique<UiThread>([] { zel::runMainWindow(); });
    frame_ = waitThreadWindow(L"ZelWallMain", ui_->threadId(), kWait);
    ASSERT_NE(frame_, nullptr);
    ASSERT_TRUE(bringForward(frame_, kWait));
    ASSERT_TRUE(waitFor([&] { return list() && rowCount() > 0; }, kWait)); // the servers

    // The roster, its answer held back: the window answers all the while,
    // also while the 20,000 rows are taken in.
    devserverForce(R"({"path":"/admin/accounts-all","delay_ms":2000})");
    pressKey('3', {VK_CONTROL});
    int checks = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    std::size_t rows = 0;
    while (rows != expected.size() && std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(answersWithinASecond(frame_)) << "window thread stuck, " << rows << " rows";
        ++checks;
        rows = zel::listPanelRows(list())->size();
        Sleep(100);
    }
    ASSERT_EQ(rows, expected.size());
    EXPECT_GE(checks, 10) << "the answer was not pending for long";
    EXPECT_EQ((*zel::listPanelRows(list()))[expected.size() - 1].key, expected.back().key);

    // A keystroke in the search box filters the 20,000 rows at once.
    pressKey('F', {VK_CONTROL});
    ASSERT_TRUE(
        waitFor([&] { return focus() == GetDlgItem(list(), zel::kListSearchEditId); }, kWait));
    std::vector<std::size_t> holding;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (expected[i].line2.find(L"计科2401") != std::wstring::npos) holding.push_back(i);
    ASSERT_GT(holding.size(), 50u);
    typeText(L"计科2401");
    ASSERT_TRUE(waitFor([&] { return shown() == holding; }, kWait));
    EXPECT_TRUE(answersWithinASecond(frame_));
    // The keys of the list reach the last row shown.
    pressKey(VK_DOWN);
    ASSERT_TRUE(waitFor([&] { return focus() == list(); }, kWait));
    pressKey(VK_END);
    ASSERT_TRUE(waitFor([&] { return selection() == static_cast<int>(holding.back()); }, kWait));

    // Every row exported: the header and one line per row shown.
    pressKey('F', {VK_CONTROL});
    pressKey(VK_ESCAPE);
    ASSERT_TRUE(waitFor([&] { return shown().size() == expected.size(); }, kWait));
    const std::wstring file =
        tempFolder() + L"zel-roster-" + std::to_wstring(GetCurrentProcessId()) + L".csv";
    DeleteFileW(file.c_str());
    pressKey('E', {VK_MENU});
    HWND dialog = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            dialog = waitThreadWindow(L"#32770", ui_->threadId(), 200);
            return dialog && GetDlgItem(dialog, 0x47C);
        },
        kWait));
    SetWindowTextW(GetDlgItem(dialog, 0x47C), file.c_str());
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    std::string bytes;
    ASSERT_TRUE(waitFor(
        [&] {
            std::ifstream in(file.c_str(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return !bytes.empty();
        },
        kWait));
    EXPECT_EQ(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')),
              expected.size() + 1);
    EXPECT_TRUE(answersWithinASecond(frame_));
    DeleteFileW(file.c_str());
}

// ---- a benchmark of real paints -------------------------------------------------

double nowSeconds() {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

std::vector<zel::ListRow> manyRows(int n) {
    std::vector<zel::ListRow> rows;
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        rows.push_back({"2025" + std::to_string(10000 + i), L"学生 " + std::to_wstring(i),
                        L"信息工程学院 · 计算机科学与技术 · 计科2401 · 男 · 在线", "stu"});
    return rows;
}

// The best time of one paint (the panel invalidated and painted at once).
double bestPaint(HWND panel, RowActionHost& host) {
    double best = 1e30;
    for (int round = 0; round < 15; ++round) {
        const double t0 = nowSeconds();
        for (int k = 0; k < 40; ++k)
            RedrawWindow(panel, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        GdiFlush();
        best = std::min(best, (nowSeconds() - t0) / 40);
        host.pump();
    }
    return best;
}

TEST(ListPaintBench, TwentyThousandRowsAgainstTwenty) {
    if (!std::getenv("ZEL_LIST_BENCH")) GTEST_SKIP() << "set ZEL_LIST_BENCH to run";
    RowActionHost host;
    HWND panel = zel::createListPanel(host.hwnd);
    ASSERT_NE(panel, nullptr);
    MoveWindow(panel, 0, 0, 560, 460, TRUE);
    host.pump();
    zel::setListRows(panel, manyRows(20));
    const double small = bestPaint(panel, host);
    zel::setListRows(panel, manyRows(kStudents));
    SendMessageW(panel, WM_VSCROLL, SB_BOTTOM, 0); // the last rows in view
    const double large = bestPaint(panel, host);
    std::printf("one real paint of the list panel under Wine holding 20 rows: %.1f us\n",
                small * 1e6);
    std::printf("one real paint of the list panel under Wine holding 20,000 rows: %.1f us\n",
                large * 1e6);
    std::printf("one real paint of the list panel under Wine holding 20,000 rows / holding 20: "
                "ratio %.2f (target <= 1.5)\n",
                large / small);
    EXPECT_LE(large / small, 1.5);
}

} // namespace
