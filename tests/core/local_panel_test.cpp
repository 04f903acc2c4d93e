// The local services panel without a window: its fields and how they become
// settings, its groups and buttons, its layout, and the start and stop order
// of the services.
#include "svc/local_service.h"
#include "svc/status_text.h"
#include "ui/services/local_panel_controls.h"
#include "ui/services/local_panel_fields.h"
#include "ui/services/local_panel_layout.h"

#include <gtest/gtest.h>

#include <map>

using namespace zel;
using namespace zel::svc;

namespace {

// Trimming works on plain bytes and strips only space, tab, carriage return and line feed. A
// full-width space is the three UTF-8 bytes E3 80 80, none of which is one of those four, so it
// stays and the text around it is not damaged. A text made of blanks alone ends up empty, the same
// as an empty one.
TEST(LocalPanelFields, TrimmingRemovesBlanksAndLineEndsAtBothEnds) {
    struct Case {
        const char* text;
        const char* trimmed;
    };
    const Case cases[] = {
        {"G:\\frp\\frpc.toml", "G:\\frp\\frpc.toml"},
        {"  C:\\models\\4b.gguf \t\r\n", "C:\\models\\4b.gguf"},
        {"\r\n\tD:\\a b\\c.exe", "D:\\a b\\c.exe"},
        {" \t \r\n", ""},
        {"", ""},
        {"a  b", "a  b"},       // inner blanks stay
        {"\vkey\f", "\vkey\f"}, // only the four blanks are removed
        {"\xE3\x80\x80名称\xE3\x80\x80", "\xE3\x80\x80名称\xE3\x80\x80"}, // full-width spaces stay
    };
    // The square brackets in the failure message show where the text begins and ends, which
    // matters here because the blanks are what differs.
    for (const Case& c : cases)
        EXPECT_EQ(trimField(c.text), c.trimmed) << "[" << c.text << "]";
}

// The value is read as leading white space, an optional sign and then digits up to the first other
// character, so "12ab" gives 12 and "4 2" gives 4. The result counts only from 1 to 65535; without
// digits, or outside that range, the caller's fallback is returned. Vertical tab and form feed are
// skipped here, although trimField keeps them.
TEST(LocalPanelFields, PortsAreAPositiveDecimalPrefixWithinRange) {
    struct Case {
        const char* text;
        int port; // 7 stands for the fallback
    };
    const Case cases[] = {
        {"8080", 8080},
        {"  1235", 1235},
        {" \t\r\n\v\f42", 42},
        {"+80", 80},
        {"00080", 80},
        {"12ab", 12},
        {"4 2", 4},
        {"1", 1},
        {"65535", 65535},
        {"", 7},
        {"abc", 7},
        {"0", 7},
        {"-0", 7},
        {"-80", 7},
        {"+", 7},
        {"- 5", 7},
        {"65536", 7},                    // would be cut to 0 as a 16-bit port
        {"70000", 7},                    // would become 4464
        {"99999999999999999999", 7},     // far past any integer
        {"\xEF\xBC\x91\xEF\xBC\x92", 7}, // full-width digits are not digits here
    };
    // No text in the table spells port 7, so a result of 7 shows that the fallback was taken and
    // not a parsed number.
    for (const Case& c : cases)
        EXPECT_EQ(portFieldValue(c.text, 7), c.port) << "[" << c.text << "]";
}

// Every field of the panel with a distinct text, as a group's store reads them.
std::map<int, std::string> typedFields() {
    // Most texts carry blanks or line ends, so a store that forgets to trim is noticed. The
    // gateway port holds letters on purpose, to force its default, and the model port has a
    // trailing blank that must not spoil the number.
    return {{kFrpcConfigField, " D:\\frp\\a.toml "},
            {kProxyScriptField, "\tD:\\web\\p.js\n"},
            {kGatewayPortField, "abc"},
            {kLlamaModelField, " D:\\m\\x.gguf"},
            {kLlamaPortField, "58391 "},
            {kAgentExeField, "D:\\agent\\a.exe\r\n"},
            {kDeviceKeyField, " KEY-1 "},
            {kDeviceNameField, " 前台 "}};
}

// storeGroupFields asks the reader for the text of a field id and writes the cleaned value into
// the settings. Each block starts from default settings, stores one group, and checks both what
// that group owns and some values that belong to others.
TEST(LocalPanelFields, EachGroupStoresOnlyItsOwnFields) {
    const std::map<int, std::string> typed = typedFields();
    // The map's at() throws for an unknown id, so a store that asks for an id outside the eight
    // known fields fails the test instead of quietly reading an empty text.
    auto reader = [&typed](int id) { return typed.at(id); };
    // Untouched defaults, for comparison: a setting that still equals its value here was not
    // written by another group's store.
    const MasterSettings before;

    MasterSettings s;
    storeGroupFields(s, LocalService::Frpc, reader);
    EXPECT_EQ(s.frpcConfig, "D:\\frp\\a.toml");
    EXPECT_EQ(s.proxyScript, before.proxyScript);
    EXPECT_EQ(s.gatewayPort, before.gatewayPort);

    // Starting again from defaults keeps the values of the previous store from hiding a wrong
    // write by the next one.
    s = MasterSettings{};
    storeGroupFields(s, LocalService::Backend, reader);
    EXPECT_EQ(s.proxyScript, "D:\\web\\p.js");
    EXPECT_EQ(s.frpcConfig, before.frpcConfig);

    s = MasterSettings{};
    // 4000 is a usable port other than the default. It must be gone afterwards, which shows that
    // unusable text replaces the old value by the default instead of leaving it alone.
    s.gatewayPort = 4000;
    storeGroupFields(s, LocalService::Gateway, reader);
    EXPECT_EQ(s.gatewayPort, 1235); // letters: the default

    s = MasterSettings{};
    // 1 differs from both the typed port and the default, so the check below passes only if the
    // store really wrote the port.
    s.llamaPort = 1;
    storeGroupFields(s, LocalService::Llama, reader);
    EXPECT_EQ(s.llamaModel, "D:\\m\\x.gguf");
    EXPECT_EQ(s.llamaPort, 58391);
    EXPECT_EQ(s.agentExe, before.agentExe);

    s = MasterSettings{};
    storeGroupFields(s, LocalService::Agent, reader);
    EXPECT_EQ(s.agentExe, "D:\\agent\\a.exe");
    EXPECT_EQ(s.deviceKey, "KEY-1");
    EXPECT_EQ(s.deviceName, "前台");
    EXPECT_EQ(s.llamaModel, before.llamaModel);
    // Storing changes no enabled flag and none of the settings the panel does not show.
    EXPECT_EQ(s.agentEnabled, before.agentEnabled);
    EXPECT_EQ(s.proxyNode, before.proxyNode);
    EXPECT_EQ(s.llamaApiKey, before.llamaApiKey);

    // An unusable model port falls back to its own default.
    s = MasterSettings{};
    // Again a value that is neither the default nor the typed one, so 58390 can only come from the
    // fallback. The gateway falls back to 1235 instead: the two ports do not share a default.
    s.llamaPort = 1;
    // This reader answers "0" for whatever id it is asked. As a port that is below the range and
    // refused; as a model path it is ordinary text and kept, because paths are trimmed but not
    // checked here.
    storeGroupFields(s, LocalService::Llama, [](int) { return std::string("0"); });
    EXPECT_EQ(s.llamaPort, 58390);
    EXPECT_EQ(s.llamaModel, "0");
}

// The opposite direction of storeGroupFields: each field id is turned into the text its edit box
// shows at first, with ports written as plain decimal numbers.
TEST(LocalPanelFields, FieldsStartWithTheirSettings) {
    MasterSettings s;
    s.frpcConfig = "C:\\frp\\frpc.toml";
    s.proxyScript = "C:\\web\\proxy.js";
    // Neither port is its default (1235 and 58390), so a field text taken from a constant instead
    // of the settings would fail.
    s.gatewayPort = 1240;
    s.llamaModel = "C:\\m\\4b.gguf";
    s.llamaPort = 58391;
    s.agentExe = "C:\\agent\\im_notifier.exe";
    s.deviceKey = "QRM-KEY-7391";
    s.deviceName = "机房 3";
    const std::map<int, std::string> expected = {{kFrpcConfigField, "C:\\frp\\frpc.toml"},
                                                 {kProxyScriptField, "C:\\web\\proxy.js"},
                                                 {kGatewayPortField, "1240"},
                                                 {kLlamaModelField, "C:\\m\\4b.gguf"},
                                                 {kLlamaPortField, "58391"},
                                                 {kAgentExeField, "C:\\agent\\im_notifier.exe"},
                                                 {kDeviceKeyField, "QRM-KEY-7391"},
                                                 {kDeviceNameField, "机房 3"}};
    for (const auto& [id, text] : expected)
        EXPECT_EQ(initialFieldText(s, id), text) << id;
    // 509 follows the last field id, 508. An id that belongs to no field gives an empty text, not
    // an error.
    EXPECT_EQ(initialFieldText(s, 509), "");

    // The file dialog starts with the path the group already has in its settings. The gateway has
    // no file to choose, so its start name is empty.
    EXPECT_EQ(browseStartName(s, LocalService::Frpc), "C:\\frp\\frpc.toml");
    EXPECT_EQ(browseStartName(s, LocalService::Llama), "C:\\m\\4b.gguf");
    EXPECT_EQ(browseStartName(s, LocalService::Agent), "C:\\agent\\im_notifier.exe");
    EXPECT_EQ(browseStartName(s, LocalService::Gateway), "");
}

// The ids are what ties a control to its service, so they are written out as numbers here instead
// of being read from the table under test. Changing one in the table alone fails this test.
TEST(LocalPanelControls, GroupsWithTheirIdsAndTexts) {
    struct Expected {
        LocalService service;
        int titleId;
        const char* title;
        int startId;
        const char* startText;
        int stopId;
        const char* stopText;
        int statusId;
        std::vector<int> fields;
        const char* caption;
    };
    // Title, start, stop and status ids each run in panel order, for example 421, 301, 311 and 401
    // for the first group. Field ids simply count on from group to group, 501 to 508, because the
    // groups have different numbers of fields.
    const Expected expected[] = {
        {LocalService::Frpc,
         421,
         "内网穿透 frpc",
         301,
         "启动穿透",
         311,
         "停止穿透",
         401,
         {501},
         "内网穿透"},
        {LocalService::Backend,
         422,
         "本机后端 proxy.js",
         302,
         "启动后端",
         312,
         "停止后端",
         402,
         {502},
         "本机后端"},
        {LocalService::Gateway,
         423,
         "本地 LM 转发网关",
         303,
         "启动网关",
         313,
         "停止网关",
         403,
         {503},
         ""},
        {LocalService::Llama,
         424,
         "4B 同传模型 llama-server",
         304,
         "启动模型",
         314,
         "停止模型",
         404,
         {504, 505},
         "同传模型服务"},
        {LocalService::Agent,
         425,
         "被控设备 agent",
         305,
         "启动被控",
         315,
         "停止被控",
         405,
         {506, 507, 508},
         "被控 agent"},
    };
    // A fatal check, since the loop below indexes five entries and would read past the end of a
    // shorter table.
    ASSERT_EQ(localPanelGroups().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const LocalPanelGroup& g = localPanelGroups()[i];
        const Expected& e = expected[i];
        EXPECT_EQ(g.service, e.service);
        // The group table and kPanelOrder are two separate lists; whoever reorders one must
        // reorder the other.
        EXPECT_EQ(g.service, kPanelOrder[i]);
        EXPECT_EQ(g.titleId, e.titleId);
        EXPECT_EQ(g.title, e.title);
        EXPECT_EQ(g.startId, e.startId);
        EXPECT_EQ(g.startText, e.startText);
        EXPECT_EQ(g.stopId, e.stopId);
        EXPECT_EQ(g.stopText, e.stopText);
        EXPECT_EQ(g.statusId, e.statusId);
        EXPECT_EQ(g.statusOneLine, e.statusId <= 403); // 18 high; the last two are 30 high
        EXPECT_EQ(g.fieldIds, e.fields);
        EXPECT_EQ(g.warningCaption, e.caption);
        // Addresses are compared, not contents: the lookup by service must hand out the very entry
        // of the table and not a copy.
        EXPECT_EQ(&localPanelGroup(g.service), &g);
    }
}

// One id is enough to find both the action and the service it is meant for. Start, stop and browse
// buttons are told apart by the returned command.
TEST(LocalPanelControls, ButtonsMapToTheirCommands) {
    struct Case {
        int id;
        PanelCommand command;
        LocalService service;
    };
    const Case cases[] = {
        {301, PanelCommand::Start, LocalService::Frpc},
        {302, PanelCommand::Start, LocalService::Backend},
        {303, PanelCommand::Start, LocalService::Gateway},
        {304, PanelCommand::Start, LocalService::Llama},
        {305, PanelCommand::Start, LocalService::Agent},
        {311, PanelCommand::Stop, LocalService::Frpc},
        {312, PanelCommand::Stop, LocalService::Backend},
        {313, PanelCommand::Stop, LocalService::Gateway},
        {314, PanelCommand::Stop, LocalService::Llama},
        {315, PanelCommand::Stop, LocalService::Agent},
        {511, PanelCommand::Browse, LocalService::Frpc},
        {514, PanelCommand::Browse, LocalService::Llama},
        {516, PanelCommand::Browse, LocalService::Agent},
    };
    for (const Case& c : cases) {
        const PanelCommandTarget t = panelCommandFor(c.id);
        EXPECT_EQ(t.command, c.command) << c.id;
        EXPECT_EQ(t.service, c.service) << c.id;
    }
    // Fields, labels and ids of no control do nothing.
    for (int id : {0, 306, 316, 401, 421, 501, 503, 507, 512, 513, 515, 100})
        EXPECT_EQ(panelCommandFor(id).command, PanelCommand::None) << id;
}

// Only three groups choose a file. Their browse id is the id of the field plus 10, as with 501 and
// 511, and the group's own file type comes before the entry for all files, so that it is the first
// choice.
TEST(LocalPanelControls, BrowseFiltersAndTheFieldsTheyFill) {
    struct Case {
        LocalService service;
        int browseId;
        int fieldId;
        const char* label;
        const char* pattern;
    };
    const Case cases[] = {
        {LocalService::Frpc, 511, 501, "frpc 配置 (*.toml)", "*.toml"},
        {LocalService::Llama, 514, 504, "GGUF 模型 (*.gguf)", "*.gguf"},
        {LocalService::Agent, 516, 506, "程序 (*.exe)", "*.exe"},
    };
    for (const Case& c : cases) {
        const LocalPanelGroup& g = localPanelGroup(c.service);
        EXPECT_EQ(g.browseId, c.browseId);
        EXPECT_EQ(g.browseFieldId, c.fieldId);
        const std::vector<FileFilter> filters = browseFilters(g);
        ASSERT_EQ(filters.size(), 2u);
        EXPECT_EQ(filters[0].label, c.label);
        EXPECT_EQ(filters[0].pattern, c.pattern);
        EXPECT_EQ(filters[1].label, "所有文件 (*.*)");
        EXPECT_EQ(filters[1].pattern, "*.*");
    }
    // Browse id 0 stands for a group without a browse button. It cannot be mistaken for a command,
    // because panelCommandFor(0) gives None.
    EXPECT_EQ(localPanelGroup(LocalService::Backend).browseId, 0);
    EXPECT_EQ(localPanelGroup(LocalService::Gateway).browseId, 0);
}

// The look depends on the kind of button and not on the service. The label here is the short one
// shared by all buttons of a kind, while the group table holds a longer text for each service.
TEST(LocalPanelControls, ButtonLooks) {
    auto same = [](Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    for (int id : {301, 302, 303, 304, 305}) {
        const PanelButtonLook look = panelButtonLook(id);
        EXPECT_TRUE(same(look.fill, Rgb{37, 99, 235})) << id;
        EXPECT_TRUE(same(look.text, Rgb{238, 238, 238})) << id;
        EXPECT_EQ(look.label, "启动");
    }
    for (int id : {311, 312, 313, 314, 315}) {
        const PanelButtonLook look = panelButtonLook(id);
        EXPECT_TRUE(same(look.fill, Rgb{42, 42, 42})) << id;
        EXPECT_TRUE(same(look.text, Rgb{238, 238, 238})) << id;
        EXPECT_EQ(look.label, "停止");
    }
    for (int id : {511, 514, 516}) {
        const PanelButtonLook look = panelButtonLook(id);
        EXPECT_TRUE(same(look.fill, Rgb{42, 42, 42})) << id;
        EXPECT_TRUE(same(look.text, Rgb{153, 153, 153})) << id;
        EXPECT_EQ(look.label, "浏览…");
    }
}

// The reason goes in full-width brackets directly after the status. An empty reason returns the
// status unchanged, without an empty pair of brackets.
TEST(LocalPanelControls, StatusLineCarriesTheReasonInBrackets) {
    EXPECT_EQ(statusWithReason("未启动", "程序路径为空"), "未启动（程序路径为空）");
    EXPECT_EQ(statusWithReason("已退出 · 码 3", ""), "已退出 · 码 3");
    EXPECT_EQ(statusWithReason("运行中 · PID 42", "连续退出 10 次，已停止自动重启"),
              "运行中 · PID 42（连续退出 10 次，已停止自动重启）");
}

// Puts the list of placed controls into a map by id, so that tests can look up single controls and
// compare whole layouts whatever the order of the list. The width is in pixels; only the constants
// depend on the DPI.
std::map<int, Rect> layoutById(int width, int dpi) {
    std::map<int, Rect> out;
    // emplace does not overwrite an existing id and reports false for it. Without this check a
    // control placed twice would vanish silently in the map.
    for (const PlacedControl& c : localPanelLayout(width, Scale{dpi}))
        EXPECT_TRUE(out.emplace(c.id, c.rect).second) << "placed twice: " << c.id;
    return out;
}

TEST(LocalPanelLayout, EveryControlAtItsPlace) {
    const int w = 752; // the panel of a 1000 × 680 main window
    const std::map<int, Rect> l = layoutById(w, 96);
    // 5 titles, 8 fields, 3 browse, 5 start, 5 stop, 5 status, the save failure line
    EXPECT_EQ(l.size(), 32u);
    const std::map<int, Rect> expected = {
        {421, {16, 14, w - 32, 22}},   {422, {16, 104, w - 32, 22}},
        {423, {16, 194, w - 32, 22}},  {424, {16, 284, w - 32, 22}},
        {425, {16, 398, w - 32, 22}},  {501, {80, 40, w - 606, 30}},
        {511, {w - 518, 40, 72, 30}},  {401, {80, 72, 250, 18}},
        {502, {80, 130, w - 534, 30}}, {402, {80, 162, 250, 18}},
        {503, {80, 220, 80, 30}},      {403, {176, 252, 250, 18}},
        {504, {80, 310, w - 184, 30}}, {514, {w - 88, 310, 72, 30}},
        {505, {80, 348, 80, 30}},      {404, {176, 348, 250, 30}},
        {506, {80, 424, w - 184, 30}}, {516, {w - 88, 424, 72, 30}},
        {507, {80, 462, 220, 30}},     {508, {316, 462, w - 332, 30}},
        {405, {80, 500, 250, 30}},     {301, {w - 180, 40, 78, 30}},
        {302, {w - 180, 130, 78, 30}}, {303, {w - 180, 220, 78, 30}},
        {304, {w - 180, 348, 78, 30}}, {305, {w - 180, 500, 78, 30}},
        {311, {w - 94, 40, 78, 30}},   {312, {w - 94, 130, 78, 30}},
        {313, {w - 94, 220, 78, 30}},  {314, {w - 94, 348, 78, 30}},
        {315, {w - 94, 500, 78, 30}},  {409, {80, 540, w - 96, 18}},
    };
    EXPECT_EQ(l, expected);
}

TEST(LocalPanelLayout, ConstantsScaleOnTheirOwnAndWidthsNeverGoNegative) {
    // 144 DPI: every constant × 1.5; the width itself is already in pixels.
    const std::map<int, Rect> l = layoutById(1200, 144);
    // The offsets 80, 40, 606 and 30 become 120, 60, 909 and 45, and the unscaled width of 1200
    // leaves 291 for the field.
    EXPECT_EQ(l.at(501), (Rect{120, 60, 1200 - 909, 45}));
    EXPECT_EQ(l.at(511), (Rect{1200 - 777, 60, 108, 45}));
    EXPECT_EQ(l.at(403), (Rect{264, 378, 375, 27}));
    EXPECT_EQ(l.at(315), (Rect{1200 - 141, 750, 117, 45}));
    // 120 DPI rounds each constant on its own: 606 × 1.25 = 757.5 → 758.
    EXPECT_EQ(layoutById(1000, 120).at(501).width, 1000 - 758);

    // A panel narrower than its fixed parts: fields shrink to nothing, not below.
    const std::map<int, Rect> narrow = layoutById(100, 96);
    // Each of these widths is the panel width minus a constant, for example 100 - 606 = -506 for
    // 501 and 100 - 184 = -84 for 504. All of them are held at 0.
    for (int id : {501, 502, 504, 506, 508})
        EXPECT_EQ(narrow.at(id).width, 0) << id;
    // The port field has a constant width, so a narrow panel does not shrink it.
    EXPECT_EQ(narrow.at(503).width, 80);
}

// servicesToStart keeps a fixed order of its own and leaves out the services whose flag is off.
// That order differs from the panel's: the backend comes before the tunnel, and the agent before
// the model.
TEST(LocalServices, StartOrderFollowsTheEnabledFlags) {
    MasterSettings s; // all on by default
    EXPECT_EQ(
        servicesToStart(s),
        (std::vector<LocalService>{LocalService::Backend, LocalService::Frpc, LocalService::Gateway,
                                   LocalService::Agent, LocalService::Llama}));
    // proxyEnabled is the flag of the backend service; the names differ, the pairing is checked
    // further down. The services that remain keep their relative order.
    s.proxyEnabled = false;
    s.agentEnabled = false;
    EXPECT_EQ(servicesToStart(s),
              (std::vector<LocalService>{LocalService::Frpc, LocalService::Gateway,
                                         LocalService::Llama}));
    s.frpcEnabled = s.gatewayEnabled = s.llamaEnabled = false;
    EXPECT_TRUE(servicesToStart(s).empty());

    // Each flag belongs to its own service.
    for (LocalService service : kPanelOrder) {
        // enabledFlag returns a reference into the settings, so assigning to it switches the
        // service. With every flag cleared and one set again, the start list must hold just that
        // service.
        MasterSettings one;
        for (LocalService other : kPanelOrder)
            enabledFlag(one, other) = false;
        enabledFlag(one, service) = true;
        EXPECT_EQ(servicesToStart(one), std::vector<LocalService>{service});
    }
    // The loop above would also pass if two flags were swapped consistently in both functions.
    // Checking the named members ties each service to its real flag.
    MasterSettings flags;
    enabledFlag(flags, LocalService::Frpc) = false;
    EXPECT_FALSE(flags.frpcEnabled);
    enabledFlag(flags, LocalService::Backend) = false;
    EXPECT_FALSE(flags.proxyEnabled);
    enabledFlag(flags, LocalService::Gateway) = false;
    EXPECT_FALSE(flags.gatewayEnabled);
    enabledFlag(flags, LocalService::Llama) = false;
    EXPECT_FALSE(flags.llamaEnabled);
    enabledFlag(flags, LocalService::Agent) = false;
    EXPECT_FALSE(flags.agentEnabled);

    // Stopping: the agent first, the tunnel last; every service once.
    EXPECT_EQ(
        std::vector<LocalService>(kStopOrder.begin(), kStopOrder.end()),
        (std::vector<LocalService>{LocalService::Agent, LocalService::Llama, LocalService::Gateway,
                                   LocalService::Backend, LocalService::Frpc}));
}

} // namespace
