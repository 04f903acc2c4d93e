// The server's model configuration as the model panel shows and edits it:
// reading the configuration answer into a plain record, the texts and
// options derived from it, and the save body built from the controls' values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/http.h"

namespace zel {

// The five AI functions, in the order of the rows and of every object saved.
struct ModelFunction {
    std::string_view key;
    std::wstring_view label;
};
inline constexpr std::size_t kModelFunctionCount = 5;
inline constexpr std::array<ModelFunction, kModelFunctionCount> kModelFunctions{{
    {"plan", L"下载规划/挑链"},
    {"vision", L"课表截图识图"},
    {"chat", L"群聊 AI 回复"},
    {"notify", L"消息通知筛选"},
    {"translate", L"同传翻译（4B）"},
}};

// One listed compute provider (an element of "providers" with an "id").
struct ModelProvider {
    std::size_t slot = 0; // position in the "providers" array, skipped elements counted
    std::string id;
    std::string name;
    bool disabled = false;
    bool healthy = false;
    std::int32_t busy = 0;
    std::string kind;
    std::string gpu;
    std::int32_t vramMB = 0;
    std::vector<std::string> models; // cleaned, empty names left out
    std::int32_t priority = 0;       // from "priority", 0 when absent

    // The name, or the id when the name is empty.
    std::string displayName() const { return name.empty() ? id : name; }
};

// What the configuration says about one function.
struct ModelChoice {
    std::string primary;
    std::string fallback;
    std::string mode;     // "auto", "pin" or anything the server sent
    std::string provider; // the pinned provider's id
};

struct ModelConfig {
    std::vector<std::string> options; // offered in the primary and fallback boxes
    std::array<ModelChoice, kModelFunctionCount> functions;
    std::vector<ModelProvider> providers; // the provider rows, in array order
    std::size_t slotCount = 0;            // every element of "providers"
};

// A configuration answer (the GET of "/admin/model-config").
ModelConfig readModelConfig(std::string_view reply);

// A model name as listed: blanks trimmed at both ends; a name still wrapped
// in double quotes loses them and is unescaped.
std::string cleanModelName(std::string_view raw);
// The cleaned, non-empty names of a "models" array.
std::vector<std::string> modelNames(std::string_view arrayText);
// The union of the models of every healthy element of a "providers" array,
// in order of first appearance, without duplicates.
std::vector<std::string> modelOptions(std::string_view providersArray);

// "GPU G1 · 24G · m1, m2", "CPU".
std::wstring providerDescription(const ModelProvider& p);
// "忙碌 3", "在线" or "离线".
std::wstring providerHealth(const ModelProvider& p);
// The name line: name, "（", id, "）" (the name as sent, possibly empty).
std::wstring providerNameLine(const ModelProvider& p);
// An assignment entry: the display name, "（", id, "）".
std::wstring assignmentEntry(const ModelProvider& p);
// The priority box's text.
std::wstring priorityText(const ModelProvider& p);

// A primary or fallback box: the options, then the configured model when it
// is not among them; the box's text is the configured model.
struct ModelBox {
    std::vector<std::wstring> entries;
    std::wstring text;
};
ModelBox modelBox(const ModelConfig& c, std::size_t function, bool fallback);

// An assignment box: "自动分配", then one entry per provider row. Selected is
// the pinned provider's entry, or 0 ("自动分配") when not pinned or the
// provider is not listed.
struct AssignmentBox {
    std::vector<std::wstring> entries;
    int selected = 0;
};
AssignmentBox assignmentBox(const ModelConfig& c, std::size_t function);

// The controls' values when saving.
struct ModelFormValues {
    struct Function {
        std::wstring primary; // what is typed or chosen
        std::wstring fallback;
        int assignment = 0; // selected entry: below 1 "自动分配" or nothing, k the k-th row
    };
    struct Row {
        std::string id;
        bool off = false;      // the checkbox is ticked
        std::wstring priority; // the box's text as typed
    };
    std::array<Function, kModelFunctionCount> functions;
    std::vector<Row> rows; // the provider rows of the last load, in order
};

// The priority box read as a decimal integer: leading blanks and a sign
// allowed, reading stops at the first non-digit, no digits give 0, values
// outside the signed 32-bit range saturate.
std::int32_t priorityValue(std::wstring_view text);

// {"models":M,"priority":P,"assign":A,"nodes":N}
std::string modelSaveBody(const ModelFormValues& v);

// A load's answer as the panel takes it. Only a configuration is shown (and
// may later be saved back): a whole JSON object without a refusal ("ok"
// false or a non-empty "error") that holds the "models" and "assign"
// objects, the two a save replaces whole. Anything else is a failed load
// that leaves the controls as they were: "加载失败：网络错误" without an answer,
// "加载失败：" and the server's "error" for a refusal (its fallback text
// when it gives none), and "加载失败：应答无效" for an answer that is not a
// configuration (not JSON, cut short, without those objects).
struct ModelLoad {
    bool loaded = false;
    std::wstring status; // the status line
};
ModelLoad readModelLoad(std::string_view reply);

// The status line after a load (readModelLoad's).
std::wstring loadStatusText(std::string_view reply);

// A save's answer: "已保存" when the server confirmed it, its "error" as it
// stands when it refused, else "保存失败：" and why no answer counts
// (ui/command_answer.h); nothing when the login ends.
struct SaveOutcome {
    bool ok = false;
    std::wstring text;
};
SaveOutcome readSaveReply(const HttpResult& r);

inline constexpr const wchar_t* kModelAuto = L"自动分配";
inline constexpr const wchar_t* kModelLoaded = L"已加载";
inline constexpr const wchar_t* kModelLoadFailed = L"加载失败：网络错误";
inline constexpr const wchar_t* kModelLoadRefusedPrefix = L"加载失败：";
inline constexpr const wchar_t* kModelLoadRefused = L"加载失败：服务器拒绝";
inline constexpr const wchar_t* kModelLoadInvalid = L"加载失败：应答无效";
// Shown instead of saving while no configuration has been loaded.
inline constexpr const wchar_t* kModelSaveNotLoaded = L"配置尚未加载成功，不能保存";
inline constexpr const wchar_t* kModelSaving = L"保存中…";
inline constexpr const wchar_t* kModelSaved = L"已保存";
inline constexpr const wchar_t* kModelProviderHeader =
    L"算力节点（勾选停用后不参与选路；优先级 0–100，越大越优先）";

} // namespace zel
