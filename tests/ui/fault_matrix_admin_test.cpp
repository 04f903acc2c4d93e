// The fault matrix over the administrator's commands: every record action of
// the roster and the online list, the model configuration's save, a
// replay's download and delete, an account's password reset and the opening
// of a device's event stream, each answered with every fault in turn
// (fault_matrix_commands_win.h runs the rows).
//
// After a failure: the warning says why; a record dialog comes back with the
// fields as typed; the row of the record shows what the server holds, never
// a change it did not make; no replay file is left in the cache; buttons
// work again.
#include "fault_matrix_commands_win.h"

#include "core/json.h"
#include "ui/admin/admin_rows.h"
#include "ui/admin/model_panel_ids.h"
#include "ui/login/account_rules.h"
#include "ui/rdp/remote_view_win.h"
#include "ui/replays/replay_win.h"
#include "update/update_env_win.h"
#include "update/update_files.h"
#include "update/update_guard.h"

#include <map>

using namespace zeltest;

namespace {

// The administrator's navigation entries.
constexpr int kServersEntry = 0, kOnlineEntry = 1, kRosterEntry = 2, kLiveEntry = 4,
              kModelEntry = 5, kAccountsEntry = 6;
constexpr int kRosterOk = 108, kOtherOk = 105; // the cancel button follows OK

// The fields of a record dialog as typed: control id -> text.
using Fields = std::map<int, std::wstring>;

class AdminCommands : public CommandRows<AdminCommands> {
  protected:
    void TearDown() override {
        CommandRows::TearDown();
        for (const std::wstring& name : updateFiles())
            DeleteFileW((ownFolder() + L"\\" + name).c_str());
    }

    // ---- the server's view ----------------------------------------------------

    // A section's rows as the console makes them of what the server holds now.
    std::vector<zel::ListRow> serverRows(const std::string& section) {
        std::vector<std::string> answers;
        for (const std::string& p : zel::adminSectionPaths(section))
            answers.push_back(zel::adminGet(p));
        return zel::adminSectionResult(section, answers).rows;
    }
    // A row's two lines; "" for no row.
    static std::wstring rowText(const zel::ListRow& r) {
        return r.key.empty() ? L"" : r.line1 + L"\n" + r.line2;
    }
    std::wstring serverRow(const std::string& section, const std::string& kind,
                           const std::string& key) {
        const auto rs = serverRows(section);
        const int i = indexOf(rs, kind, key);
        return i < 0 ? L"" : rowText(rs[static_cast<std::size_t>(i)]);
    }
    std::wstring shownRow() { return rowText(rowOf(kind_, key_)); }

    // The row of the record on show agrees with the server: a change shows
    // exactly when the server made it (an answer cut short may come from a
    // server that did; the list is then loaded again).
    void expectRowAsTheServerHasIt() {
        if (leaving()) {
            // The list on show is another section's, and stays so.
            EXPECT_EQ(rows().size(), leftRows_.size()) << "a late answer changed the list left to";
            EXPECT_EQ(controlText(frame_, zel::kMainTitleLabel), leftTitle_);
            return;
        }
        const std::wstring truth = serverRow(section_, kind_, key_);
        EXPECT_TRUE(waitFor([&] { return shownRow() == truth; }, kWait))
            << "on show: \"" << zel::toUtf8(shownRow()) << "\", the server: \""
            << zel::toUtf8(truth) << "\"";
    }

    // ---- steps shared by the record actions -------------------------------------

    void showRoster() {
        showEntry(kRosterEntry, L"名单管理");
        section_ = "roster";
    }
    void showOnline() {
        showEntry(kOnlineEntry, L"在线账号");
        section_ = "online";
    }
    void record(const char* kind, const char* key) {
        kind_ = kind;
        key_ = key;
        before_ = shownRow();
    }

    // Item n of the roster header button's menu.
    void headerMenu(int n) {
        chooseMenuItem(
            [&] { SendMessageW(list_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 20)); }, n);
    }

    // Types `fields` into the dialog of class `cls` and presses OK.
    void fillAndConfirm(const wchar_t* cls, int ok, const Fields& fields) {
        dialogClass_ = cls;
        dialogOk_ = ok;
        typed_ = fields;
        HWND dialog = waitDialog(cls);
        ASSERT_NE(dialog, nullptr);
        for (const auto& [id, text] : fields) {
            if (id == 107)
                SendMessageW(GetDlgItem(dialog, id), CB_SETCURSEL, text == L"男" ? 1 : 2, 0);
            else
                setControlText(dialog, id, text);
        }
        pressOk(dialog, ok);
        ASSERT_TRUE(dialogGone(dialog));
    }

    // A record action with a confirmation: menu item n, then Yes.
    void confirmedMenu(int n) {
        rowMenu(kind_, key_, n);
        const AnsweredBox box = answerBox(IDYES);
        EXPECT_TRUE(box.yesNo) << zel::toUtf8(box.text);
    }

    // The failure of a record action: the warning, then (for a dialog) the
    // dialog again with the fields as they were typed, and the record's row
    // as the server has it.
    void recordFailed() {
        expectWarning(caption_, operationFailed());
        if (!dialogClass_.empty()) {
            HWND again = waitDialog(dialogClass_.c_str());
            ASSERT_NE(again, nullptr) << "the dialog did not come back";
            for (const auto& [id, text] : typed_) {
                if (id == 107) {
                    EXPECT_EQ(SendMessageW(GetDlgItem(again, id), CB_GETCURSEL, 0, 0),
                              text == L"男" ? 1 : 2);
                } else {
                    EXPECT_EQ(controlText(again, id), text) << "field " << id;
                }
            }
            const int seq = devserverJournalSeq();
            PostMessageW(again, WM_COMMAND, MAKEWPARAM(dialogOk_ + 1, BN_CLICKED), 0);
            ASSERT_TRUE(dialogGone(again));
            settleWatched();
            EXPECT_TRUE(journalFor(command().path, seq).empty()) << "a cancelled dialog sent";
        }
        expectNoBox();
        expectRowAsTheServerHasIt();
    }
    // The late answer, taken: the change shows.
    void recordDone() {
        expectNoBox();
        if (leaving()) {
            expectRowAsTheServerHasIt();
            return;
        }
        const std::wstring truth = serverRow(section_, kind_, key_);
        EXPECT_NE(truth, before_) << "the server did not carry the command out";
        EXPECT_TRUE(waitFor([&] { return shownRow() == truth; }, kWait));
    }
    // The administrator moves on to another section while the answer is slow.
    void leaveToServers() {
        pressEntry(kServersEntry);
        ASSERT_TRUE(settle());
        ASSERT_TRUE(waitRows([](const auto& r) { return !r.empty(); }));
        leftRows_ = rows();
        leftTitle_ = controlText(frame_, zel::kMainTitleLabel);
    }

    // ---- the record actions -----------------------------------------------------

    void prepareRoster() {
        showRoster();
        caption_ = L"名单管理";
    }
    void addStudent() {
        record("stu", "2024101");
        headerMenu(1);
        fillAndConfirm(L"ZelRosterDlg", kRosterOk,
                       {{101, L"2024101"},
                        {102, L"孙悦"},
                        {103, L"信息工程学院"},
                        {104, L"信息安全"},
                        {105, L"安全2401"},
                        {106, L"AQ2401"},
                        {107, L"女"}});
    }
    void addCanteen() {
        record("cant", "66");
        headerMenu(2);
        fillAndConfirm(L"ZelCanteenDlg", kOtherOk,
                       {{101, L"66"}, {102, L"3"}, {103, L"三食堂 煎饼"}, {104, L"pass66"}});
    }
    void editStudent() {
        record("stu", "2024002");
        pressRow(kind_, key_, false);
        fillAndConfirm(L"ZelRosterDlg", kRosterOk, {{102, L"李娜娜"}, {105, L"软工2402"}});
    }
    void editCompute() {
        record("comp", "gpu-01");
        pressRow(kind_, key_, false);
        fillAndConfirm(L"ZelComputeDlg", kOtherOk, {{102, L"图书馆 5090 主机"}, {104, L"4321"}});
    }
    void deleteStudent() {
        record("stu", "2024003");
        confirmedMenu(2);
    }
    void banStudent() {
        record("stu", "2024002");
        confirmedMenu(3);
    }
    void unbanStudent() {
        record("stu", "2024006");
        rowMenu(kind_, key_, 3);
    }
    void promoteStudent() {
        record("comp", "2024003"); // the machine that appears
        pressRow("stu", "2024003", true);
        ASSERT_TRUE(settle());
        HWND menu = findTopWindow(L"#32768", GetCurrentProcessId());
        ASSERT_NE(menu, nullptr);
        pickMenuItem(menu, 4);
        const AnsweredBox box = answerBox(IDYES);
        EXPECT_EQ(box.caption, L"转算力机");
    }
    void disableNode() {
        record("comp", "hb-lab7");
        rowMenu(kind_, key_, 1);
    }
    void enableNode() {
        record("comp", "hb-old");
        rowMenu(kind_, key_, 1);
    }
    void kickDevice() {
        record("dev", "dev-lib-01");
        rowMenu(kind_, key_, 2);
    }
    void banDevice() {
        record("dev", "dev-lib-01");
        confirmedMenu(3);
    }
    void prepareOnline() {
        showOnline();
        caption_ = L"在线账号";
    }
    void banOnline() {
        record("", "2024002");
        confirmedMenu(1);
    }

    // ---- the model configuration ------------------------------------------------

    HWND modelPanel() { return FindWindowExW(frame_, nullptr, L"ZelModelPanel", nullptr); }
    HWND primaryBox() { return GetDlgItem(modelPanel(), zel::modelPrimaryBoxId(0)); }
    std::wstring modelStatus() { return controlText(modelPanel(), zel::kModelStatusLine); }

    void prepareModel() {
        pressEntry(kModelEntry);
        ASSERT_TRUE(waitFor([&] { return modelPanel() && modelStatus() == L"已加载"; }, kWait));
        // An edit the save carries.
        SetWindowTextW(primaryBox(), L"qwen3-8b-edited");
    }
    void saveModel() {
        PostMessageW(modelPanel(), WM_COMMAND, MAKEWPARAM(zel::kModelSaveButton, BN_CLICKED), 0);
    }
    void modelFailed() {
        expectNoBox();
        EXPECT_EQ(modelStatus(), L"保存失败：" + reason());
        EXPECT_EQ(textOf(primaryBox()), L"qwen3-8b-edited") << "the edit was lost";
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(modelPanel(), zel::kModelSaveButton)));
    }
    void modelDone() {
        expectNoBox();
        EXPECT_EQ(modelStatus(), L"已保存");
        EXPECT_EQ(textOf(primaryBox()), L"qwen3-8b-edited");
    }

    // ---- replays ----------------------------------------------------------------

    void prepareLive() {
        recordReplayOpens();
        showEntry(kLiveEntry, L"直播回放");
        section_ = "live";
        caption_ = L"直播回放";
        record("", "lv1");
        useReplay(rowOf("", "lv1"));
    }
    void deleteReplay() { confirmedMenu(1); }

    // ---- the password reset -----------------------------------------------------

    HWND accounts() { return FindWindowExW(nullptr, nullptr, L"ZelAccDlg", nullptr); }

    void prepareReset() {
        pressEntry(kAccountsEntry);
        dialog_ = waitDialog(L"ZelAccDlg");
        ASSERT_NE(dialog_, nullptr);
        ASSERT_TRUE(waitFor([&] { return taken(zel::MsgAccListLoaded::id) > 0; }, kWait));
        ASSERT_TRUE(waitFor(
            [&] { return !listBoxItems(GetDlgItem(dialog_, zel::kAccList)).empty(); }, kWait));
        setControlText(dialog_, zel::kAccResetBox, L"newpass1");
    }
    void resetPassword() {
        PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(zel::kAccResetButton, BN_CLICKED), 0);
    }
    void resetFailed() {
        expectNoBox();
        EXPECT_EQ(controlText(dialog_, zel::kAccMessageLine), L"操作失败");
        EXPECT_EQ(controlText(dialog_, zel::kAccResetBox), L"newpass1")
            << "the typed password was lost";
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog_, zel::kAccResetButton)));
    }
    void resetDone() {
        // "操作成功", then the list loaded again (whose arrival empties the line).
        expectNoBox();
        EXPECT_EQ(controlText(dialog_, zel::kAccResetBox), L"");
        EXPECT_TRUE(waitFor([&] { return taken(zel::MsgAccListLoaded::id) > 0; }, kWait));
    }

    // ---- a device's event stream ------------------------------------------------

    HWND devicePanel() { return FindWindowExW(frame_, nullptr, L"ZelDevRdpPanel", nullptr); }

    void prepareServers() {
        ASSERT_NE(listPanel(), nullptr);
        ASSERT_TRUE(waitRows([](const auto& r) { return !r.empty(); }));
    }
    void openDevice() { pressRow("dev", "dev-lib-01", false); }
    // The stream comes back after its failure (or the late one is taken).
    bool streamBack() {
        return devicePanel() && devserverOpenStreams("dev:dev-lib-01") > 0 &&
               (fault().late || journalFor("/admin/dev-events", seq_).size() >= 2);
    }
    void streamFailed() {
        expectNoBox();
        HWND panel = devicePanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(IsWindowVisible(panel));
        // The view still closes, back to the servers list.
        pressButton(panel, zel::rdp::kRdpTopButton); // "关闭视图"
        ASSERT_TRUE(waitFor([&] { return !devicePanel(); }, kWait));
        EXPECT_EQ(controlText(frame_, zel::kMainTitleLabel), L"服务器管理");
    }

    // ---- the update -------------------------------------------------------------

    static std::wstring ownFolder() {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        const std::wstring exe = path;
        return exe.substr(0, exe.rfind(L'\\'));
    }
    // What an update may leave beside the executable.
    static std::vector<std::wstring> updateFiles() {
        std::vector<std::wstring> found;
        for (const std::wstring& name : listFolder(ownFolder()))
            if (name == L"update-old.exe" || name == L"update.bat" ||
                zel::isUpdateLeftoverName(zel::toUtf8(name)))
                found.push_back(name);
        return found;
    }
    // "检查更新" of the first row of the servers list.
    void checkUpdate() { rowMenu("", rows()[0].key, 1); }
    void checkFailed() { expectWarning(L"检查更新", L"检查更新失败：" + reason()); }
    void checkDone() {
        const AnsweredBox box = answerBox(IDOK);
        EXPECT_EQ(box.caption, L"检查更新");
        EXPECT_EQ(box.text, L"当前已是最新版本 v1.8.8");
    }
    // The check announces a build whose file comes changed from its
    // signature: a download that arrives whole is still refused, so nothing
    // ever takes the place of this test program.
    void prepareDownload() {
        prepareServers();
        const UpdateKeys keys = UpdateKeys::load();
        ASSERT_TRUE(keys.complete()) << "update-keys of the build are missing";
        ASSERT_TRUE(updateFiles().empty()) << "update files left by an earlier run";
        const std::string feed = R"({"hasUpdate":true,"latest":"1.9.0","notes":"修复若干问题",)"
                                 R"("mode":"tampered","slow_ms":0,"signature":")" +
                                 keys.releaseSig + R"(","file":")" +
                                 zel::jsonEscape(ZEL_BINARY_DIR "/update_standin.exe") + "\"}";
        ASSERT_EQ(devserverControl("POST", "/update", feed).status, 200);
        checkUpdate();
        // The question waits for its answer.
        question_ = waitThreadWindow(L"#32770", ui_->threadId(), kWait);
        ASSERT_NE(question_, nullptr);
        ASSERT_EQ(textOf(question_), L"更新主控");
    }
    void downloadUpdate() {
        PostMessageW(question_, WM_COMMAND, IDYES, 0);
        ASSERT_TRUE(waitFor([&] { return !IsWindow(question_); }, kWait));
    }
    // A download that is not the announced build's is refused by its signature.
    void downloadEnded(const wchar_t* text) {
        expectWarning(L"检查更新", text);
        EXPECT_TRUE(updateFiles().empty()) << "an update file was left";
        EXPECT_FALSE(zel::updateDownloadRunning()) << "the download stays claimed";
        EXPECT_EQ(controlText(frame_, zel::kMainSubtitleLabel), L"算力节点与直属设备");
    }
    void downloadFailed() {
        const std::string f = fault().name;
        downloadEnded(f == "NotJson" || f == "TenMegabytes" ? L"更新包签名校验失败，已取消更新"
                                                            : L"更新包下载失败：网络错误");
    }
    void downloadDone() { downloadEnded(L"更新包签名校验失败，已取消更新"); }

    // ---- the rows -----------------------------------------------------------------

    std::string section_, kind_, key_;
    std::wstring caption_, before_;
    std::wstring dialogClass_;
    int dialogOk_ = 0;
    Fields typed_;
    std::vector<zel::ListRow> leftRows_;
    std::wstring leftTitle_;
    HWND question_ = nullptr;

  public:
    static const std::vector<Command<AdminCommands>>& table();
};

using A = AdminCommands;
constexpr auto S = Surface::Admin;

const std::vector<Command<AdminCommands>>& AdminCommands::table() {
    static const std::vector<Command<AdminCommands>> t = {
        {"roster_add", "/admin/roster/add", S, zel::MsgRosterDone::id, &A::prepareRoster,
         &A::addStudent, &A::recordFailed, &A::recordDone, nullptr, &A::leaveToServers},
        {"canteen_add", "/admin/canteen/add", S, zel::MsgRosterDone::id, &A::prepareRoster,
         &A::addCanteen, &A::recordFailed, &A::recordDone},
        {"roster_edit", "/admin/roster/update", S, zel::MsgRosterDone::id, &A::prepareRoster,
         &A::editStudent, &A::recordFailed, &A::recordDone},
        {"compute_edit", "/admin/compute/update", S, zel::MsgRosterDone::id, &A::prepareRoster,
         &A::editCompute, &A::recordFailed, &A::recordDone},
        {"roster_delete", "/admin/roster/delete", S, zel::MsgRosterDone::id, &A::prepareRoster,
         &A::deleteStudent, &A::recordFailed, &A::recordDone},
        {"roster_ban", "/admin/ban", S, zel::MsgRosterDone::id, &A::prepareRoster, &A::banStudent,
         &A::recordFailed, &A::recordDone},
        {"roster_unban", "/admin/unban", S, zel::MsgRosterDone::id, &A::prepareRoster,
         &A::unbanStudent, &A::recordFailed, &A::recordDone},
        {"roster_promote", "/admin/compute/promote", S, zel::MsgRosterDone::id, &A::prepareRoster,
         &A::promoteStudent, &A::recordFailed, &A::recordDone},
        {"node_disable", "/admin/compute/node", S, zel::MsgRosterDone::id, &A::prepareRoster,
         &A::disableNode, &A::recordFailed, &A::recordDone},
        {"node_enable", "/admin/compute/node", S, zel::MsgRosterDone::id, &A::prepareRoster,
         &A::enableNode, &A::recordFailed, &A::recordDone},
        {"device_kick", "/admin/device/kick", S, zel::MsgRosterDone::id, &A::prepareRoster,
         &A::kickDevice, &A::recordFailed, &A::recordDone},
        {"device_ban", "/admin/ban", S, zel::MsgRosterDone::id, &A::prepareRoster, &A::banDevice,
         &A::recordFailed, &A::recordDone},
        {"online_ban", "/admin/ban", S, zel::MsgOnlineDone::id, &A::prepareOnline, &A::banOnline,
         &A::recordFailed, &A::recordDone},
        {"model_save", "/admin/model-config", S, zel::MsgModelConfigSaved::id, &A::prepareModel,
         &A::saveModel, &A::modelFailed, &A::modelDone},
        {"admin_replay_play", "/live/file", S, 0, &A::prepareLive, &A::playReplay, &A::playFailed,
         &A::playDone, &A::replayAnswered},
        {"admin_replay_delete", "/live/delete", S, zel::MsgLiveDone::id, &A::prepareLive,
         &A::deleteReplay, &A::recordFailed, &A::recordDone},
        {"password_reset", "/admin/account/reset", S, zel::MsgAccOperationDone::id,
         &A::prepareReset, &A::resetPassword, &A::resetFailed, &A::resetDone},
        {"update_check", "/admin/version", S, zel::MsgUpdateResult::id, &A::prepareServers,
         &A::checkUpdate, &A::checkFailed, &A::checkDone},
        {"update_download", "/admin/download/master", S, zel::MsgUpdateResult::id,
         &A::prepareDownload, &A::downloadUpdate, &A::downloadFailed, &A::downloadDone},
        {"device_stream", "/admin/dev-events", S, 0, &A::prepareServers, &A::openDevice,
         &A::streamFailed, &A::streamFailed, &A::streamBack, nullptr,
         /* its own refusal ends no login: the stream comes back */ false},
    };
    return t;
}

TEST_P(AdminCommands, Row) {
    runRow();
}

INSTANTIATE_TEST_SUITE_P(Matrix, AdminCommands,
                         ::testing::ValuesIn(commandRows(AdminCommands::table(),
                                                         {{"roster_add", "*"},
                                                          {"canteen_add", "NotJson"},
                                                          {"roster_edit", "ConnectionClosed"},
                                                          {"compute_edit", "EmptyBody"},
                                                          {"roster_delete", "Status500"},
                                                          {"roster_ban", "CutShort"},
                                                          {"roster_unban", "NotJson"},
                                                          {"roster_promote", "ConnectionClosed"},
                                                          {"node_disable", "EmptyBody"},
                                                          {"node_enable", "CutShort"},
                                                          {"device_kick", "Status500"},
                                                          {"device_ban", "NotJson"},
                                                          {"online_ban", "Status401"},
                                                          {"admin_replay_delete", "EmptyBody"},
                                                          {"model_save", "Status500"},
                                                          {"admin_replay_play", "NotJson"},
                                                          {"password_reset", "ConnectionClosed"},
                                                          {"device_stream", "Status403"},
                                                          {"update_check", "Status500"},
                                                          {"update_download", "CutShort"}})),
                         [](const auto& info) { return commandRowName(info.param); });

} // namespace
