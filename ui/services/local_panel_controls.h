// The controls of the local services panel: their ids, the five groups with
// their texts, the file filters of the browse buttons and how the panel's
// buttons are painted.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "svc/local_service.h"
#include "ui/palette.h"

namespace zel::svc {

// The status refresh: timer id and period.
inline constexpr int kLocalStatusTimerId = 100;
inline constexpr int kLocalStatusPeriodMs = 5000;

// Edit fields.
inline constexpr int kFrpcConfigField = 501;
inline constexpr int kProxyScriptField = 502;
inline constexpr int kGatewayPortField = 503;
inline constexpr int kLlamaModelField = 504;
inline constexpr int kLlamaPortField = 505;
inline constexpr int kAgentExeField = 506;
inline constexpr int kDeviceKeyField = 507;
inline constexpr int kDeviceNameField = 508;

// The line under the groups that says why the settings could not be saved
// ("保存失败：" and the reason); empty while saving works.
inline constexpr int kSaveFailureLine = 409;

// Ports a field falls back to when it holds no usable port.
inline constexpr int kDefaultGatewayPort = 1235;
inline constexpr int kDefaultLlamaPort = 58390;

struct LocalPanelGroup {
    LocalService service;
    int titleId;
    std::string_view title;
    int startId;
    std::string_view startText; // the button's window text
    int stopId;
    std::string_view stopText;
    int statusId;
    bool statusOneLine; // the status line is one line high: a longer text ends in "…"
    std::vector<int> fieldIds;
    int browseId = 0;                     // 0: the group has no browse button
    int browseFieldId = 0;                // where a chosen file goes
    std::string_view filterLabel = {};    // the browse dialog's own filter: its label
    std::string_view filterPattern = {};  // and its pattern
    std::string_view warningCaption = {}; // caption of a failed start's box; "" for none
};

// The five groups, in the panel's order.
const std::array<LocalPanelGroup, 5>& localPanelGroups();
const LocalPanelGroup& localPanelGroup(LocalService service);

// What a button of the panel does.
enum class PanelCommand { None, Start, Stop, Browse };
struct PanelCommandTarget {
    PanelCommand command = PanelCommand::None;
    LocalService service = LocalService::Frpc;
};
PanelCommandTarget panelCommandFor(int controlId);

// The filters of a group's file dialog: its own, then all files.
struct FileFilter {
    std::string label;
    std::string pattern;
};
std::vector<FileFilter> browseFilters(const LocalPanelGroup& group);

// An owner-drawn button of the panel: fill, text colour and the one word it
// shows (its window text names the service in full).
struct PanelButtonLook {
    Rgb fill;
    Rgb text;
    std::string_view label;
};
PanelButtonLook panelButtonLook(int controlId);

} // namespace zel::svc
