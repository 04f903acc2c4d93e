#include "ui/admin/model_config.h"

#include "core/json.h"
#include "core/json_check.h"
#include "ui/command_answer.h"
#include "core/json_writer.h"
#include "core/text.h"

#include <algorithm>

namespace zel {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The priority is not part of the provider element but sits in a separate object keyed by provider
// id, so p.id has to be filled before that lookup.
ModelProvider readProvider(std::string_view text, std::string_view priorities) {
    ModelProvider p;
    p.id = jsonString(text, "id");
    p.name = jsonString(text, "name");
    p.disabled = jsonBool(text, "disabled");
    p.healthy = jsonBool(text, "healthy");
    p.busy = jsonInt(text, "busy");
    p.kind = jsonString(text, "kind");
    p.gpu = jsonString(text, "gpu");
    p.vramMB = jsonInt(text, "vramMB");
    p.models = modelNames(jsonArrayText(text, "models"));
    p.priority = jsonInt(priorities, p.id);
    return p;
}

std::wstring withId(std::string_view name, std::string_view id) {
    return toWide(name) + L"（" + toWide(id) + L"）";
}

} // namespace

// Trimming comes first so that the quotes are at the very ends when tested. Blanks inside the
// quotes survive, and a lone quote is returned unchanged.
std::string cleanModelName(std::string_view raw) {
    while (!raw.empty() && isBlank(raw.front()))
        raw.remove_prefix(1);
    while (!raw.empty() && isBlank(raw.back()))
        raw.remove_suffix(1);
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
        return jsonUnescape(raw.substr(1, raw.size() - 2));
    return std::string(raw);
}

std::vector<std::string> modelNames(std::string_view arrayText) {
    std::vector<std::string> names;
    for (std::string_view item : jsonArrayItemViews(arrayText)) {
        std::string name = cleanModelName(item);
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

// Looks at health only: a disabled provider, or one without an id, still contributes its models.
// Healthy [a, b], unhealthy [c] and healthy [b, d] give a, b, d.
std::vector<std::string> modelOptions(std::string_view providersArray) {
    std::vector<std::string> options;
    for (std::string_view provider : jsonArrayItemViews(providersArray)) {
        if (!jsonBool(provider, "healthy")) continue;
        for (std::string& name : modelNames(jsonArrayText(provider, "models")))
            if (std::find(options.begin(), options.end(), name) == options.end())
                options.push_back(std::move(name));
    }
    return options;
}

ModelConfig readModelConfig(std::string_view reply) {
    ModelConfig c;
    const std::string models = jsonObjectText(reply, "models");
    const std::string priorities = jsonObjectText(reply, "priority");
    const std::string assign = jsonObjectText(reply, "assign");
    const std::string providers = jsonArrayText(reply, "providers");
    c.options = modelOptions(providers);
    // Driven by the fixed key table, so index f means the same function here, in the boxes and in
    // the save body. Other keys in the reply are ignored.
    for (std::size_t f = 0; f < kModelFunctionCount; ++f) {
        const std::string_view key = kModelFunctions[f].key;
        const std::string m = jsonObjectText(models, key);
        const std::string a = jsonObjectText(assign, key);
        c.functions[f] = ModelChoice{jsonString(m, "primary"), jsonString(m, "fallback"),
                                     jsonString(a, "mode"), jsonString(a, "provider")};
    }
    const std::vector<std::string_view> items = jsonArrayItemViews(providers);
    c.slotCount = items.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (jsonString(items[i], "id").empty()) continue; // its slot stays empty
        // The row index and the slot drift apart once an element is skipped. For elements a, one
        // without id, and b, the rows are a and b with slots 0 and 2, and slotCount is 3.
        c.providers.push_back(readProvider(items[i], priorities));
        c.providers.back().slot = i;
    }
    return c;
}

std::wstring providerDescription(const ModelProvider& p) {
    std::wstring d;
    if (p.kind == "gpu") {
        d = L"GPU";
        if (!p.gpu.empty()) d += L" " + toWide(p.gpu);
        // Integer division rounds down: 24576 gives "24G" and 24000 gives "23G". Zero or a
        // negative value leaves the part out.
        if (p.vramMB > 0) d += L" · " + std::to_wstring(p.vramMB / 1024) + L"G";
    } else {
        d = L"CPU";
    }
    if (!p.models.empty()) {
        d += L" · ";
        for (std::size_t i = 0; i < p.models.size(); ++i) {
            if (i) d += L", ";
            d += toWide(p.models[i]);
        }
    }
    return d;
}

std::wstring providerHealth(const ModelProvider& p) {
    // Health is tested first, so an unhealthy provider reads as offline even with a busy count
    // above 0.
    if (!p.healthy) return L"离线";
    return p.busy > 0 ? L"忙碌 " + std::to_wstring(p.busy) : L"在线";
}

std::wstring providerNameLine(const ModelProvider& p) {
    return withId(p.name, p.id);
}

std::wstring assignmentEntry(const ModelProvider& p) {
    return withId(p.displayName(), p.id);
}

std::wstring priorityText(const ModelProvider& p) {
    return std::to_wstring(p.priority);
}

ModelBox modelBox(const ModelConfig& c, std::size_t function, bool fallback) {
    ModelBox box;
    if (function >= kModelFunctionCount) return box;
    const std::string& configured =
        fallback ? c.functions[function].fallback : c.functions[function].primary;
    for (const std::string& o : c.options)
        box.entries.push_back(toWide(o));
    // Keeps a configured model selectable when no healthy provider offers it now. Options a, b
    // with c configured give entries a, b, c; an empty configuration adds no entry.
    if (!configured.empty() &&
        std::find(c.options.begin(), c.options.end(), configured) == c.options.end())
        box.entries.push_back(toWide(configured));
    box.text = toWide(configured);
    return box;
}

AssignmentBox assignmentBox(const ModelConfig& c, std::size_t function) {
    AssignmentBox box;
    box.entries.push_back(kModelAuto);
    for (const ModelProvider& p : c.providers)
        box.entries.push_back(assignmentEntry(p));
    // Returned after the entries are filled, so an unknown function still gets the full list with
    // entry 0 selected.
    if (function >= kModelFunctionCount) return box;
    const ModelChoice& choice = c.functions[function];
    if (choice.mode != "pin") return box;
    for (std::size_t i = 0; i < c.providers.size(); ++i) {
        if (c.providers[i].id == choice.provider) {
            // One more than the row index because the automatic entry comes first: with rows a and
            // b, a pin on b selects 2. The first match wins if an id is listed twice.
            box.selected = static_cast<int>(i) + 1;
            break;
        }
    }
    return box;
}

std::int32_t priorityValue(std::wstring_view text) {
    while (!text.empty() && (text.front() == L' ' || text.front() == L'\t'))
        text.remove_prefix(1);
    return parseInt32Prefix(toUtf8(text));
}

std::string modelSaveBody(const ModelFormValues& v) {
    JsonObject models;
    JsonObject assign;
    for (std::size_t f = 0; f < kModelFunctionCount; ++f) {
        const ModelFormValues::Function& fn = v.functions[f];
        const std::string_view key = kModelFunctions[f].key;
        models.object(
            key,
            JsonObject().str("primary", toUtf8(fn.primary)).str("fallback", toUtf8(fn.fallback)));
        // Rejects -1 and 0 as well as an entry beyond the rows, which keeps the index below in
        // range. With three rows, 2 pins rows[1], while 4 falls back to automatic.
        const bool pinned =
            fn.assignment >= 1 && static_cast<std::size_t>(fn.assignment) <= v.rows.size();
        if (pinned)
            assign.object(
                key, JsonObject()
                         .str("mode", "pin")
                         .str("provider", v.rows[static_cast<std::size_t>(fn.assignment) - 1].id));
        else
            assign.object(key, JsonObject().str("mode", "auto").str("provider", ""));
    }
    JsonObject priority;
    JsonObject nodes;
    // Each row is written whether or not it was edited, and an empty priority box is saved as 0.
    // Both objects are keyed by the row's id.
    for (const ModelFormValues::Row& row : v.rows) {
        priority.num(row.id, priorityValue(row.priority));
        nodes.object(row.id, JsonObject().boolean("disabled", row.off));
    }
    return JsonObject()
        .object("models", models)
        .object("priority", priority)
        .object("assign", assign)
        .object("nodes", nodes)
        .text();
}

// The order of the tests decides the message. An empty reply must be caught before the object test
// to count as a network error, and "error" is read before "ok" so that the server's own text wins
// over the general refusal.
ModelLoad readModelLoad(std::string_view reply) {
    if (reply.empty()) return {false, kModelLoadFailed};
    if (!jsonIsObject(reply)) return {false, kModelLoadInvalid};
    const std::string error = jsonString(reply, "error");
    if (!error.empty()) return {false, kModelLoadRefusedPrefix + toWide(error)};
    // A missing "ok" is accepted, which is why the key is looked up before its value is read.
    if (jsonFindKey(reply, "ok") != kNotFound && !jsonBool(reply, "ok"))
        return {false, kModelLoadRefused};
    if (jsonObjectText(reply, "models").empty() || jsonObjectText(reply, "assign").empty())
        return {false, kModelLoadInvalid};
    return {true, kModelLoaded};
}

std::wstring loadStatusText(std::string_view reply) {
    return readModelLoad(reply).status;
}

SaveOutcome readSaveReply(const HttpResult& r) {
    const CommandAnswer a = readCommandAnswer(r);
    if (a.done) return {true, kModelSaved};
    return {false, toWide(commandFailureText(a, "保存失败："))};
}

} // namespace zel
