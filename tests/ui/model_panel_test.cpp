// The model configuration panel, reached through the real main window as an
// administrator and driven through its controls' messages.
#include "core/json.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"
#include "ui/admin/model_config.h"
#include "ui/admin/model_config_layout.h"
#include "ui/admin/model_panel_ids.h"
#include "ui/main/main_window_win.h"
#include "ui/main/shell_win.h"
#include "ui/messages.h"
#include "ui/post_win.h"
#include "ui/window_win.h"

#include "dialog_shot_win.h"
#include "keyboard_driver_win.h"
#include "process_memory_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace zeltest;
using zel::ModelRowPart;

namespace {

constexpr int kWait = kMustHappenMs;
constexpr const char* kPath = "/admin/model-config";

std::vector<std::wstring> comboItems(HWND box) {
    std::vector<std::wstring> items;
    const LRESULT n = SendMessageW(box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        const LRESULT len = SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        std::wstring text(static_cast<std::size_t>(len > 0 ? len : 0) + 1, L'\0');
        SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(len > 0 ? len : 0));
        items.push_back(text);
    }
    return items;
}

int comboSelection(HWND box) {
    return static_cast<int>(SendMessageW(box, CB_GETCURSEL, 0, 0));
}

bool checked(HWND box) {
    return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// A control's rectangle in the client coordinates of `in`.
zel::Rect placeIn(HWND in, HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, in, reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

HFONT fontOf(HWND control) {
    return reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
}

// The colours a window gives a control of its own when it is asked.
struct Colours {
    COLORREF text;
    COLORREF back;
};
Colours coloursFor(HWND parent, UINT message, HWND control) {
    HDC dc = CreateCompatibleDC(nullptr);
    SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
    const Colours c{GetTextColor(dc), GetBkColor(dc)};
    DeleteDC(dc);
    return c;
}

COLORREF screenPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
}

// A pixel of a control, `dx`, `dy` inside its top-left corner, on screen.
bool pixelBecomes(HWND control, int dx, int dy, COLORREF expected) {
    return waitFor(
        [&] {
            RECT r;
            GetWindowRect(control, &r);
            return screenPixel(r.left + dx, r.top + dy) == expected;
        },
        kWait);
}

// Run on the window's thread when it takes the marker message, so what it
// posts is queued behind everything the thread has not taken yet.
std::function<void()> g_onMarker;
constexpr WPARAM kMarker = 0x5A1B;

LRESULT CALLBACK runAtMarker(int code, WPARAM removal, LPARAM lParam) {
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        if (m->message == WM_NULL && m->wParam == kMarker && g_onMarker) {
            const std::function<void()> run = std::move(g_onMarker);
            g_onMarker = nullptr;
            run();
        }
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

class ModelPanelTest : public ServerTest {
  protected:
    void TearDown() override {
        if (ui_ && !ui_->finished() && frame_) PostMessageW(frame_, WM_CLOSE, 0, 0);
        ui_.reset();
        ServerTest::TearDown();
    }

    // Signs in as the administrator, opens the main window and the section
    // "model", and waits for the panel's first load to show `firstStatus`
    // (nothing: the panel is only waited for).
    void openPanel(const wchar_t* firstStatus = zel::kModelLoaded) {
        signInAdmin();
        ui_ = std::make_unique<UiThread>([] { zel::runMainWindow(); });
        frame_ = waitThreadWindow(L"ZelWallMain", ui_->threadId(), kWait);
        ASSERT_NE(frame_, nullptr);
        nav_ = FindWindowExW(frame_, nullptr, L"ZelWallNav", nullptr);
        ASSERT_NE(nav_, nullptr);
        pressEntry(5);
        ASSERT_TRUE(waitFor(
            [&] {
                panel_ = FindWindowExW(frame_, nullptr, L"ZelModelPanel", nullptr);
                return panel_ && IsWindowVisible(panel_);
            },
            kWait));
        rows_ = GetDlgItem(panel_, zel::kModelRowsArea);
        ASSERT_NE(rows_, nullptr);
        if (firstStatus) {
            ASSERT_TRUE(statusBecomes(firstStatus)) << zel::toUtf8(status());
        }
    }

    // A press of "保存配置" as the panel receives it, whatever the button's state.
    void pressSave() {
        SendMessageW(panel_, WM_COMMAND, MAKEWPARAM(zel::kModelSaveButton, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(panel_, zel::kModelSaveButton)));
    }
    bool saveEnabled() {
        return IsWindowEnabled(GetDlgItem(panel_, zel::kModelSaveButton)) != FALSE;
    }

    void pressEntry(int i) {
        const int y = zel::windowScale(nav_)(80 + 54 * i + 27);
        SendMessageW(nav_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(zel::windowScale(nav_)(20), y));
        SendMessageW(nav_, WM_LBUTTONUP, 0, MAKELPARAM(zel::windowScale(nav_)(20), y));
    }

    std::wstring status() { return controlText(panel_, zel::kModelStatusLine); }
    bool statusBecomes(const std::wstring& text) {
        return waitFor([&] { return status() == text; }, kWait);
    }

    HWND primary(std::size_t r) { return GetDlgItem(panel_, zel::modelPrimaryBoxId(r)); }
    HWND fallback(std::size_t r) { return GetDlgItem(panel_, zel::modelFallbackBoxId(r)); }
    HWND assignment(std::size_t r) { return GetDlgItem(panel_, zel::modelAssignmentBoxId(r)); }
    HWND row(std::size_t slot, ModelRowPart part) {
        return GetDlgItem(rows_, zel::modelRowControlId(slot, part));
    }
    std::wstring rowText(std::size_t slot, ModelRowPart part) { return textOf(row(slot, part)); }

    // Loads again, by pressing `button` of `parent`, and waits for the answer
    // to be applied (the status line is cleared first, so "已加载" is new).
    void reloadWith(HWND parent, int button) {
        setControlText(panel_, zel::kModelStatusLine, L"");
        pressButton(parent, button);
        ASSERT_TRUE(statusBecomes(zel::kModelLoaded));
    }
    void reload() { reloadWith(panel_, zel::kModelRefreshButton); }

    std::vector<JournalEntry> requests(const char* method) {
        std::vector<JournalEntry> out;
        for (JournalEntry& e : journalFor(kPath))
            if (e.method == method) out.push_back(std::move(e));
        return out;
    }

    std::string withToken(const std::string& body) {
        return body.substr(0, body.size() - 1) + ",\"adminToken\":\"" +
               zel::sessionSnapshot().adminToken + "\"}";
    }

    void setProviders(const std::string& json) {
        ASSERT_EQ(devserverControl("POST", "/model-config", "{\"providers\":" + json + "}").status,
                  200);
    }

    std::unique_ptr<UiThread> ui_;
    HWND frame_ = nullptr;
    HWND nav_ = nullptr;
    HWND panel_ = nullptr;
    HWND rows_ = nullptr;
};

const std::vector<std::wstring> kDemoOptions{L"qwen3-32b", L"qwen2.5-vl-7b", L"qwen3-8b",
                                             L"qwen3-4b", L"orphan-1b"};
const std::vector<std::wstring> kDemoAssignments{
    L"自动分配",           L"A100 主节点（gpu-a100）", L"4090 工作站（gpu-4090）",
    L"CPU 节点（cpu-01）", L"旧 GPU 节点（gpu-old）",  L"gpu-anon（gpu-anon）"};

TEST_F(ModelPanelTest, ShowsTheDemoConfiguration) {
    openPanel();
    // Fixed controls.
    EXPECT_EQ(controlText(panel_, zel::kModelRefreshButton), L"刷新");
    EXPECT_EQ(controlText(panel_, zel::kModelSaveButton), L"保存配置");
    EXPECT_EQ(controlText(panel_, zel::kModelHeaderLabel),
              L"算力节点（勾选停用后不参与选路；优先级 0–100，越大越优先）");
    const std::vector<std::wstring> labels{L"下载规划/挑链", L"课表截图识图", L"群聊 AI 回复",
                                           L"消息通知筛选", L"同传翻译（4B）"};
    for (std::size_t r = 0; r < 5; ++r)
        EXPECT_EQ(controlText(panel_, zel::modelFunctionLabelId(r)), labels[r]);

    // Model boxes: options from healthy providers only, trimmed of the
    // unhealthy provider's model; a configured model nobody offers is kept.
    const std::vector<std::pair<std::wstring, std::wstring>> models{{L"qwen3-32b", L"qwen3-8b"},
                                                                    {L"qwen2.5-vl-7b", L""},
                                                                    {L"qwen3-8b", L"qwen3-4b"},
                                                                    {L"qwen3-4b", L""},
                                                                    {L"hy-mt-4b", L""}};
    for (std::size_t r = 0; r < 5; ++r) {
        EXPECT_EQ(textOf(primary(r)), models[r].first) << r;
        EXPECT_EQ(textOf(fallback(r)), models[r].second) << r;
        EXPECT_EQ(comboItems(fallback(r)), kDemoOptions) << r;
    }
    std::vector<std::wstring> withKept = kDemoOptions;
    withKept.push_back(L"hy-mt-4b");
    EXPECT_EQ(comboItems(primary(4)), withKept);
    EXPECT_EQ(comboItems(primary(0)), kDemoOptions);

    // Assignment boxes: vision pinned to gpu-a100, notify pinned to a
    // provider that is gone (自动分配), translate pinned to cpu-01.
    const std::vector<int> selected{0, 1, 0, 0, 3};
    for (std::size_t r = 0; r < 5; ++r) {
        EXPECT_EQ(comboItems(assignment(r)), kDemoAssignments) << r;
        EXPECT_EQ(comboSelection(assignment(r)), selected[r]) << r;
        EXPECT_EQ(textOf(assignment(r)), kDemoAssignments[static_cast<std::size_t>(selected[r])]);
    }

    // Provider rows; the sixth element has no id and gets no row.
    const struct {
        const wchar_t* name;
        const wchar_t* description;
        const wchar_t* health;
        const wchar_t* priority;
        bool off;
    } rows[] = {
        {L"A100 主节点（gpu-a100）", L"GPU NVIDIA A100 · 80G · qwen3-32b, qwen2.5-vl-7b", L"在线",
         L"90", false},
        {L"4090 工作站（gpu-4090）", L"GPU RTX 4090 · 24G · qwen3-8b, qwen2.5-vl-7b", L"忙碌 3",
         L"70", false},
        {L"CPU 节点（cpu-01）", L"CPU · qwen3-4b", L"在线", L"10", false},
        {L"旧 GPU 节点（gpu-old）", L"GPU GTX 1080 · 8G · llama3-8b", L"离线", L"0", true},
        {L"（gpu-anon）", L"GPU · 0G · qwen3-4b", L"忙碌 1", L"0", false},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(rowText(i, ModelRowPart::Name), rows[i].name) << i;
        EXPECT_EQ(rowText(i, ModelRowPart::Description), rows[i].description) << i;
        EXPECT_EQ(rowText(i, ModelRowPart::Health), rows[i].health) << i;
        EXPECT_EQ(rowText(i, ModelRowPart::Priority), rows[i].priority) << i;
        EXPECT_EQ(checked(row(i, ModelRowPart::Off)), rows[i].off) << i;
    }
    EXPECT_EQ(row(5, ModelRowPart::Name), nullptr);
}

TEST_F(ModelPanelTest, ControlsSitAtTheirPlacesWithTheirFontsAndColours) {
    openPanel();
    const zel::Scale s = zel::windowScale(panel_);
    const zel::ModelPanelLayout l = zel::modelPanelLayout(s);
    HWND refresh = GetDlgItem(panel_, zel::kModelRefreshButton);
    HWND save = GetDlgItem(panel_, zel::kModelSaveButton);
    HWND statusLine = GetDlgItem(panel_, zel::kModelStatusLine);
    HWND header = GetDlgItem(panel_, zel::kModelHeaderLabel);
    EXPECT_EQ(placeIn(panel_, refresh), l.refresh);
    EXPECT_EQ(placeIn(panel_, save), l.save);
    EXPECT_EQ(placeIn(panel_, statusLine), l.status);
    EXPECT_EQ(placeIn(panel_, header), l.providerHeader);
    EXPECT_EQ(fontOf(statusLine), zel::smallFont(panel_));
    EXPECT_EQ(fontOf(header), zel::bodyFont(panel_));
    for (std::size_t r = 0; r < 5; ++r) {
        HWND label = GetDlgItem(panel_, zel::modelFunctionLabelId(r));
        EXPECT_EQ(placeIn(panel_, label), l.functions[r].label);
        EXPECT_EQ(fontOf(label), zel::bodyFont(panel_));
        // A closed drop-down is shorter than the height it was made with (its list's).
        for (const auto& [box, want] : {std::pair{primary(r), l.functions[r].primary},
                                        std::pair{fallback(r), l.functions[r].fallback},
                                        std::pair{assignment(r), l.functions[r].assignment}}) {
            const zel::Rect got = placeIn(panel_, box);
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.width, want.width);
            EXPECT_EQ(fontOf(box), zel::bodyFont(panel_));
        }
        EXPECT_EQ(GetWindowLongW(primary(r), GWL_STYLE) & 3, CBS_DROPDOWN);
        EXPECT_EQ(GetWindowLongW(assignment(r), GWL_STYLE) & 3, CBS_DROPDOWNLIST);
    }
    // Provider rows at their slots, in panel coordinates (the area is not scrolled).
    for (std::size_t i = 0; i < 5; ++i) {
        const zel::ProviderRowLayout r = zel::providerRowLayout(i, s);
        EXPECT_EQ(placeIn(panel_, row(i, ModelRowPart::Off)), r.off);
        EXPECT_EQ(placeIn(panel_, row(i, ModelRowPart::Name)), r.name);
        EXPECT_EQ(placeIn(panel_, row(i, ModelRowPart::Description)), r.description);
        EXPECT_EQ(placeIn(panel_, row(i, ModelRowPart::Health)), r.health);
        EXPECT_EQ(placeIn(panel_, row(i, ModelRowPart::Priority)), r.priority);
        EXPECT_EQ(fontOf(row(i, ModelRowPart::Name)), zel::bodyFont(panel_));
        EXPECT_EQ(fontOf(row(i, ModelRowPart::Description)), zel::smallFont(panel_));
        EXPECT_EQ(fontOf(row(i, ModelRowPart::Health)), zel::smallFont(panel_));
        EXPECT_EQ(fontOf(row(i, ModelRowPart::Priority)), zel::bodyFont(panel_));
    }

    // Colours: texts and check boxes on the background, fields on the field colour.
    const COLORREF text = RGB(238, 238, 238), background = RGB(17, 17, 17), field = RGB(42, 42, 42);
    for (const auto& [parent, control] : {std::pair{panel_, statusLine}, std::pair{panel_, header},
                                          std::pair{rows_, row(0, ModelRowPart::Name)},
                                          std::pair{rows_, row(3, ModelRowPart::Health)}}) {
        const Colours c = coloursFor(parent, WM_CTLCOLORSTATIC, control);
        EXPECT_EQ(c.text, text);
        EXPECT_EQ(c.back, background);
    }
    const Colours box = coloursFor(rows_, WM_CTLCOLORBTN, row(0, ModelRowPart::Off));
    EXPECT_EQ(box.back, background);
    for (const auto& [parent, control] :
         {std::pair{rows_, row(0, ModelRowPart::Priority)}, std::pair{panel_, primary(0)}}) {
        const Colours c = coloursFor(parent, WM_CTLCOLOREDIT, control);
        EXPECT_EQ(c.text, text);
        EXPECT_EQ(c.back, field);
    }
    // The selection field of a drop-down list asks for static colours.
    EXPECT_EQ(coloursFor(panel_, WM_CTLCOLORSTATIC, assignment(0)).back, field);

    // On screen: the owner-drawn buttons' fills and the panel's background.
    EXPECT_TRUE(pixelBecomes(save, 3, 3, RGB(37, 99, 235)));
    EXPECT_TRUE(pixelBecomes(refresh, 3, 3, RGB(42, 42, 42)));
    EXPECT_TRUE(pixelBecomes(panel_, zel::windowScale(panel_)(8), zel::windowScale(panel_)(60),
                             background));
    EXPECT_TRUE(pixelBecomes(rows_, zel::windowScale(panel_)(700), zel::windowScale(panel_)(30),
                             background));
}

TEST_F(ModelPanelTest, PanelIsKeptAndReloadsOnItsOwnAndTheMainRefresh) {
    openPanel();
    ASSERT_EQ(requests("GET").size(), 1u);
    HWND first = panel_;
    setControlText(panel_, zel::modelPrimaryBoxId(0), L"typed-not-saved");

    // Another section and back: the same panel, not loaded again, edits kept.
    pressEntry(0);
    ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(panel_); }, kWait));
    pressEntry(5);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(panel_) != FALSE; }, kWait));
    EXPECT_EQ(FindWindowExW(frame_, nullptr, L"ZelModelPanel", nullptr), first);
    EXPECT_EQ(FindWindowExW(frame_, first, L"ZelModelPanel", nullptr), nullptr);
    EXPECT_EQ(textOf(primary(0)), L"typed-not-saved");
    EXPECT_EQ(requests("GET").size(), 1u);

    // The main window's refresh button reloads it; unsaved edits are lost.
    reloadWith(frame_, zel::kMainRefreshButton);
    EXPECT_EQ(requests("GET").size(), 2u);
    EXPECT_EQ(textOf(primary(0)), L"qwen3-32b");
    // So does its own.
    reload();
    EXPECT_EQ(requests("GET").size(), 3u);
    for (const JournalEntry& e : requests("GET"))
        EXPECT_EQ(e.target,
                  "/im/admin/model-config?adminToken=" + zel::sessionSnapshot().adminToken);
}

TEST_F(ModelPanelTest, SavedChangesComeBackOnTheNextLoad) {
    openPanel();
    // A typed primary model with quotes, a pin, priorities and off boxes.
    setControlText(panel_, zel::modelPrimaryBoxId(0), L"qwen3-32b \"int4\"");
    SendMessageW(fallback(3), CB_SETCURSEL, 4, 0); // chosen from the list: orphan-1b
    SendMessageW(assignment(1), CB_SETCURSEL, 2, 0);
    setControlText(rows_, zel::modelRowControlId(0, ModelRowPart::Priority), L"-5");
    setControlText(rows_, zel::modelRowControlId(1, ModelRowPart::Priority), L"abc");
    setControlText(rows_, zel::modelRowControlId(2, ModelRowPart::Priority), L"250");
    setControlText(rows_, zel::modelRowControlId(4, ModelRowPart::Priority), L"  +12x");
    pressButton(rows_, zel::modelRowControlId(2, ModelRowPart::Off));
    pressButton(rows_, zel::modelRowControlId(3, ModelRowPart::Off));
    ASSERT_TRUE(checked(row(2, ModelRowPart::Off)));
    ASSERT_FALSE(checked(row(3, ModelRowPart::Off)));

    // The answer is held back a little, so the waiting text can be seen.
    devserverForce(R"({"path":"/admin/model-config","delay_ms":1500})");
    pressButton(panel_, zel::kModelSaveButton);
    EXPECT_EQ(status(), L"保存中…");
    ASSERT_TRUE(statusBecomes(L"已保存"));

    const std::vector<JournalEntry> saves = requests("POST");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].target, "/im/admin/model-config");
    EXPECT_EQ(
        saves[0].body,
        withToken(
            R"({"models":{"plan":{"primary":"qwen3-32b \"int4\"","fallback":"qwen3-8b"},)"
            R"("vision":{"primary":"qwen2.5-vl-7b","fallback":""},)"
            R"("chat":{"primary":"qwen3-8b","fallback":"qwen3-4b"},)"
            R"("notify":{"primary":"qwen3-4b","fallback":"orphan-1b"},)"
            R"("translate":{"primary":"hy-mt-4b","fallback":""}},)"
            R"("priority":{"gpu-a100":-5,"gpu-4090":0,"cpu-01":250,"gpu-old":0,"gpu-anon":12},)"
            R"("assign":{"plan":{"mode":"auto","provider":""},)"
            R"("vision":{"mode":"pin","provider":"gpu-4090"},)"
            R"("chat":{"mode":"auto","provider":""},)"
            R"("notify":{"mode":"auto","provider":""},)"
            R"("translate":{"mode":"pin","provider":"cpu-01"}},)"
            R"("nodes":{"gpu-a100":{"disabled":false},"gpu-4090":{"disabled":false},)"
            R"("cpu-01":{"disabled":true},"gpu-old":{"disabled":false},)"
            R"("gpu-anon":{"disabled":false}}})"));
    // Nothing is reloaded after a save.
    EXPECT_EQ(requests("GET").size(), 1u);

    reload();
    EXPECT_EQ(textOf(primary(0)), L"qwen3-32b \"int4\"");
    std::vector<std::wstring> withTyped = kDemoOptions;
    withTyped.push_back(L"qwen3-32b \"int4\"");
    EXPECT_EQ(comboItems(primary(0)), withTyped);
    EXPECT_EQ(textOf(fallback(3)), L"orphan-1b");
    EXPECT_EQ(comboSelection(assignment(1)), 2);
    EXPECT_EQ(comboSelection(assignment(3)), 0);
    EXPECT_EQ(comboSelection(assignment(4)), 3);
    EXPECT_EQ(rowText(0, ModelRowPart::Priority), L"-5");
    EXPECT_EQ(rowText(1, ModelRowPart::Priority), L"0");
    EXPECT_EQ(rowText(2, ModelRowPart::Priority), L"250");
    EXPECT_EQ(rowText(4, ModelRowPart::Priority), L"12");
    EXPECT_TRUE(checked(row(2, ModelRowPart::Off)));
    EXPECT_FALSE(checked(row(3, ModelRowPart::Off)));
}

TEST_F(ModelPanelTest, ARefusedSaveShowsTheServersTextAndALostOneWhy) {
    openPanel();
    ASSERT_EQ(devserverControl("POST", "/model-config", R"({"refuse":"配置已被锁定"})").status,
              200);
    pressButton(panel_, zel::kModelSaveButton);
    ASSERT_TRUE(statusBecomes(L"配置已被锁定"));

    // An exchange without an answer says why the save did not go through.
    devserverForce(R"({"path":"/admin/model-config","status":500})");
    pressButton(panel_, zel::kModelSaveButton);
    ASSERT_TRUE(statusBecomes(L"保存失败：服务器返回状态 500"));
    // A refusal without a text says that the server refused.
    devserverForce(R"({"path":"/admin/model-config","body":"{\"ok\":false}"})");
    setControlText(panel_, zel::kModelStatusLine, L"-");
    pressButton(panel_, zel::kModelSaveButton);
    ASSERT_TRUE(statusBecomes(L"保存失败：服务器拒绝"));
    EXPECT_EQ(requests("POST").size(), 3u);
    EXPECT_EQ(requests("GET").size(), 1u);
}

TEST_F(ModelPanelTest, AFailedLoadLeavesTheControlsAsTheyWere) {
    openPanel();
    setControlText(panel_, zel::modelPrimaryBoxId(2), L"typed-model");
    SendMessageW(assignment(0), CB_SETCURSEL, 5, 0);
    setControlText(rows_, zel::modelRowControlId(1, ModelRowPart::Priority), L"77");
    // The server now lists other providers, but its answer does not arrive.
    setProviders(R"([{"id":"new-1","name":"新节点","healthy":true,"models":["m-new"]}])");
    devserverForce(R"({"path":"/admin/model-config","status":500})");
    pressButton(panel_, zel::kModelRefreshButton);
    ASSERT_TRUE(statusBecomes(L"加载失败：网络错误"));
    EXPECT_EQ(textOf(primary(2)), L"typed-model");
    EXPECT_EQ(comboItems(primary(2)), kDemoOptions);
    EXPECT_EQ(comboItems(assignment(0)), kDemoAssignments);
    EXPECT_EQ(comboSelection(assignment(0)), 5);
    EXPECT_EQ(rowText(1, ModelRowPart::Priority), L"77");
    EXPECT_EQ(rowText(4, ModelRowPart::Name), L"（gpu-anon）");
}

// A refusal is a failed load: nothing of it is shown, and nothing can be
// saved until a configuration has loaded; then only what was loaded or typed.
TEST_F(ModelPanelTest, ARefusedLoadShowsTheReasonAndNothingUnloadedIsSaved) {
    devserverForce(R"({"path":"/admin/model-config","body":{"ok":false,"error":"服务繁忙"}})");
    openPanel(L"加载失败：服务繁忙");
    EXPECT_FALSE(saveEnabled());
    EXPECT_EQ(textOf(primary(0)), L"");
    EXPECT_EQ(row(0, ModelRowPart::Name), nullptr);
    pressSave();
    EXPECT_EQ(status(), zel::kModelSaveNotLoaded);
    EXPECT_TRUE(requests("POST").empty());

    // A configuration now: saving works and sends what was loaded, with the edit.
    reload();
    EXPECT_TRUE(saveEnabled());
    setControlText(panel_, zel::modelPrimaryBoxId(4), L"typed");
    pressButton(panel_, zel::kModelSaveButton);
    ASSERT_TRUE(statusBecomes(L"已保存"));
    ASSERT_EQ(requests("POST").size(), 1u);
    EXPECT_NE(
        requests("POST")[0].body.find(R"("plan":{"primary":"qwen3-32b","fallback":"qwen3-8b"})"),
        std::string::npos);
    EXPECT_NE(requests("POST")[0].body.find(R"("translate":{"primary":"typed","fallback":""})"),
              std::string::npos);

    // A refused or unreadable reload later keeps the loaded values, and saving them.
    for (const char* force : {R"({"path":"/admin/model-config","body":{"ok":false}})",
                              R"({"path":"/admin/model-config","body":"<html>502</html>"})"}) {
        devserverForce(force);
        setControlText(panel_, zel::kModelStatusLine, L"");
        pressButton(panel_, zel::kModelRefreshButton);
        const std::wstring failed = L"加载失败：";
        ASSERT_TRUE(waitFor(
            [&] {
                const std::wstring now = status();
                return now.compare(0, failed.size(), failed) == 0;
            },
            kWait));
        EXPECT_EQ(textOf(primary(0)), L"qwen3-32b") << force;
        EXPECT_EQ(textOf(primary(4)), L"typed") << force;
        EXPECT_TRUE(saveEnabled()) << force;
    }
    EXPECT_EQ(requests("GET").size(), 4u);
}

// A save pressed before the first answer has arrived sends nothing.
TEST_F(ModelPanelTest, SavingBeforeTheFirstAnswerSendsNothing) {
    devserverForce(R"({"path":"/admin/model-config","delay_ms":8000})");
    openPanel(nullptr);
    ASSERT_EQ(status(), L"");
    EXPECT_FALSE(saveEnabled());
    pressButton(panel_, zel::kModelSaveButton);
    pressSave();
    EXPECT_EQ(status(), zel::kModelSaveNotLoaded);
    ASSERT_TRUE(statusBecomes(zel::kModelLoaded));
    EXPECT_TRUE(saveEnabled());
    EXPECT_TRUE(requests("POST").empty());
    EXPECT_EQ(textOf(primary(0)), L"qwen3-32b");
}

TEST_F(ModelPanelTest, RowsAreRebuiltOnEveryLoadAndAnEmptyListSavesEmptyObjects) {
    openPanel();
    // A middle element without an id keeps its slot empty.
    setProviders(
        R"([{"id":"a","name":"甲","healthy":true,"models":["m1","m2",""]},)"
        R"({"name":"无编号","healthy":true,"models":["ghost"]},)"
        R"({"id":"b","healthy":false,"kind":"gpu","gpu":"","vramMB":8192,"models":["m3"]}])");
    reload();
    EXPECT_EQ(rowText(0, ModelRowPart::Name), L"甲（a）");
    EXPECT_EQ(rowText(0, ModelRowPart::Description), L"CPU · m1, m2");
    EXPECT_EQ(row(1, ModelRowPart::Name), nullptr);
    EXPECT_EQ(rowText(2, ModelRowPart::Name), L"（b）");
    EXPECT_EQ(rowText(2, ModelRowPart::Description), L"GPU · 8G · m3");
    EXPECT_EQ(rowText(2, ModelRowPart::Health), L"离线");
    EXPECT_EQ(rowText(2, ModelRowPart::Priority), L"0");
    for (std::size_t gone = 3; gone < 6; ++gone)
        EXPECT_EQ(row(gone, ModelRowPart::Priority), nullptr) << gone;
    EXPECT_EQ(placeIn(panel_, row(2, ModelRowPart::Name)),
              zel::providerRowLayout(2, zel::windowScale(panel_)).name);
    // Options: healthy providers only (the element without an id counts), no
    // empty names; a configured model nobody offers now comes last.
    EXPECT_EQ(comboItems(fallback(1)), (std::vector<std::wstring>{L"m1", L"m2", L"ghost"}));
    EXPECT_EQ(comboItems(fallback(0)),
              (std::vector<std::wstring>{L"m1", L"m2", L"ghost", L"qwen3-8b"}));
    EXPECT_EQ(textOf(fallback(0)), L"qwen3-8b");
    // The pins of the demo point at providers that are gone now.
    for (std::size_t r = 0; r < 5; ++r) {
        EXPECT_EQ(comboItems(assignment(r)),
                  (std::vector<std::wstring>{L"自动分配", L"甲（a）", L"b（b）"}));
        EXPECT_EQ(comboSelection(assignment(r)), 0) << r;
    }

    setProviders("[]");
    reload();
    EXPECT_EQ(row(0, ModelRowPart::Name), nullptr);
    EXPECT_EQ(row(2, ModelRowPart::Name), nullptr);
    EXPECT_EQ(comboItems(assignment(0)), (std::vector<std::wstring>{L"自动分配"}));
    EXPECT_TRUE(comboItems(fallback(1)).empty());
    // The configured models stay, offered by nobody.
    EXPECT_EQ(comboItems(primary(0)), (std::vector<std::wstring>{L"qwen3-32b"}));
    pressButton(panel_, zel::kModelSaveButton);
    ASSERT_TRUE(statusBecomes(L"已保存"));
    const std::vector<JournalEntry> saves = requests("POST");
    ASSERT_EQ(saves.size(), 1u);
    const std::string& body = saves[0].body;
    EXPECT_NE(body.find(R"(,"priority":{},"assign":{"plan":{"mode":"auto","provider":""},)"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find(R"(,"nodes":{},"adminToken":)"), std::string::npos) << body;
}

TEST_F(ModelPanelTest, ManyProvidersScrollSoEveryRowCanBeReached) {
    openPanel();
    std::string list = "[";
    for (int i = 0; i < 24; ++i) {
        if (i) list += ",";
        list += R"({"id":"n)" + std::to_string(i) + R"(","name":"节点)" + std::to_string(i) +
                R"(","healthy":true})";
    }
    setProviders(list + "]");
    reload();
    const zel::Scale s = zel::windowScale(panel_);
    RECT area;
    GetClientRect(rows_, &area);
    auto inView = [&](std::size_t slot) {
        const zel::Rect r = placeIn(rows_, row(slot, ModelRowPart::Priority));
        return r.y >= 0 && r.y + r.height <= area.bottom;
    };
    ASSERT_NE(row(23, ModelRowPart::Priority), nullptr);
    EXPECT_TRUE(inView(0));
    EXPECT_FALSE(inView(23));
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    HWND bar = GetDlgItem(rows_, zel::kModelRowsBar);
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &si));
    EXPECT_GT(si.nMax + 1, static_cast<int>(si.nPage));
    EXPECT_TRUE(IsWindowVisible(bar));

    // The scroll bar's end brings the last row into view.
    SendMessageW(rows_, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_TRUE(inView(23));
    EXPECT_FALSE(inView(0));
    setControlText(rows_, zel::modelRowControlId(23, ModelRowPart::Priority), L"33");
    // The wheel over the panel scrolls the rows back up, a line at a time.
    const zel::Rect before = placeIn(rows_, row(23, ModelRowPart::Priority));
    SendMessageW(panel_, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    const zel::Rect after = placeIn(rows_, row(23, ModelRowPart::Priority));
    EXPECT_GT(after.y, before.y);
    SendMessageW(panel_, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA * 100), 0);
    EXPECT_TRUE(inView(0));
    EXPECT_EQ(placeIn(panel_, row(0, ModelRowPart::Priority)),
              zel::providerRowLayout(0, s).priority);

    // Tab walks every row's controls, each scrolled whole into view as it
    // takes the keyboard, so nothing is typed out of sight; Shift+Tab too,
    // from a view scrolled away from the focused row.
    const DWORD ui = ui_->threadId();
    auto slotOf = [&](HWND control) -> int {
        for (std::size_t slot = 0; slot < 24; ++slot)
            for (ModelRowPart part : {ModelRowPart::Off, ModelRowPart::Priority})
                if (row(slot, part) == control) return static_cast<int>(slot);
        return -1;
    };
    auto wholeInView = [&](HWND control) {
        // Once the window's thread is done with the key that moved the focus.
        SendMessageW(rows_, WM_NULL, 0, 0);
        const zel::Rect r = placeIn(rows_, control);
        return r.y >= 0 && r.y + r.height <= area.bottom;
    };
    ASSERT_TRUE(bringForward(frame_, kWait));
    std::vector<int> reached;
    const HWND lastBox = row(23, ModelRowPart::Priority);
    for (int i = 0; i < 120 && focusOf(ui) != lastBox; ++i) {
        const HWND before = focusOf(ui);
        pressKey(VK_TAB);
        ASSERT_TRUE(waitFor([&] { return focusOf(ui) != before; }, kWait)) << i;
        const HWND now = focusOf(ui);
        const int slot = slotOf(now);
        if (slot < 0) continue;
        EXPECT_TRUE(wholeInView(now)) << "slot " << slot;
        if (reached.empty() || reached.back() != slot) reached.push_back(slot);
    }
    ASSERT_EQ(reached.size(), 24u); // every row, in order
    EXPECT_EQ(reached.front(), 0);
    ASSERT_EQ(focusOf(ui), lastBox);
    SendMessageW(rows_, WM_VSCROLL, SB_TOP, 0);
    ASSERT_FALSE(wholeInView(lastBox));
    pressKey(VK_TAB, {VK_SHIFT}); // from the priority box back to the row's check box
    ASSERT_TRUE(waitFor([&] { return focusOf(ui) == row(23, ModelRowPart::Off); }, kWait));
    EXPECT_TRUE(wholeInView(row(23, ModelRowPart::Off)));
    SendMessageW(panel_, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA * 100), 0);

    // Every provider, the scrolled-to one included, is saved.
    pressButton(panel_, zel::kModelSaveButton);
    ASSERT_TRUE(statusBecomes(L"已保存"));
    const std::vector<JournalEntry> saves = requests("POST");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_NE(saves[0].body.find(R"("n22":0,"n23":33},"assign")"), std::string::npos)
        << saves[0].body;

    // Fewer providers again: the area has nothing left to scroll.
    setProviders(R"([{"id":"x","healthy":true}])");
    reload();
    si.fMask = SIF_ALL;
    GetScrollInfo(bar, SB_CTL, &si);
    EXPECT_EQ(si.nPos, 0);
    EXPECT_FALSE(IsWindowVisible(bar));
    EXPECT_EQ(placeIn(panel_, row(0, ModelRowPart::Priority)),
              zel::providerRowLayout(0, s).priority);
}

TEST_F(ModelPanelTest, Screenshot) {
    const std::string folder = screenshotFolder();
    if (folder.empty()) GTEST_SKIP() << "ZEL_SCREENSHOT_DIR not set";
    openPanel();
    SendMessageW(assignment(2), CB_SETCURSEL, 2, 0);
    const SIZE saved = saveClientPng(panel_, folder + "/model-panel.png");
    RECT rc;
    GetClientRect(panel_, &rc);
    EXPECT_EQ(saved.cx, rc.right);
    EXPECT_EQ(saved.cy, rc.bottom);
}

// Answers queued for the panel when the main window goes (a sign-out) are
// freed with it, not lost: five sign-outs with 64 MB waiting each time would
// otherwise keep 320 MB.
TEST_F(ModelPanelTest, AnswersQueuedForThePanelAtSignOutAreFreed) {
    unsigned long long before = 0;
    for (int i = 0; i < 5; ++i) {
        openPanel();
        if (i == 0) {
            before = processMemory();
            ASSERT_GT(before, 0u); // the measure works here
        }
        HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, runAtMarker, nullptr, ui_->threadId());
        ASSERT_NE(hook, nullptr);
        // On the window's thread: the sign-out first, then an answer queued
        // behind it, which is never handled.
        std::atomic<bool> posted{false};
        g_onMarker = [&, frame = frame_, panel = panel_] {
            PostMessageW(frame, WM_CLOSE, 0, 0);
            zel::post<zel::MsgModelConfigLoaded>(panel, 0, std::string(64u << 20, 'x'));
            posted = true;
        };
        PostMessageW(frame_, WM_NULL, kMarker, 0);
        ASSERT_TRUE(ui_->finish(kWait));
        UnhookWindowsHookEx(hook);
        EXPECT_TRUE(posted.load());
        ui_.reset();
    }
    const unsigned long long after = processMemory();
    const unsigned long long grown = after - std::min(after, before);
    EXPECT_LT(grown, 96ull << 20) << "grew by " << (grown >> 20) << " MB";
}

} // namespace
