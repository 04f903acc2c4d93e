#include "ui/rdp/rdp_view.h"

#include "core/text.h"

namespace zel::rdp {

namespace {

// After every change of the flags: an offline agent replaces the message
// line with the hint to start it.
void refreshMessage(ViewState& state, PanelKind kind) {
    if (!state.agentOnline)
        state.message = kind == PanelKind::Own ? kTextOwnOfflineHint : kTextDeviceOfflineHint;
}

void setVerdict(ViewState& state, bool ok, std::string_view reason) {
    state.authed = ok;
    if (ok)
        state.message.clear();
    else
        state.message = reason.empty() ? std::wstring(kTextAuthFailed) : toWide(reason);
}

void applyFlags(ViewState& state, PanelKind kind, bool agentOnline, bool authed) {
    state.statusKnown = true;
    state.agentOnline = agentOnline;
    state.authed = authed;
    refreshMessage(state, kind);
}

} // namespace

ViewTexts viewTexts(const ViewState& state, PanelKind kind) {
    ViewTexts v;
    if (!state.statusKnown) return v;
    const bool connected = state.agentOnline && state.authed;
    if (!state.agentOnline)
        v.status = kind == PanelKind::Own ? kTextOwnOffline : kTextDeviceOffline;
    else
        v.status = state.authed ? kTextConnected : kTextAwaitingAuth;
    v.formVisible = !connected;
    v.screenVisible = connected;
    v.inputEnabled = connected;
    return v;
}

void applyStatus(ViewState& state, PanelKind kind, bool agentOnline, bool authed) {
    ++state.events;
    applyFlags(state, kind, agentOnline, authed);
}

bool applyStatusAnswer(ViewState& state, PanelKind kind, bool agentOnline, bool authed,
                       std::uint32_t eventsWhenAsked) {
    if (eventsWhenAsked != state.events) return false;
    applyFlags(state, kind, agentOnline, authed);
    return true;
}

void applyAuthResult(ViewState& state, PanelKind kind, bool ok, std::string_view reason) {
    ++state.events;
    state.statusKnown = true;
    setVerdict(state, ok, reason);
    refreshMessage(state, kind);
}

bool applySignInAnswer(ViewState& state, PanelKind kind, bool ok, std::string_view reason) {
    state.statusKnown = true;
    state.agentOnline = true;
    setVerdict(state, ok, reason);
    refreshMessage(state, kind);
    return ok;
}

bool startSignIn(ViewState& state, std::wstring_view account, std::wstring_view password) {
    if (account.empty() || password.empty()) {
        state.message = kTextFillBoth;
        return false;
    }
    state.message = kTextChecking;
    return true;
}

ControlTexts controlTexts(PanelKind kind, std::wstring_view deviceName) {
    if (kind == PanelKind::Own)
        return {L"断开并返回", L"Windows 登录",
                L"输入本机 Windows 账户与密码，通过后即可远程操作这台电脑", L"登录"};
    return {L"关闭视图", L"Windows 登录 · " + std::wstring(deviceName),
            L"输入这台被控设备的 Windows 账户与密码，通过后即可远程操作", L"授权登录"};
}

} // namespace zel::rdp
