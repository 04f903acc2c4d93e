// What the two remote desktop views show for each state, and how statuses,
// events and sign-in answers change that state.
#include "ui/rdp/rdp_layout.h"
#include "ui/rdp/rdp_view.h"

#include <gtest/gtest.h>

using namespace zel;
using namespace zel::rdp;

namespace {

const std::wstring kOwnHint = L"请先在这台电脑上启动通知客户端（桌面 agent），再回到此页连接。";
const std::wstring kDeviceHint = L"设备 agent 未上线，请确认算力端已启动被控程序。";

TEST(RdpView, StatusTableOfBothViews) {
    struct Case {
        PanelKind kind;
        bool online, authed;
        const wchar_t* status;
        bool form, screen;
        const std::wstring* message; // the hint, or nullptr when left alone
    };
    const Case cases[] = {
        {PanelKind::Own, false, false, L"桌面端未运行", true, false, &kOwnHint},
        {PanelKind::Own, false, true, L"桌面端未运行", true, false, &kOwnHint},
        {PanelKind::Own, true, false, L"待鉴权", true, false, nullptr},
        {PanelKind::Own, true, true, L"已连接", false, true, nullptr},
        {PanelKind::Device, false, false, L"设备离线", true, false, &kDeviceHint},
        {PanelKind::Device, false, true, L"设备离线", true, false, &kDeviceHint},
        {PanelKind::Device, true, false, L"待鉴权", true, false, nullptr},
        {PanelKind::Device, true, true, L"已连接", false, true, nullptr},
    };
    for (const Case& c : cases) {
        ViewState s;
        s.message = L"earlier";
        applyStatus(s, c.kind, c.online, c.authed);
        const ViewTexts t = viewTexts(s, c.kind);
        SCOPED_TRACE(testing::Message() << "device " << (c.kind == PanelKind::Device) << " online "
                                        << c.online << " authed " << c.authed);
        EXPECT_EQ(t.status, c.status);
        EXPECT_EQ(t.formVisible, c.form);
        EXPECT_EQ(t.screenVisible, c.screen);
        EXPECT_EQ(t.inputEnabled, c.screen);
        EXPECT_EQ(s.message, c.message ? *c.message : std::wstring(L"earlier"));
    }
}

TEST(RdpView, NothingShownBeforeTheFirstStatus) {
    for (PanelKind kind : {PanelKind::Own, PanelKind::Device}) {
        const ViewTexts t = viewTexts(ViewState{}, kind);
        EXPECT_EQ(t, ViewTexts{});
        EXPECT_TRUE(t.status.empty());
    }
}

TEST(RdpView, SignInButtonNeedsBothBoxes) {
    const struct {
        const wchar_t* account;
        const wchar_t* password;
        bool send;
        const wchar_t* message;
    } cases[] = {
        {L"", L"", false, L"请输入用户名和密码"},
        {L"me", L"", false, L"请输入用户名和密码"},
        {L"", L"pw", false, L"请输入用户名和密码"},
        {L"me", L"pw", true, L"校验中…"},
        {L" ", L" ", true, L"校验中…"}, // blanks are text: the server judges them
    };
    for (const auto& c : cases) {
        ViewState s;
        EXPECT_EQ(startSignIn(s, c.account, c.password), c.send);
        EXPECT_EQ(s.message, c.message);
    }
}

// The view's own sign-in request, pressed with both boxes filled: its number.
std::uint32_t press(ViewState& s) {
    EXPECT_TRUE(startSignIn(s, L"zel", L"zel123"));
    return s.signInNumber;
}

TEST(RdpView, PostedSignInAnswer) {
    ViewState s;
    applyStatus(s, PanelKind::Own, false, false);
    // The agent answered, so it is online now, and the status is asked again.
    EXPECT_TRUE(applySignInAnswer(s, PanelKind::Own, true, "", press(s)));
    EXPECT_TRUE(s.agentOnline);
    EXPECT_TRUE(s.authed);
    EXPECT_EQ(s.message, L"");
    EXPECT_EQ(viewTexts(s, PanelKind::Own).status, L"已连接");

    const struct {
        const char* reason;
        const wchar_t* message;
    } refusals[] = {{"密码错误", L"密码错误"}, {"", L"鉴权失败"}};
    for (const auto& r : refusals) {
        ViewState t;
        applyStatus(t, PanelKind::Device, true, true);
        EXPECT_FALSE(applySignInAnswer(t, PanelKind::Device, false, r.reason, press(t)));
        EXPECT_FALSE(t.authed);
        EXPECT_EQ(t.message, r.message);
        EXPECT_EQ(viewTexts(t, PanelKind::Device).status, L"待鉴权");
        EXPECT_TRUE(viewTexts(t, PanelKind::Device).formVisible);
    }
}

TEST(RdpView, AuthResultEventKeepsTheAgentFlag) {
    ViewState s;
    applyStatus(s, PanelKind::Own, true, false);
    applyAuthResult(s, PanelKind::Own, true, "ignored");
    EXPECT_EQ(viewTexts(s, PanelKind::Own).status, L"已连接");
    EXPECT_EQ(s.message, L"");
    applyAuthResult(s, PanelKind::Own, false, "");
    EXPECT_EQ(s.message, L"鉴权失败");
    EXPECT_EQ(viewTexts(s, PanelKind::Own).status, L"待鉴权");

    // With the agent offline the hint stays in the message line.
    ViewState off;
    applyStatus(off, PanelKind::Device, false, false);
    applyAuthResult(off, PanelKind::Device, false, "nope");
    EXPECT_FALSE(off.agentOnline);
    EXPECT_EQ(off.message, kDeviceHint);
}

TEST(RdpView, SignOutShowsTheFormAgain) {
    ViewState s;
    applyStatus(s, PanelKind::Own, true, true);
    EXPECT_TRUE(viewTexts(s, PanelKind::Own).screenVisible);
    applyStatus(s, PanelKind::Own, true, false);
    const ViewTexts t = viewTexts(s, PanelKind::Own);
    EXPECT_FALSE(t.screenVisible);
    EXPECT_TRUE(t.formVisible);
    EXPECT_FALSE(t.inputEnabled);
}

// A status answer asked for before an event arrived is older than the event:
// a sign-out announced while the status request was on its way stays.
TEST(RdpView, AStatusAnswerOlderThanAnEventLeavesTheEventsFlags) {
    ViewState s;
    ASSERT_TRUE(applySignInAnswer(s, PanelKind::Own, true, "", press(s)));
    const std::uint32_t asked = nextNumber(s);   // the status request goes out
    applyStatus(s, PanelKind::Own, true, false); // "rdp-status": signed out
    EXPECT_FALSE(applyStatusAnswer(s, PanelKind::Own, true, true, asked));
    EXPECT_EQ(viewTexts(s, PanelKind::Own).status, L"待鉴权");

    // A verdict event holds its verdict; the answer's agent flag is newer.
    const std::uint32_t again = nextNumber(s);
    applyAuthResult(s, PanelKind::Own, true, "");
    EXPECT_TRUE(applyStatusAnswer(s, PanelKind::Own, false, false, again));
    EXPECT_TRUE(s.authed);
    EXPECT_FALSE(s.agentOnline);
    EXPECT_EQ(viewTexts(s, PanelKind::Own).status, L"桌面端未运行");

    // Without anything in between the answer holds whole.
    applyStatus(s, PanelKind::Own, true, true);
    EXPECT_TRUE(applyStatusAnswer(s, PanelKind::Own, false, false, nextNumber(s)));
    EXPECT_FALSE(s.authed);
    EXPECT_EQ(viewTexts(s, PanelKind::Own).status, L"桌面端未运行");
}

// A status asked for before the sign-in was judged says "not signed in";
// arriving after the accepted sign-in it must not show the form again.
TEST(RdpView, AStatusAskedBeforeTheSignInVerdictIsOlderThanIt) {
    for (PanelKind kind : {PanelKind::Own, PanelKind::Device}) {
        ViewState s;
        const std::uint32_t opening = nextNumber(s); // the status asked on opening
        ASSERT_TRUE(applyStatusAnswer(s, kind, true, false, opening));
        const std::uint32_t refresh = nextNumber(s); // a refresh, answered late
        const std::uint32_t signIn = press(s);
        ASSERT_TRUE(applySignInAnswer(s, kind, true, "", signIn));
        const std::uint32_t after = nextNumber(s); // asked for the frame after the sign-in
        // The late answer to the refresh: nothing of it is newer.
        EXPECT_FALSE(applyStatusAnswer(s, kind, true, false, refresh));
        EXPECT_EQ(viewTexts(s, kind).status, L"已连接");
        EXPECT_FALSE(viewTexts(s, kind).formVisible);
        // The answer asked after the sign-in is newer and counts.
        EXPECT_TRUE(applyStatusAnswer(s, kind, true, true, after));
        EXPECT_EQ(viewTexts(s, kind).status, L"已连接");
    }
}

// Two status requests answered out of order: the older answer comes last
// and changes nothing.
TEST(RdpView, AnOlderStatusAnswerAfterANewerOne) {
    ViewState s;
    const std::uint32_t first = nextNumber(s);
    const std::uint32_t second = nextNumber(s);
    ASSERT_TRUE(applyStatusAnswer(s, PanelKind::Device, true, true, second));
    EXPECT_FALSE(applyStatusAnswer(s, PanelKind::Device, false, false, first));
    EXPECT_EQ(viewTexts(s, PanelKind::Device).status, L"已连接");
}

// Pressed twice: the answer to the first press arrives after the second's
// and is ignored, whatever it says; in order, the newest press decides too.
TEST(RdpView, TheNewestSignInPressWins) {
    const struct {
        const char* name;
        bool firstOk, secondOk;
        bool firstLast; // the first press's answer arrives after the second's
        bool authed;
        const wchar_t* message;
    } cases[] = {
        {"refusal of the first arrives last", false, true, true, true, L""},
        {"acceptance of the first arrives last", true, false, true, false, L"第二次"},
        {"first answered first, refused", false, true, false, true, L""},
        {"first answered first, accepted", true, false, false, false, L"第二次"},
    };
    for (const auto& c : cases) {
        ViewState s;
        applyStatus(s, PanelKind::Own, true, false);
        const std::uint32_t first = press(s);
        const std::uint32_t second = press(s);
        auto answerFirst = [&] {
            return applySignInAnswer(s, PanelKind::Own, c.firstOk, "第一次", first);
        };
        auto answerSecond = [&] {
            return applySignInAnswer(s, PanelKind::Own, c.secondOk, "第二次", second);
        };
        if (c.firstLast) {
            EXPECT_EQ(answerSecond(), c.secondOk) << c.name;
            EXPECT_FALSE(answerFirst()) << c.name;
        } else {
            EXPECT_FALSE(answerFirst()) << c.name; // a newer press waits for its own answer
            EXPECT_EQ(answerSecond(), c.secondOk) << c.name;
        }
        EXPECT_EQ(s.authed, c.authed) << c.name;
        EXPECT_EQ(s.message, c.message) << c.name;
    }
}

// A verdict event newer than the press decides; the press's answer, late,
// changes nothing. An older event does not stop the answer.
TEST(RdpView, AVerdictEventNewerThanThePressHolds) {
    ViewState s;
    applyStatus(s, PanelKind::Own, true, false);
    const std::uint32_t asked = press(s);
    applyAuthResult(s, PanelKind::Own, true, "");
    EXPECT_FALSE(applySignInAnswer(s, PanelKind::Own, false, "迟到的拒绝", asked));
    EXPECT_TRUE(s.authed);
    EXPECT_EQ(s.message, L"");

    ViewState t;
    applyAuthResult(t, PanelKind::Own, false, "旧的");
    const std::uint32_t later = press(t);
    // A status event after the press does not hold the verdict up either.
    applyStatus(t, PanelKind::Own, true, false);
    EXPECT_TRUE(applySignInAnswer(t, PanelKind::Own, true, "", later));
    EXPECT_TRUE(t.authed);
    EXPECT_EQ(viewTexts(t, PanelKind::Own).status, L"已连接");
}

// The frame of a status answer is shown unless a newer answer brought one
// or a frame event came after the question.
TEST(RdpView, WhichAnswerFrameIsShown) {
    ViewState s;
    const std::uint32_t first = nextNumber(s);
    const std::uint32_t second = nextNumber(s);
    EXPECT_TRUE(applyAnswerFrame(s, second, 3, 3));
    EXPECT_FALSE(applyAnswerFrame(s, first, 3, 3)); // older than the frame shown
    const std::uint32_t third = nextNumber(s);
    EXPECT_FALSE(applyAnswerFrame(s, third, 3, 4)); // a frame event came meanwhile
    EXPECT_TRUE(applyAnswerFrame(s, nextNumber(s), 4, 4));
}

TEST(RdpView, ControlTexts) {
    const ControlTexts own = controlTexts(PanelKind::Own);
    EXPECT_EQ(own.topButton, L"断开并返回");
    EXPECT_EQ(own.title, L"Windows 登录");
    EXPECT_EQ(own.hint, L"输入本机 Windows 账户与密码，通过后即可远程操作这台电脑");
    EXPECT_EQ(own.signInButton, L"登录");
    const ControlTexts dev = controlTexts(PanelKind::Device, L"GPU 节点 1");
    EXPECT_EQ(dev.topButton, L"关闭视图");
    EXPECT_EQ(dev.title, L"Windows 登录 · GPU 节点 1");
    EXPECT_EQ(dev.hint, L"输入这台被控设备的 Windows 账户与密码，通过后即可远程操作");
    EXPECT_EQ(dev.signInButton, L"授权登录");
}

TEST(RdpView, LayoutOfBothViews) {
    const ViewLayout own = viewLayout(PanelKind::Own, Scale{96});
    EXPECT_EQ(own.status.rect, (Rect{14, 11, 200, 24}));
    EXPECT_EQ(own.topButton.rect, (Rect{460, 6, 110, 28}));
    EXPECT_EQ(own.title.rect, (Rect{40, 40, 300, 28}));
    EXPECT_EQ(own.title.font, FontRole::Title);
    EXPECT_EQ(own.hint.rect, (Rect{40, 72, 520, 22}));
    EXPECT_EQ(own.hint.font, FontRole::Small);
    EXPECT_EQ(own.account.rect, (Rect{40, 104, 300, 28}));
    EXPECT_EQ(own.password.rect, (Rect{40, 144, 300, 28}));
    EXPECT_EQ(own.signIn.rect, (Rect{40, 192, 300, 36}));
    EXPECT_EQ(own.message.rect, (Rect{40, 240, 360, 40}));
    EXPECT_EQ(own.band, 44);

    const ViewLayout dev = viewLayout(PanelKind::Device, Scale{144});
    EXPECT_EQ(dev.title.rect, (Rect{60, 60, 540, 42}));
    EXPECT_EQ(dev.hint.rect, (Rect{60, 108, 780, 33}));
    EXPECT_EQ(dev.message.rect, (Rect{60, 360, 570, 60}));
    EXPECT_EQ(dev.band, 66);

    EXPECT_EQ(screenArea(1000, 644, 44), (Rect{0, 44, 1000, 600}));
    EXPECT_EQ(screenArea(1000, 30, 44), (Rect{0, 44, 1000, 0}));
}

} // namespace
