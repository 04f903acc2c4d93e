// The state of a remote desktop view (the user's own computer or a managed
// device) and what it shows: the status line, the sign-in form, the screen,
// the message line. The window keeps one ViewState and copies the result of
// viewTexts into its controls after every change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel::rdp {

enum class PanelKind {
    Own,    // the signed-in user's computer
    Device, // a managed device, for an administrator
};

// Every request the view sends and every event it receives takes the next
// number, so "newer" is a comparison of numbers. An answer is applied only
// when nothing newer has set the same thing: a late answer to an earlier
// question never undoes what a later answer or event said.
struct ViewState {
    bool statusKnown = false; // a status, event or sign-in answer has arrived
    bool agentOnline = false;
    bool authed = false;
    std::wstring message;            // the message line under the sign-in form
    std::uint32_t lastNumber = 0;    // the number handed out last
    std::uint32_t onlineNumber = 0;  // of the answer or event that set agentOnline
    std::uint32_t authedNumber = 0;  // of the answer or event that set authed
    std::uint32_t verdictNumber = 0; // of the sign-in answer or verdict event taken last
    std::uint32_t frameNumber = 0;   // of the status answer whose frame was taken last
    std::uint32_t signInNumber = 0;  // of the newest sign-in request sent
};

struct ViewTexts {
    std::wstring status;        // empty before the first status
    bool formVisible = false;   // title, hint, both boxes, sign-in button, message line
    bool screenVisible = false; // the last frame is drawn below the band
    bool inputEnabled = false;  // pointer actions are forwarded
    bool operator==(const ViewTexts&) const = default;
};

// The screen and the input need both the agent and the sign-in; the form is
// shown otherwise, once the first status is known.
ViewTexts viewTexts(const ViewState& state, PanelKind kind);

// The number of a status request about to be sent.
std::uint32_t nextNumber(ViewState& state);

// An "rdp-status" event: both flags.
void applyStatus(ViewState& state, PanelKind kind, bool agentOnline, bool authed);

// The answer to the status request numbered `asked`. Each flag is taken only
// when nothing newer than the request (a later request's answer, a status or
// verdict event, a sign-in answer) has set it. False when neither was taken.
bool applyStatusAnswer(ViewState& state, PanelKind kind, bool agentOnline, bool authed,
                       std::uint32_t asked);

// Whether the frame of the status answer numbered `asked` is shown: not when
// the answer of a later request brought one, nor when a frame event arrived
// after the request was sent (eventFramesWhenAsked, eventFramesNow: frame
// events received so far, then and now).
bool applyAnswerFrame(ViewState& state, std::uint32_t asked, std::uint64_t eventFramesWhenAsked,
                      std::uint64_t eventFramesNow);

// An "rdp-auth-result" event: the verdict only.
void applyAuthResult(ViewState& state, PanelKind kind, bool ok, std::string_view reason);

// The answer to the view's own sign-in request numbered `asked` (an empty
// reply reads as a refusal without reason). Only the newest press counts,
// and not once a verdict event newer than the press has arrived: an older
// answer changes nothing and returns false. The agent answered, so it is online. Returns true when
// the status should be requested again (to fetch the current frame).
bool applySignInAnswer(ViewState& state, PanelKind kind, bool ok, std::string_view reason,
                       std::uint32_t asked);

// The sign-in button with the two boxes' texts: true when the request should
// be sent ("校验中…" shown; the request's number is then signInNumber);
// false with "请输入用户名和密码" when either is empty.
bool startSignIn(ViewState& state, std::wstring_view account, std::wstring_view password);

// Fixed texts of the controls.
struct ControlTexts {
    std::wstring topButton; // disconnect ("断开并返回") or close-view ("关闭视图")
    std::wstring title;
    std::wstring hint;
    std::wstring signInButton;
};
ControlTexts controlTexts(PanelKind kind, std::wstring_view deviceName = {});

// Texts the view shows, exposed for tests and the windows.
inline constexpr const wchar_t* kTextConnected = L"已连接";
inline constexpr const wchar_t* kTextAwaitingAuth = L"待鉴权";
inline constexpr const wchar_t* kTextOwnOffline = L"桌面端未运行";
inline constexpr const wchar_t* kTextDeviceOffline = L"设备离线";
inline constexpr const wchar_t* kTextOwnOfflineHint =
    L"请先在这台电脑上启动通知客户端（桌面 agent），再回到此页连接。";
inline constexpr const wchar_t* kTextDeviceOfflineHint =
    L"设备 agent 未上线，请确认算力端已启动被控程序。";
inline constexpr const wchar_t* kTextFillBoth = L"请输入用户名和密码";
inline constexpr const wchar_t* kTextChecking = L"校验中…";
inline constexpr const wchar_t* kTextAuthFailed = L"鉴权失败";

} // namespace zel::rdp
