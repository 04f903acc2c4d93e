// The model configuration: reading the server's answer, the texts and options
// derived from it, the combo entries and the save body.
#include "ui/admin/model_config.h"
#include "ui/admin/model_config_layout.h"

#include <gtest/gtest.h>

#include <string>

using namespace zel;

namespace {

// Every provider gets the id "p" and keeps the default health and load, since only the description
// is under test here.
ModelProvider provider(std::string kind, std::string gpu, int vram,
                       std::vector<std::string> models = {}) {
    ModelProvider p;
    p.id = "p";
    p.kind = std::move(kind);
    p.gpu = std::move(gpu);
    p.vramMB = vram;
    p.models = std::move(models);
    return p;
}

TEST(ModelConfig, ProviderDescriptions) {
    // The memory is divided by 1024 and rounded down: 24576 gives 24G, 24000 gives 23G and 1000
    // gives 0G. Zero or a negative size drops that part altogether. Any kind other than "gpu"
    // reads as CPU, and then the card name and memory are ignored.
    const struct {
        ModelProvider p;
        const wchar_t* text;
    } cases[] = {
        {provider("cpu", "", 0), L"CPU"},
        {provider("", "ignored", 8192), L"CPU"},
        {provider("GPU", "", 8192), L"CPU"}, // the kind is compared exactly
        {provider("gpu", "", 8192), L"GPU · 8G"},
        {provider("gpu", "", 1000), L"GPU · 0G"},
        {provider("gpu", "", 0), L"GPU"},
        {provider("gpu", "", -5), L"GPU"},
        {provider("gpu", "G1", 24576, {"m1", "m2"}), L"GPU G1 · 24G · m1, m2"},
        {provider("gpu", "RTX 4090", 24000), L"GPU RTX 4090 · 23G"},
        {provider("cpu", "", 0, {"qwen3-4b"}), L"CPU · qwen3-4b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(providerDescription(c.p), c.text) << c.p.kind << " " << c.p.vramMB;
}

TEST(ModelConfig, HealthTexts) {
    // One provider is changed step by step. Being unhealthy outranks the load, so busy = 3 shows
    // as offline at the end, and only a load above zero counts as busy.
    ModelProvider p;
    p.healthy = true;
    p.busy = 3;
    EXPECT_EQ(providerHealth(p), L"忙碌 3");
    p.busy = 0;
    EXPECT_EQ(providerHealth(p), L"在线");
    p.busy = -2;
    EXPECT_EQ(providerHealth(p), L"在线");
    p.healthy = false;
    p.busy = 3;
    EXPECT_EQ(providerHealth(p), L"离线");
}

TEST(ModelConfig, ModelNamesAreTrimmedAndUnquoted) {
    // Outer blanks are trimmed first, then one enclosing pair of quotes is removed and the escapes
    // inside it are resolved. Nothing is trimmed after that, which is why the blanks in " spaced "
    // survive.
    const struct {
        const char* raw;
        const char* clean;
    } cases[] = {
        {"\"m1\"", "m1"},
        {"  \"m1\"\t", "m1"},
        {"\"qwen \\\"big\\\"\"", "qwen \"big\""},
        {"\" spaced \"", " spaced "}, // blanks inside the quotes stay
        {"\r\nbare\n", "bare"},
        {"\"\"", ""},
        {"\"", "\""}, // a lone quote is not wrapped
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanModelName(c.raw), c.clean) << c.raw;
}

TEST(ModelConfig, ModelOptionsComeFromHealthyProvidersOnly) {
    const std::string providers = R"([
        {"id":"a","healthy":true,"models":["m1",  "m2"  ,"",  "m1"]},
        {"id":"b","healthy":false,"models":["sick-only","m2"]},
        {"id":"c","healthy":true,"models":["m3","m2", "" ,"q\"x"]},
        {"healthy":true,"models":["no-id"]},
        {"id":"d","models":["absent-health"]},
        {"id":"e","healthy":true,"models":[]},
        {"id":"f","healthy":true}
    ])";
    // Names are kept once, in the order first met. Provider a gives m1 and m2, c adds m3 and q"x,
    // and the one without an id still adds its model. Provider b is unhealthy and d does not state
    // its health, so neither contributes; m2 is listed because of a.
    EXPECT_EQ(modelOptions(providers),
              (std::vector<std::string>{"m1", "m2", "m3", "q\"x", "no-id"}));
    EXPECT_TRUE(modelOptions("").empty());
    EXPECT_TRUE(modelOptions("[]").empty());
}

// Shared by the tests below, which rely on its irregular parts: a priority sent as a string, a
// priority key that names no provider, an element without an id, a pin to an unknown provider, and
// "notify" assigned but absent from "models".
const char* kReply = R"({"ok":true,
 "models":{"plan":{"primary":"m1","fallback":"m2"},"vision":{"primary":"gone-model","fallback":""},
           "chat":{"primary":"m3"},"translate":{"primary":"\"quoted\"","fallback":"m1"}},
 "priority":{"g1":80,"c1":"20","busy":-5},
 "assign":{"plan":{"mode":"pin","provider":"c1"},"vision":{"mode":"pin","provider":"missing"},
           "chat":{"mode":"auto","provider":"g1"},"notify":{"mode":"pin","provider":"anon"}},
 "providers":[
  {"id":"g1","name":"GPU 一号","disabled":false,"healthy":true,"busy":0,"gpu":"G1","kind":"gpu","vramMB":24576,"models":["m1","m2"]},
  {"name":"没有编号","healthy":true,"models":["stray"]},
  {"id":"c1","name":"CPU 节点","disabled":true,"healthy":true,"busy":3,"kind":"cpu","models":["m3"]},
  {"id":"off","name":"离线节点","healthy":false,"kind":"gpu","vramMB":1000,"models":["sick"]},
  {"id":"anon","name":"","healthy":true,"kind":"cpu"}
 ]})";

TEST(ModelConfig, ReadsTheConfiguration) {
    const ModelConfig c = readModelConfig(kReply);
    // "stray" comes from the element without an id, which offers its model although it gets no
    // row. "sick" is left out because its provider is unhealthy.
    EXPECT_EQ(c.options, (std::vector<std::string>{"m1", "m2", "stray", "m3"}));
    // slotCount counts the array's elements, five, while only the four with an id become
    // providers.
    EXPECT_EQ(c.slotCount, 5u);
    ASSERT_EQ(c.providers.size(), 4u);
    // The element without an id leaves its slot empty.
    EXPECT_EQ(c.providers[0].slot, 0u);
    // Index and slot differ after the gap: c1 is providers[1] but sits in slot 2. Row positions
    // must therefore come from slot, not from the index.
    EXPECT_EQ(c.providers[1].slot, 2u);
    EXPECT_EQ(c.providers[3].slot, 4u);

    const ModelProvider& g1 = c.providers[0];
    EXPECT_EQ(providerNameLine(g1), L"GPU 一号（g1）");
    EXPECT_EQ(providerDescription(g1), L"GPU G1 · 24G · m1, m2");
    EXPECT_EQ(providerHealth(g1), L"在线");
    EXPECT_EQ(priorityText(g1), L"80");
    EXPECT_FALSE(g1.disabled);

    // Disabled and healthy are independent: this provider is switched off yet still reports its
    // load, and its m3 stays among the options.
    const ModelProvider& c1 = c.providers[1];
    EXPECT_TRUE(c1.disabled);
    EXPECT_EQ(providerHealth(c1), L"忙碌 3");
    EXPECT_EQ(priorityText(c1), L"20");
    EXPECT_EQ(providerDescription(c1), L"CPU · m3");

    // The models of an unhealthy provider still appear in its own description, though not in the
    // options.
    const ModelProvider& off = c.providers[2];
    EXPECT_EQ(providerHealth(off), L"离线");
    EXPECT_EQ(providerDescription(off), L"GPU · 0G · sick");
    EXPECT_EQ(priorityText(off), L"0"); // absent from "priority"

    // With an empty name the name line keeps just the bracketed id, while the assignment entry
    // puts the id in the name's place.
    const ModelProvider& anon = c.providers[3];
    EXPECT_EQ(providerNameLine(anon), L"（anon）");
    EXPECT_EQ(assignmentEntry(anon), L"anon（anon）");
}

TEST(ModelConfig, ModelBoxesKeepAConfiguredModelNobodyOffers) {
    const ModelConfig c = readModelConfig(kReply);
    const std::vector<std::wstring> options{L"m1", L"m2", L"stray", L"m3"};

    // The second argument is the function's index (0 plan, 1 vision, 3 notify, 4 translate) and
    // the third picks the fallback instead of the primary model.
    ModelBox plan = modelBox(c, 0, false);
    EXPECT_EQ(plan.entries, options);
    EXPECT_EQ(plan.text, L"m1");
    EXPECT_EQ(modelBox(c, 0, true).text, L"m2");

    ModelBox vision = modelBox(c, 1, false);
    // A configured model that is not among the options is appended after them, so the current
    // setting remains in the list.
    std::vector<std::wstring> withGone = options;
    withGone.push_back(L"gone-model");
    EXPECT_EQ(vision.entries, withGone);
    EXPECT_EQ(vision.text, L"gone-model");
    // An empty fallback adds no blank entry.
    ModelBox visionFallback = modelBox(c, 1, true);
    EXPECT_EQ(visionFallback.entries, options);
    EXPECT_EQ(visionFallback.text, L"");

    // A configured name is taken as sent (only listed names are unquoted).
    ModelBox translate = modelBox(c, 4, false);
    EXPECT_EQ(translate.text, L"\"quoted\"");
    EXPECT_EQ(translate.entries.back(), L"\"quoted\"");

    // A function absent from "models": empty texts, options only.
    EXPECT_EQ(modelBox(c, 3, false).text, L"");
    EXPECT_EQ(modelBox(c, 3, false).entries, options);
}

TEST(ModelConfig, AssignmentBoxes) {
    const ModelConfig c = readModelConfig(kReply);
    const std::vector<std::wstring> entries{L"自动分配", L"GPU 一号（g1）", L"CPU 节点（c1）",
                                            L"离线节点（off）", L"anon（anon）"};
    // Selections are indexes into entries, where 0 is automatic and provider i is entry i + 1: c1
    // is providers[1], hence 2, and anon is providers[3], hence 4. For "chat" the mode is auto, so
    // its provider g1 is ignored.
    const int selected[] = {2, 0, 0, 4, 0}; // pin c1, pin to a missing id, auto, pin anon, absent
    for (std::size_t f = 0; f < kModelFunctionCount; ++f) {
        const AssignmentBox box = assignmentBox(c, f);
        EXPECT_EQ(box.entries, entries) << f;
        EXPECT_EQ(box.selected, selected[f]) << kModelFunctions[f].key;
    }
}

TEST(ModelConfig, EmptyReplyReadsAsNothing) {
    const ModelConfig c = readModelConfig("");
    EXPECT_TRUE(c.options.empty());
    EXPECT_TRUE(c.providers.empty());
    // The automatic entry is there even without providers, so index 0 is valid after a failed load
    // too.
    EXPECT_EQ(assignmentBox(c, 0).entries, (std::vector<std::wstring>{L"自动分配"}));
    EXPECT_EQ(loadStatusText(""), L"加载失败：网络错误");
    // An object without the configuration's parts is no configuration.
    EXPECT_EQ(loadStatusText("{}"), L"加载失败：应答无效");
}

// Only a configuration is taken: a refusal, a broken or cut answer or one
// without the parts a save replaces whole would otherwise clear the panel,
// and a save after it would send the blanks to the server.
TEST(ModelConfig, OnlyAConfigurationIsALoad) {
    // Also used cut in half below, so it has to stay valid JSON only as a whole.
    const std::string config =
        R"({"ok":true,"models":{"plan":{"primary":"m1","fallback":""}},"priority":{},)"
        R"("assign":{"plan":{"mode":"auto","provider":""}},"providers":[]})";
    // The rows fix which message wins. An empty answer is a network error; an error text is shown
    // even beside ok:true; ok:false without a text is a refusal, although its parts are missing
    // too. Only then do missing or mistyped "models" and "assign" make the answer invalid. A
    // missing "ok" is no refusal.
    const struct {
        const char* name;
        std::string reply;
        bool loaded;
        const wchar_t* status;
    } cases[] = {
        {"configuration", config, true, L"已加载"},
        {"without ok", R"({"models":{},"assign":{},"providers":[]})", true, L"已加载"},
        {"no answer", "", false, L"加载失败：网络错误"},
        {"refused with a reason", R"({"ok":false,"error":"服务繁忙"})", false,
         L"加载失败：服务繁忙"},
        {"an error without ok", R"({"error":"无权限"})", false, L"加载失败：无权限"},
        {"an error beside a configuration",
         R"({"ok":true,"error":"配置损坏","models":{},"assign":{}})", false, L"加载失败：配置损坏"},
        {"refused without a reason", R"({"ok":false})", false, L"加载失败：服务器拒绝"},
        {"refused, empty error", R"({"ok":false,"error":""})", false, L"加载失败：服务器拒绝"},
        {"not JSON", "<html><body>502 Bad Gateway</body></html>", false, L"加载失败：应答无效"},
        {"cut short", config.substr(0, config.size() / 2), false, L"加载失败：应答无效"},
        {"no models", R"({"ok":true,"assign":{},"providers":[]})", false, L"加载失败：应答无效"},
        {"no assignments", R"({"ok":true,"models":{},"providers":[]})", false,
         L"加载失败：应答无效"},
        {"models not an object", R"({"models":[],"assign":{}})", false, L"加载失败：应答无效"},
        {"a filler object", R"({"pad":"xxxxxxxx"})", false, L"加载失败：应答无效"},
        {"an array", "[1,2]", false, L"加载失败：应答无效"},
    };
    for (const auto& c : cases) {
        const ModelLoad load = readModelLoad(c.reply);
        EXPECT_EQ(load.loaded, c.loaded) << c.name;
        EXPECT_EQ(load.status, c.status) << c.name;
        // Both functions have to give the same text for the same answer.
        EXPECT_EQ(loadStatusText(c.reply), c.status) << c.name;
    }
}

TEST(ModelConfig, PriorityValues) {
    // Blanks and one sign may lead, then digits are read up to the first other character, and no
    // digits means 0. Results are held to the 32-bit range. The twenty-digit row would overflow 64
    // bits as well, so the limit has to hold while the number is being read.
    const struct {
        const wchar_t* text;
        int32_t value;
    } cases[] = {
        {L"250", 250},
        {L"abc", 0},
        {L"-5", -5},
        {L"", 0},
        {L"  42", 42},
        {L"\t+7", 7},
        {L"12abc", 12},
        {L"1 2", 1},
        {L"-", 0},
        {L"2147483647", 2147483647},
        {L"2147483648", 2147483647},
        {L"99999999999999999999", 2147483647},
        {L"-2147483648", -2147483647 - 1},
        {L"-2147483649", -2147483647 - 1},
        {L"５", 0}, // full-width digits are not digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(priorityValue(c.text), c.value);
}

TEST(ModelConfig, SaveBody) {
    ModelFormValues v;
    // The third value is the selected assignment entry: 2 means rows[1], so "plan" is pinned to
    // c"1, and 1 means rows[0], so "notify" is pinned to g1. Zero, a negative index and one past
    // the rows all save as automatic.
    v.functions[0] = {L"m1", L"m2", 2};
    v.functions[1] = {L"模型 \"一\"", L"a\\b", 0};
    v.functions[2] = {L"", L"", -1};
    v.functions[3] = {L"m3", L"", 1};
    v.functions[4] = {L"x", L"y", 9}; // past the rows: automatic
    // Each row goes into both "priority" and "nodes", in this order. The priority is still the
    // typed text here and is converted on saving: abc becomes 0 and 99999999999 becomes
    // 2147483647.
    v.rows = {{"g1", false, L"250"},
              {"c\"1", true, L"abc"},
              {"off", false, L"-5"},
              {"big", true, L"99999999999"}};
    // The whole string is compared, so the order of the keys and the absence of blanks count.
    // Quotes and backslashes are escaped in model names and also in ids used as keys.
    EXPECT_EQ(modelSaveBody(v), R"({"models":{"plan":{"primary":"m1","fallback":"m2"},)"
                                R"("vision":{"primary":"模型 \"一\"","fallback":"a\\b"},)"
                                R"("chat":{"primary":"","fallback":""},)"
                                R"("notify":{"primary":"m3","fallback":""},)"
                                R"("translate":{"primary":"x","fallback":"y"}},)"
                                R"("priority":{"g1":250,"c\"1":0,"off":-5,"big":2147483647},)"
                                R"("assign":{"plan":{"mode":"pin","provider":"c\"1"},)"
                                R"("vision":{"mode":"auto","provider":""},)"
                                R"("chat":{"mode":"auto","provider":""},)"
                                R"("notify":{"mode":"pin","provider":"g1"},)"
                                R"("translate":{"mode":"auto","provider":""}},)"
                                R"("nodes":{"g1":{"disabled":false},"c\"1":{"disabled":true},)"
                                R"("off":{"disabled":false},"big":{"disabled":true}}})");
}

TEST(ModelConfig, SaveWithoutProviders) {
    // All five functions are written even for an untouched form, and "priority" and "nodes" are
    // sent as empty objects instead of being left out.
    ModelFormValues v;
    EXPECT_EQ(
        modelSaveBody(v),
        R"({"models":{"plan":{"primary":"","fallback":""},"vision":{"primary":"","fallback":""},)"
        R"("chat":{"primary":"","fallback":""},"notify":{"primary":"","fallback":""},)"
        R"("translate":{"primary":"","fallback":""}},"priority":{},)"
        R"("assign":{"plan":{"mode":"auto","provider":""},"vision":{"mode":"auto","provider":""},)"
        R"("chat":{"mode":"auto","provider":""},"notify":{"mode":"auto","provider":""},)"
        R"("translate":{"mode":"auto","provider":""}},"nodes":{}})");
}

TEST(ModelConfig, PinToAMissingProviderSavesAuto) {
    // Loaded, left as shown, saved: the pin to "missing" comes back as automatic.
    const ModelConfig c = readModelConfig(kReply);
    ModelFormValues v;
    // Fills the form from the same boxes the panel shows, so any loss between loading and saving
    // appears in the body.
    for (std::size_t f = 0; f < kModelFunctionCount; ++f) {
        v.functions[f].primary = modelBox(c, f, false).text;
        v.functions[f].fallback = modelBox(c, f, true).text;
        v.functions[f].assignment = assignmentBox(c, f).selected;
    }
    // The rows must keep the order of c.providers, because the assignment index counts in that
    // order; sorting them would pin functions to other providers.
    for (const ModelProvider& p : c.providers)
        v.rows.push_back({p.id, p.disabled, priorityText(p)});
    const std::string body = modelSaveBody(v);
    EXPECT_NE(body.find(R"("vision":{"mode":"auto","provider":""})"), std::string::npos) << body;
    EXPECT_NE(body.find(R"("plan":{"mode":"pin","provider":"c1"})"), std::string::npos) << body;
    // Only rows are written back: "off" had no priority and now gets 0, the string "20" becomes a
    // number, and the "busy" key that matches no provider is gone.
    EXPECT_NE(body.find(R"("priority":{"g1":80,"c1":20,"off":0,"anon":0})"), std::string::npos)
        << body;
    EXPECT_NE(body.find(R"("nodes":{"g1":{"disabled":false},"c1":{"disabled":true},)"),
              std::string::npos)
        << body;
}

TEST(ModelConfig, SaveReplies) {
    struct Case {
        HttpResult r;
        bool ok;
        const wchar_t* text;
    };
    const Case cases[] = {
        {{200, R"({"ok":true})", true}, true, L"已保存"},
        {{200, R"({"ok":false,"error":"优先级超出范围"})", true}, false, L"优先级超出范围"},
        // Nothing that does not confirm the save reads as saved, and the
        // status line says why.
        {{0, "", false}, false, L"保存失败：网络错误"},
        {{200, R"({"ok":true})", false}, false, L"保存失败：网络错误"},
        {{500, "", false}, false, L"保存失败：服务器返回状态 500"},
        {{200, "", true}, false, L"保存失败：应答无效"},
        {{200, R"({"pad":"x"})", true}, false, L"保存失败：应答无效"},
        {{200, R"({"ok":false})", true}, false, L"保存失败：服务器拒绝"},
        {{401, "", false}, false, L""}, // the login ends
    };
    for (const Case& c : cases) {
        const SaveOutcome o = readSaveReply(c.r);
        EXPECT_EQ(o.ok, c.ok) << c.r.status << " " << c.r.body;
        EXPECT_EQ(o.text, c.text) << c.r.status << " " << c.r.body;
    }
}

TEST(ModelConfig, Layout) {
    // At 96 DPI the values are unscaled. Function rows are 38 pixels apart, so the fifth lies at
    // 80 + 4 * 38 = 232.
    const ModelPanelLayout l = modelPanelLayout(Scale{96});
    EXPECT_EQ(l.refresh, (Rect{16, 12, 90, 32}));
    EXPECT_EQ(l.save, (Rect{116, 12, 110, 32}));
    EXPECT_EQ(l.status, (Rect{240, 16, 300, 24}));
    EXPECT_EQ(l.functions[0].label, (Rect{16, 80, 130, 26}));
    EXPECT_EQ(l.functions[4].primary, (Rect{150, 232, 190, 160}));
    EXPECT_EQ(l.functions[4].fallback, (Rect{346, 232, 160, 160}));
    EXPECT_EQ(l.functions[4].assignment, (Rect{512, 232, 240, 180}));
    EXPECT_EQ(l.providerHeader, (Rect{16, 278, 600, 24}));
    // Slots are 34 pixels apart from 314, so slot 2 starts at 314 + 2 * 34 = 382, and three of its
    // parts sit 2 pixels lower.
    const ProviderRowLayout r = providerRowLayout(2, Scale{96});
    EXPECT_EQ(r.off, (Rect{16, 384, 22, 24}));
    EXPECT_EQ(r.name, (Rect{44, 382, 170, 24}));
    EXPECT_EQ(r.description, (Rect{222, 384, 250, 20}));
    EXPECT_EQ(r.health, (Rect{480, 384, 80, 20}));
    EXPECT_EQ(r.priority, (Rect{570, 382, 70, 26}));
    // 192 DPI doubles every value: 570 becomes 1140 and 314 becomes 628.
    EXPECT_EQ(providerRowLayout(0, Scale{192}).priority, (Rect{1140, 628, 140, 52}));
}

} // namespace
