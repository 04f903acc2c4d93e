/*
 * Keeps the view's flags and message right when answers and events arrive out of order. What
 * arrives is compared by number with what was applied before, and the functions that change a flag
 * end in refreshMessage, so the offline hint wins over other message text. The state has no lock,
 * so calls on one ViewState must not overlap.
 */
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

// Sets each flag whose last setter is older than `number`; false when none was.
bool applyFlags(ViewState& state, PanelKind kind, bool agentOnline, bool authed,
                std::uint32_t number) {
    bool taken = false;
    // The flags are judged apart. If online was set by 2 and verdict event 4 overtakes status
    // request 3, the answer numbered 3 still sets agentOnline but leaves authed alone.
    if (number > state.onlineNumber) {
        state.onlineNumber = number;
        state.agentOnline = agentOnline;
        taken = true;
    }
    if (number > state.authedNumber) {
        state.authedNumber = number;
        state.authed = authed;
        taken = true;
    }
    if (!taken) return false;
    state.statusKnown = true;
    refreshMessage(state, kind);
    return true;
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

std::uint32_t nextNumber(ViewState& state) {
    return ++state.lastNumber;
}

void applyStatus(ViewState& state, PanelKind kind, bool agentOnline, bool authed) {
    applyFlags(state, kind, agentOnline, authed, nextNumber(state));
}

bool applyStatusAnswer(ViewState& state, PanelKind kind, bool agentOnline, bool authed,
                       std::uint32_t asked) {
    return applyFlags(state, kind, agentOnline, authed, asked);
}

bool applyAnswerFrame(ViewState& state, std::uint32_t asked, std::uint64_t eventFramesWhenAsked,
                      std::uint64_t eventFramesNow) {
    // With 7 frame events at the request and 8 now, the event's picture is newer and the answer's
    // is passed over.
    if (eventFramesNow != eventFramesWhenAsked || asked <= state.frameNumber) return false;
    state.frameNumber = asked;
    return true;
}

void applyAuthResult(ViewState& state, PanelKind kind, bool ok, std::string_view reason) {
    // Raising both numbers shuts out a sign-in answer still under way and the authed flag of
    // earlier status requests.
    state.authedNumber = state.verdictNumber = nextNumber(state);
    state.statusKnown = true;
    setVerdict(state, ok, reason);
    refreshMessage(state, kind);
}

bool applySignInAnswer(ViewState& state, PanelKind kind, bool ok, std::string_view reason,
                       std::uint32_t asked) {
    // After presses 5 and 7 the answer to 5 is ignored; after press 7 and verdict event 8, so is
    // the answer to 7.
    if (asked != state.signInNumber || asked <= state.verdictNumber) return false;
    state.statusKnown = true;
    state.verdictNumber = asked;
    // The verdict on this press holds over a status sent before it was judged.
    if (asked > state.authedNumber) state.authedNumber = asked;
    setVerdict(state, ok, reason);
    // If status event 8 reported the agent offline after press 7, that report stands and the hint
    // is shown.
    if (asked > state.onlineNumber) {
        // The agent answered, so it is online.
        state.onlineNumber = asked;
        state.agentOnline = true;
    }
    refreshMessage(state, kind);
    return ok;
}

bool startSignIn(ViewState& state, std::wstring_view account, std::wstring_view password) {
    if (account.empty() || password.empty()) {
        state.message = kTextFillBoth;
        return false;
    }
    state.message = kTextChecking;
    // Taken only when a request will follow, so a press with an empty box leaves an earlier
    // press's answer valid.
    state.signInNumber = nextNumber(state);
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
