// The fault matrix: every request the console makes by itself when a window
// opens or a section is chosen, answered by the substitute server with each
// kind of fault in turn, through the real windows. For every row the
// process lives on, the window's thread answers a message sent with a one
// second time-out (also while a late answer is still pending), a 401 or 403
// ends the login with its notice, and every other fault leaves the window
// showing what a failed request shows there.
//
// The requests the user makes by a command are the rows of
// fault_matrix_commands_test.cpp.
#include "fault_matrix_win.h"

#include "ui/admin/admin_rows.h"
#include "ui/admin/model_panel_ids.h"
#include "ui/chat/chat_panel_win.h"
#include "ui/list_row.h"
#include "ui/lists/list_panel_win.h"
#include "ui/lists/section_rows.h"
#include "ui/login/account_rules.h"
#include "ui/login/login_window_win.h"
#include "ui/main/shell_win.h"
#include "ui/messages.h"

#include <memory>
#include <ostream>
#include <vector>

using namespace zeltest;
using zel::SavedAccount;

namespace {

// ---- the requests -----------------------------------------------------------

enum class Surface { StudentFrame, AdminFrame, StudentLogin, AdminLogin };

// What the window shows once the failed answer is in.
enum class Shows {
    EmptyList,         // the list panel holds no rows, no message
    EmptyConversation, // the chat panel's history request gave nothing, no message
    Match,             // a whole 200 answer means waiting ("取消匹配"), none a warning
    NoDevices,         // the account dialog says "暂无在线设备"
    NoAccounts,        // the account dialog's list is empty, its message line too
    ModelStatus,       // "加载失败：网络错误" for no answer, "…应答无效" for text
    StreamAgain,       // the event stream is open again, the login untouched
    LoginFailed,       // the login window's status line shows the failure text
};

struct Request {
    const char* name;
    const char* path; // endpoint below the base path
    Surface surface;
    int entry;         // navigation entry that makes it; -1: made on opening; -2: match button
    unsigned answerId; // message the window's thread takes with the answer; 0: none
    Shows shows;
    const char* section = ""; // the list's section, for the rows of a real answer
};

const Request kRequests[] = {
    {"login", "/login", Surface::StudentLogin, -1, 0, Shows::LoginFailed},
    {"admin_login", "/admin-login", Surface::AdminLogin, -1, 0, Shows::LoginFailed},
    {"events", "/events", Surface::StudentFrame, -1, 0, Shows::StreamAgain},
    {"history", "/history", Surface::StudentFrame, -1, zel::MsgChatHistory::id,
     Shows::EmptyConversation},
    {"online", "/online", Surface::StudentFrame, 1, zel::MsgListLoaded::id, Shows::EmptyList,
     "contacts"},
    {"room_list", "/room/list", Surface::StudentFrame, 2, zel::MsgListLoaded::id, Shows::EmptyList,
     "rooms"},
    {"tt_mine", "/tt/mine", Surface::StudentFrame, 3, zel::MsgListLoaded::id, Shows::EmptyList,
     "tt"},
    {"ext_list", "/ext/list", Surface::StudentFrame, 4, zel::MsgListLoaded::id, Shows::EmptyList,
     "ext"},
    {"live_list", "/live/list", Surface::StudentFrame, 6, zel::MsgListLoaded::id, Shows::EmptyList,
     "live"},
    {"match", "/match", Surface::StudentFrame, -2, zel::MsgMatchState::id, Shows::Match},
    {"account_devices", "/account/devices", Surface::StudentFrame, 7, zel::MsgAccListLoaded::id,
     Shows::NoDevices},
    {"admin_devices", "/admin/devices", Surface::AdminFrame, -1, zel::MsgListLoaded::id,
     Shows::EmptyList, "servers"},
    {"lm_providers", "/lm/providers", Surface::AdminFrame, -1, zel::MsgListLoaded::id,
     Shows::EmptyList, "servers"},
    {"admin_online", "/admin/online", Surface::AdminFrame, 1, zel::MsgListLoaded::id,
     Shows::EmptyList, "online"},
    {"admin_accounts_all", "/admin/accounts-all", Surface::AdminFrame, 2, zel::MsgListLoaded::id,
     Shows::EmptyList, "roster"},
    {"admin_live_list", "/live/list", Surface::AdminFrame, 4, zel::MsgListLoaded::id,
     Shows::EmptyList, "live"},
    {"model_config", "/admin/model-config", Surface::AdminFrame, 5, zel::MsgModelConfigLoaded::id,
     Shows::ModelStatus},
    {"admin_accounts", "/admin/accounts", Surface::AdminFrame, 6, zel::MsgAccListLoaded::id,
     Shows::NoAccounts},
};

struct Row {
    const Request* request;
    const Fault* fault;
};

std::string rowName(const Row& r) {
    return std::string(r.request->name) + "_" + r.fault->name;
}

// A representative row per fault kind, on the requests made most often.
std::vector<Row> quickRows() {
    std::vector<Row> rows;
    auto add = [&](const char* request, const char* fault) {
        for (const Request& r : kRequests)
            if (std::string(r.name) == request) rows.push_back({&r, &faultNamed(fault)});
    };
    for (const Fault& f : kFaults)
        add("online", f.name);
    add("login", "TwentySecondsLate");
    add("login", "CutShort");
    add("login", "Status401");
    add("events", "Status401");
    add("events", "ConnectionClosed");
    add("history", "CutShort");
    add("admin_devices", "Status403");
    add("admin_devices", "TenMegabytes");
    add("account_devices", "Status500");
    add("model_config", "NotJson");
    add("match", "ConnectionClosed");
    return rows;
}

std::vector<Row> matrixRows() {
    if (!wholeMatrix()) return quickRows();
    std::vector<Row> rows;
    for (const Request& r : kRequests)
        for (const Fault& f : kFaults)
            rows.push_back({&r, &f});
    return rows;
}

class FaultMatrix : public MatrixFixture, public ::testing::WithParamInterface<Row> {
  protected:
    const Request& request() const { return *GetParam().request; }
    const Fault& fault() const { return *GetParam().fault; }

    void force() { forceOn(request().path, fault()); }

    bool requestSeen(int since) { return !journalFor(request().path, since).empty(); }

    template <typename F> bool answeredWhileResponsive(F&& answered) {
        return MatrixFixture::answeredWhileResponsive(fault(), std::forward<F>(answered));
    }

    void runLogin();
    void runFrame();
    void expectShown(const SavedAccount& me);
    void expectListRows(const SavedAccount& me);
};

void FaultMatrix::runLogin() {
    const bool admin = request().surface == Surface::AdminLogin;
    useOwnSettings("");
    bool signedIn = false;
    ui_ = std::make_unique<UiThread>([&signedIn] { signedIn = zel::runLoginWindow(); });
    window_ = waitThreadWindow(L"ZelWallLogin", ui_->threadId(), kWait);
    ASSERT_NE(window_, nullptr);
    setControlText(window_, zel::kLoginAccountEdit, admin ? L"admin" : L"2024001");
    setControlText(window_, zel::kLoginSecretEdit, admin ? L"admin123" : L"张伟");
    if (admin) pressButton(window_, zel::kLoginAdminCheck);
    force();
    const int seq = devserverJournalSeq();
    PostMessageW(window_, WM_COMMAND, MAKEWPARAM(zel::kLoginSubmitButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window_, zel::kLoginSubmitButton)));
    ASSERT_TRUE(waitFor([&] { return requestSeen(seq); }, kWait));
    const std::wstring failed = admin ? L"管理员登录失败" : L"登录失败";
    ASSERT_TRUE(answeredWhileResponsive([&] {
        return ui_->finished() || controlText(window_, zel::kLoginStatus) == failed;
    })) << "status line: "
        << zel::toUtf8(controlText(window_, zel::kLoginStatus));
    EXPECT_FALSE(zel::authExpired.load());
    EXPECT_FALSE(zel::authBanned.load());
    if (realAnswer_) {
        // The real answer, only late: the login goes ahead.
        ASSERT_TRUE(ui_->finished());
        EXPECT_TRUE(signedIn);
        EXPECT_EQ(zel::settings().accounts.size(), 1u);
        return;
    }
    // No login starts from a failed answer, and a refused one ends none.
    ASSERT_FALSE(ui_->finished()) << "signed in from a faulty answer";
    EXPECT_FALSE(signedIn);
    EXPECT_TRUE(zel::settings().accounts.empty());
    EXPECT_TRUE(answersWithinASecond(window_));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window_, zel::kLoginSubmitButton)));
}

void FaultMatrix::runFrame() {
    const bool admin = request().surface == Surface::AdminFrame;
    const SavedAccount me = admin ? adminLogin() : studentLogin("2024001");
    int seq = devserverJournalSeq();
    if (request().entry == -1) force();
    openMainWindowAs(me);
    if (request().entry != -1) {
        // What opening loads comes first, answered normally.
        const unsigned opening = admin ? zel::MsgListLoaded::id : zel::MsgChatHistory::id;
        ASSERT_TRUE(waitFor([&] { return taken(opening) > 0; }, kWait));
        settleWatched();
        forgetTaken();
        seq = devserverJournalSeq();
        force();
        if (request().entry == -2) {
            pressButton(window_, zel::kMainMatchButton);
        } else {
            HWND nav = FindWindowExW(window_, nullptr, L"ZelWallNav", nullptr);
            ASSERT_NE(nav, nullptr);
            const int y = 80 + 54 * request().entry + 27;
            PostMessageW(nav, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, y));
            PostMessageW(nav, WM_LBUTTONUP, 0, MAKELPARAM(20, y));
        }
    }
    ASSERT_TRUE(waitFor([&] { return requestSeen(seq); }, kWait)) << "the request was not made";

    const Reply reply = fault().reply;
    if (request().shows == Shows::StreamAgain) {
        // The stream's own answers never end the login; it simply comes back.
        ASSERT_TRUE(answeredWhileResponsive([&] {
            return devserverOpenStreams(me.sid) > 0 &&
                   (fault().late || journalFor("/events", seq).size() >= 2);
        })) << "the event stream did not come back";
        settleWatched();
        EXPECT_FALSE(zel::authExpired.load());
        EXPECT_FALSE(zel::authBanned.load());
        expectNoMessageBox();
        EXPECT_FALSE(ui_->finished());
        EXPECT_TRUE(answersWithinASecond(window_));
        return;
    }
    if (reply == Reply::Expired || reply == Reply::Banned) {
        expectLoginEnded(fault());
        return;
    }
    if (request().shows == Shows::NoDevices || request().shows == Shows::NoAccounts) {
        dialog_ = waitThreadWindow(L"ZelAccDlg", ui_->threadId(), kWait);
        ASSERT_NE(dialog_, nullptr);
    }
    const unsigned answer = request().answerId;
    ASSERT_TRUE(answeredWhileResponsive([&] { return taken(answer) > 0; }))
        << "no answer reached the window";
    settleWatched();
    expectShown(me);
    EXPECT_TRUE(answersWithinASecond(window_)) << "window thread stuck; " << windowsOnShow();
    EXPECT_FALSE(ui_->finished());
}

// The rows on show: none after a failed answer; after a late real answer,
// those the section's own rules make of the server's answer.
void FaultMatrix::expectListRows(const SavedAccount& me) {
    HWND panel = FindWindowExW(window_, nullptr, L"ZelListPanel", nullptr);
    ASSERT_NE(panel, nullptr);
    const auto* rows = zel::listPanelRows(panel);
    ASSERT_NE(rows, nullptr);
    const std::string path = request().path;
    const std::string section = request().section;
    zel::setThreadIdentity(zel::sessionSnapshot());
    std::size_t expected = 0;
    if (request().surface == Surface::AdminFrame) {
        std::vector<std::string> answers;
        for (const std::string& p : zel::adminSectionPaths(section))
            answers.push_back(p == path && !realAnswer_ ? std::string() : zel::adminGet(p));
        expected = zel::adminSectionResult(section, answers).rows.size();
    } else if (realAnswer_) {
        expected = zel::userSectionResult(section, zel::apiGet(path), me.name).rows.size();
    }
    EXPECT_EQ(rows->size(), expected) << (realAnswer_ ? "late answer" : "failed answer");
    if (realAnswer_ && section != "ext" && section != "live") {
        EXPECT_GT(expected, 0u);
    }
}

void FaultMatrix::expectShown(const SavedAccount& me) {
    const bool answered = realAnswer_;
    switch (request().shows) {
    case Shows::EmptyList:
        expectNoMessageBox();
        expectListRows(me);
        return;
    case Shows::EmptyConversation: {
        expectNoMessageBox();
        HWND panel = FindWindowExW(window_, nullptr, L"ZelChatPanel", nullptr);
        ASSERT_NE(panel, nullptr);
        const auto* messages = zel::chatPanelMessages(panel);
        ASSERT_NE(messages, nullptr);
        if (!answered) {
            EXPECT_TRUE(messages->empty()) << messages->size() << " messages from a faulty answer";
        }
        return;
    }
    case Shows::Match:
        if (answered || fault().whole) {
            expectNoMessageBox();
            EXPECT_EQ(controlText(window_, zel::kMainMatchButton), L"取消匹配");
        } else {
            SeenMessageBox box;
            ASSERT_TRUE(takeMessageBox(box, kWait)) << "no warning";
            EXPECT_EQ(box.caption, L"随机匹配");
            EXPECT_EQ(box.text, L"随机匹配失败，请稍后再试");
            // An answer cut short was still a request the server carried out:
            // its "waiting" event may turn the button round again.
            if (std::string(fault().name) != "CutShort") {
                EXPECT_EQ(controlText(window_, zel::kMainMatchButton), L"随机匹配");
            }
        }
        return;
    case Shows::NoDevices:
        expectNoMessageBox();
        if (answered) {
            EXPECT_FALSE(listBoxItems(GetDlgItem(dialog_, zel::kAccList)).empty());
        } else {
            EXPECT_EQ(controlText(dialog_, zel::kAccMessageLine), L"暂无在线设备");
            EXPECT_TRUE(listBoxItems(GetDlgItem(dialog_, zel::kAccList)).empty());
        }
        return;
    case Shows::NoAccounts:
        expectNoMessageBox();
        EXPECT_EQ(controlText(dialog_, zel::kAccMessageLine), L"");
        EXPECT_EQ(listBoxItems(GetDlgItem(dialog_, zel::kAccList)).empty(), !answered);
        return;
    case Shows::ModelStatus: {
        expectNoMessageBox();
        HWND panel = FindWindowExW(window_, nullptr, L"ZelModelPanel", nullptr);
        ASSERT_NE(panel, nullptr);
        // Only the configuration is loaded; a whole answer that is not one is refused.
        const bool other = !answered && fault().whole && fault().reply == Reply::Text;
        EXPECT_EQ(controlText(panel, zel::kModelStatusLine), answered ? L"已加载"
                                                             : other ? L"加载失败：应答无效"
                                                                     : L"加载失败：网络错误");
        return;
    }
    default:
        FAIL() << "no check for this request";
    }
}

TEST_P(FaultMatrix, Row) {
    const Surface surface = request().surface;
    if (surface == Surface::StudentLogin || surface == Surface::AdminLogin)
        runLogin();
    else
        runFrame();
    // Whatever the fault, the server is still there for the next request.
    EXPECT_EQ(devserverControl("GET", "/journal?since=999999").status, 200);
}

INSTANTIATE_TEST_SUITE_P(Matrix, FaultMatrix, ::testing::ValuesIn(matrixRows()),
                         [](const auto& info) { return rowName(info.param); });

} // namespace
