/*
 * Holds the fixed table that describes the local services panel and answers questions about it. A
 * click or paint request arrives as a control id; panelCommandFor searches the table and turns it
 * into a command and a service, and panelButtonLook builds on that to choose colours and a label.
 * localPanelGroup goes the other way, from a service to its group. Since the first match wins, the
 * button ids must stay distinct across groups.
 */
#include "ui/services/local_panel_controls.h"

namespace zel::svc {

const std::array<LocalPanelGroup, 5>& localPanelGroups() {
    // Built on the first call and shared afterwards, so the returned references stay valid while
    // the program runs. Members a group leaves out take their defaults: Backend and Gateway have
    // no browse button, and Gateway has no warning caption. Where there is a browse button, its
    // browseFieldId must be one of the group's fieldIds, as with 514 and kLlamaModelField.
    static const std::array<LocalPanelGroup, 5> groups = {{
        {.service = LocalService::Frpc,
         .titleId = 421,
         .title = "内网穿透 frpc",
         .startId = 301,
         .startText = "启动穿透",
         .stopId = 311,
         .stopText = "停止穿透",
         .statusId = 401,
         .statusOneLine = true,
         .fieldIds = {kFrpcConfigField},
         .browseId = 511,
         .browseFieldId = kFrpcConfigField,
         .filterLabel = "frpc 配置 (*.toml)",
         .filterPattern = "*.toml",
         .warningCaption = "内网穿透"},
        {.service = LocalService::Backend,
         .titleId = 422,
         .title = "本机后端 proxy.js",
         .startId = 302,
         .startText = "启动后端",
         .stopId = 312,
         .stopText = "停止后端",
         .statusId = 402,
         .statusOneLine = true,
         .fieldIds = {kProxyScriptField},
         .warningCaption = "本机后端"},
        {.service = LocalService::Gateway,
         .titleId = 423,
         .title = "本地 LM 转发网关",
         .startId = 303,
         .startText = "启动网关",
         .stopId = 313,
         .stopText = "停止网关",
         .statusId = 403,
         .statusOneLine = true,
         .fieldIds = {kGatewayPortField}},
        {.service = LocalService::Llama,
         .titleId = 424,
         .title = "4B 同传模型 llama-server",
         .startId = 304,
         .startText = "启动模型",
         .stopId = 314,
         .stopText = "停止模型",
         .statusId = 404,
         .statusOneLine = false,
         .fieldIds = {kLlamaModelField, kLlamaPortField},
         .browseId = 514,
         .browseFieldId = kLlamaModelField,
         .filterLabel = "GGUF 模型 (*.gguf)",
         .filterPattern = "*.gguf",
         .warningCaption = "同传模型服务"},
        {.service = LocalService::Agent,
         .titleId = 425,
         .title = "被控设备 agent",
         .startId = 305,
         .startText = "启动被控",
         .stopId = 315,
         .stopText = "停止被控",
         .statusId = 405,
         .statusOneLine = false,
         .fieldIds = {kAgentExeField, kDeviceKeyField, kDeviceNameField},
         .browseId = 516,
         .browseFieldId = kAgentExeField,
         .filterLabel = "程序 (*.exe)",
         .filterPattern = "*.exe",
         .warningCaption = "被控 agent"},
    }};
    return groups;
}

const LocalPanelGroup& localPanelGroup(LocalService service) {
    for (const LocalPanelGroup& g : localPanelGroups())
        if (g.service == service) return g;
    // A service without a group gets the first one, Frpc, so the reference is always valid but
    // does not tell the caller that nothing matched.
    return localPanelGroups().front();
}

// Id 312 gives Stop for Backend, and 514 gives Browse for Llama. An id that belongs to no button
// gives None, with the service left at its default of Frpc, so callers must look at the command
// before using the service.
PanelCommandTarget panelCommandFor(int controlId) {
    for (const LocalPanelGroup& g : localPanelGroups()) {
        if (controlId == g.startId) return {PanelCommand::Start, g.service};
        if (controlId == g.stopId) return {PanelCommand::Stop, g.service};
        // Without the test for 0, a control id of 0 would match a group that has no browse button.
        if (g.browseId != 0 && controlId == g.browseId) return {PanelCommand::Browse, g.service};
    }
    return {};
}

std::vector<FileFilter> browseFilters(const LocalPanelGroup& group) {
    // The table's string views are copied into strings, so the result owns its text.
    return {{std::string(group.filterLabel), std::string(group.filterPattern)},
            {"所有文件 (*.*)", "*.*"}};
}

PanelButtonLook panelButtonLook(int controlId) {
    // Only the command matters here, so a start button looks the same for each service: 301 and
    // 305 both get the accent fill. An unknown id gets the plain field colour and an empty label.
    switch (panelCommandFor(controlId).command) {
    case PanelCommand::Start:
        return {kColorAccent, kColorText, "启动"};
    case PanelCommand::Stop:
        return {kColorField, kColorText, "停止"};
    case PanelCommand::Browse:
        return {kColorField, kColorTextMuted, "浏览…"};
    case PanelCommand::None:
        break;
    }
    return {kColorField, kColorText, ""};
}

} // namespace zel::svc
