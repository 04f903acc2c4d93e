// The fault matrix over the student's commands: sending text into the
// group, a private chat and a room; a picture, a file and a voice clip (a
// fault on the upload, or on the send or submission that refers to it);
// block, unblock and the block status; leaving the random match; a room
// created and members invited; the timetable's add, edit, delete, mute and
// its recognition of a picture and of a screen capture; a replay's download
// and delete; the password change and a device's sign-out; the remote
// desktop's Windows sign-in and an input. Each is answered with every fault
// in turn (fault_matrix_commands_win.h runs the rows).
//
// After a failure: the notice says why; what was typed is still there (in
// the input box, the dialog that comes back, the password boxes); no replay
// file is left in the cache; no row shows what the server did not do; the
// button pressed works again.
#include "fault_matrix_commands_win.h"

#include "core/json.h"
#include "core/json_writer.h"
#include "ui/chat/attachments_win.h"
#include "ui/chat/chat_panel_win.h"
#include "ui/lists/section_rows.h"
#include "ui/login/account_rules.h"
#include "ui/rdp/remote_view_win.h"
#include "ui/replays/replay_win.h"
#include "ui/rooms/room_dialog_win.h"
#include "ui/rooms/room_rules.h"
#include "ui/schedule/course_dialog_win.h"
#include "ui/schedule/timetable_commands_win.h"

#include <map>

using namespace zeltest;

namespace {

// The student's navigation entries.
constexpr int kGroupEntry = 0, kContactsEntry = 1, kRoomsEntry = 2, kTimetableEntry = 3,
              kRdpEntry = 5, kLiveEntry = 6, kAccountEntry = 7;

// A small picture file for the choosers (any bytes do for the server).
std::wstring g_chosen;
// Stands in for the file dialog: it shows nothing, ignores the kind asked for and answers true
// with g_chosen. A row therefore has to set g_chosen before it presses the button.
bool chooseFile(HWND, zel::AttachmentKind, std::wstring& path) {
    path = g_chosen;
    return true;
}
// The timetable's chooser can hand back several pictures; this one replaces whatever is in the
// list with exactly one path, so a row leads to one recognition.
bool choosePictures(HWND, std::vector<std::wstring>& paths) {
    paths = {g_chosen};
    return true;
}

// The name is joined to the folder with no separator added, and the path that comes back is what
// the choosers hand out through g_chosen.
std::wstring tempFile(const wchar_t* name, const std::string& bytes) {
    return writeWholeFile(tempFolder() + name, bytes);
}

// Each row of table() names a request path and the steps around it: prepare brings the window to
// the point before the command, act gives the command, and a failed or done method checks what is
// on show afterwards. Some rows add a predicate that tells when the answer is in, and some add a
// step that moves to another page while the answer is slow. The steps share the fields at the end
// of the class, so prepare and act must have filled them before a check reads them.
class StudentCommands : public CommandRows<StudentCommands> {
  protected:
    // The choosers are set through free functions and would outlive this fixture. Both are cleared
    // whether or not the row set them, so that the next test does not get this one's file.
    void TearDown() override {
        zel::setAttachmentFileChooser(nullptr);
        zel::setTimetablePictureChooser(nullptr);
        CommandRows::TearDown();
    }

    // ---- the chat -----------------------------------------------------------------

    HWND chat() { return FindWindowExW(frame_, nullptr, L"ZelChatPanel", nullptr); }
    std::wstring input() { return controlText(chat(), zel::kChatInputEdit); }
    std::wstring blockLabel() { return controlText(chat(), zel::kChatBlockButton); }
    // True if a message in the conversation on show has exactly this display text; part of a text
    // does not count. After the user has moved to another conversation it looks at that one's
    // messages, which is why the send checks treat that case apart.
    bool said(const std::wstring& text) {
        // The message does nothing in itself, but SendMessage returns only after the panel's
        // thread has handled it, so the list is not read in the middle of that thread's work.
        SendMessageW(chat(), WM_NULL, 0, 0);
        const auto* list = zel::chatPanelMessages(chat());
        if (!list) return false;
        for (const zel::ChatMessage& m : *list)
            if (m.displayText == text) return true;
        return false;
    }

    // Opens the private chat with `name` from the contacts, its block status read.
    void openPrivate(const std::string& name) {
        // An ASSERT that fails in a helper leaves that helper alone; the method that called it
        // runs on. The waits here follow the order of the steps, so the first failure reported is
        // the one to look at.
        pressEntry(kContactsEntry);
        ASSERT_NE(listPanel(), nullptr);
        ASSERT_TRUE(waitRows([&](const auto& r) { return indexOf(r, "", name) >= 0; }));
        // Counted before the row is pressed: with one status already taken, the wait below wants a
        // second. Without this an earlier chat's status would end the wait, and the block button
        // could still show that chat's state.
        const int statuses = taken(zel::MsgChatBlockStatus::id);
        pressRow("", name, false);
        // The panel may already be visible with another conversation, so visibility alone proves
        // nothing; the title has to be the new peer's name as well.
        ASSERT_TRUE(waitFor(
            [&] {
                return IsWindowVisible(chat()) &&
                       controlText(frame_, zel::kMainTitleLabel) == zel::toWide(name);
            },
            kWait));
        ASSERT_TRUE(waitFor([&] { return taken(zel::MsgChatBlockStatus::id) > statuses; }, kWait));
        settleWatched();
    }
    // Opens the first room in the list, whatever its name, and recognises it by the title. No
    // block status is awaited here, unlike in a private chat.
    void openRoom() {
        pressEntry(kRoomsEntry);
        ASSERT_NE(listPanel(), nullptr);
        ASSERT_TRUE(waitRows([](const auto& r) { return !r.empty(); }));
        // A copy of the row, because the title is compared with it after the press, when the list
        // may no longer be the same.
        const zel::ListRow room = rows()[0];
        pressRow(0, false);
        ASSERT_TRUE(waitFor(
            [&] {
                return IsWindowVisible(chat()) &&
                       controlText(frame_, zel::kMainTitleLabel) == room.line1;
            },
            kWait));
    }

    // ---- sending text -----------------------------------------------------------

    void typeText() {
        // The fault's name makes the text differ from fault to fault, for example "这句话不能丢
        // CutShort", so a search for it is not met by a text sent under another fault.
        text_ = L"这句话不能丢 " + zel::toWide(fault().name);
        setControlText(chat(), zel::kChatInputEdit, text_);
        // Kept while the conversation is still on show. Once the user has moved on, the panel's
        // own target is the other conversation, and serverHas() would ask for the wrong history.
        target_ = zel::chatPanelTarget(chat());
    }
    // Opens nothing first: the text goes into the chat that is on show, so this counts on the
    // window standing in the group at that moment.
    void prepareGroup() {
        typeText();
        conversation_ = L"全局群聊";
        // Stored as a function so that comeBack() need not know which kind of conversation it
        // returns to. It runs after leaveConversation() has renewed histories_, and so waits for a
        // history newer than that of the conversation left to.
        back_ = [this] {
            pressEntry(kGroupEntry);
            ASSERT_TRUE(
                waitFor([&] { return taken(zel::MsgChatHistory::id) > histories_; }, kWait));
        };
    }
    void preparePrivate() {
        openPrivate("李娜");
        typeText();
        conversation_ = L"李娜";
        back_ = [this] { openPrivate("李娜"); };
    }
    void prepareRoom() {
        openRoom();
        typeText();
        // The room was picked by its place in the list, so its name is read from the title;
        // sendFailed() needs it for the notice about the draft.
        conversation_ = controlText(frame_, zel::kMainTitleLabel);
        back_ = [this] { openRoom(); };
    }
    void send() { pressButton(chat(), zel::kChatSendButton); }
    // The server holds the text in the conversation it was sent in.
    bool serverHas(const std::wstring& text) {
        // A plain search in the reply's bytes: it relies on the server writing Chinese as UTF-8
        // and not as escaped code points.
        return zel::apiGet(zel::chatHistoryPath(target_)).find(zel::toUtf8(text)) !=
               std::string::npos;
    }
    // Ends the wait on either outcome. A failure shows as a send-failed message. Success shows in
    // the list on screen, but after the user has left that list belongs to another conversation,
    // so the server's history is asked instead.
    bool sendAnswered() {
        return taken(zel::MsgChatSendFailed::id) > 0 || (left_ ? serverHas(text_) : said(text_));
    }
    // The user goes to another conversation while the answer is slow.
    void leaveConversation() {
        // The count is taken before the other conversation opens, so the wait further down is for
        // that conversation's history and not for one already in.
        histories_ = taken(zel::MsgChatHistory::id);
        // The destination must differ from the origin: from the group the user goes to a private
        // chat, from a private chat or a room to the group.
        if (conversation_ == L"全局群聊")
            openPrivate("王芳");
        else
            pressEntry(kGroupEntry);
        ASSERT_TRUE(waitFor([&] { return taken(zel::MsgChatHistory::id) > histories_; }, kWait));
        // Taken again so that comeBack() waits for one more history. If the count was 1 at the
        // start and the other conversation made it 2, coming back is complete at 3.
        histories_ = taken(zel::MsgChatHistory::id);
        left_ = true;
    }
    // Back to the conversation the text was written in.
    void comeBack() {
        // back_ is set by the three prepare methods for sending text; calling it empty would
        // throw, so a new send row has to set it too.
        back_();
        ASSERT_TRUE(waitFor([&] { return taken(zel::MsgChatHistory::id) > histories_; }, kWait));
        settleWatched();
    }
    // Covers both cases: the user stayed, and the text is in the input box at once, or the user
    // left, and it must be found in the draft after coming back. The warning is checked first
    // because its wording differs between the two.
    void sendFailed() {
        if (left_) {
            // The text waits in its own conversation's draft, not in the box on show.
            expectWarning(L"消息", L"发送失败：" + reason() + L"\r\n\r\n未发出的文字已放回「" +
                                       conversation_ + L"」的草稿。");
            EXPECT_EQ(input(), L"") << "the text went into the conversation left to";
            comeBack();
        } else {
            expectWarning(L"消息", L"发送失败：" + reason());
        }
        // Reached from both branches, by now with the original conversation on show, so one check
        // serves for the restored box and for the restored draft.
        EXPECT_EQ(input(), text_) << "the text that was not sent is lost";
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(chat(), zel::kChatSendButton)));
    }
    void sendDone() {
        expectNoBox();
        // The conversation left to is checked before going back, as its messages and its input box
        // can no longer be read from the panel afterwards.
        if (left_) {
            EXPECT_FALSE(said(text_)) << "the message went into the conversation left to";
            EXPECT_EQ(input(), L"");
            comeBack();
        }
        EXPECT_TRUE(waitFor([&] { return said(text_); }, kWait));
        // Checked after the message has appeared, so an input box that was filled again together
        // with the late answer is caught.
        EXPECT_EQ(input(), L"") << "a sent text came back";
    }

    // ---- attachments -------------------------------------------------------------

    // The chooser answers with a small file; the fault falls on the upload
    // (the path /upload or /train/clip) or on what refers to it.
    void prepareAttachment() {
        // The name and the size matter: 8 bytes of signature and 200 of filling make 208, and the
        // file rows look for "zel-matrix-attachment.png · 208 B". Change either here and those
        // texts must follow.
        g_chosen = tempFile(L"zel-matrix-attachment.png",
                            std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, 'p'));
        zel::setAttachmentFileChooser(chooseFile);
    }
    void sendPicture() { pressButton(chat(), zel::kChatPictureButton); }
    void sendFile() { pressButton(chat(), zel::kChatFileButton); }
    void submitClip() { pressButton(chat(), zel::kChatVoiceClipButton); }
    // A notice or the finished message ends the wait. The clip rows expect a box on success as
    // well as on failure, so for them it is the notice that counts, not a message in the chat.
    bool attachmentAnswered() {
        return taken(zel::MsgChatNotice::id) > 0 || said(L"[图片]") ||
               said(L"[文件] zel-matrix-attachment.png · 208 B");
    }
    void attachmentEnded() {
        // The upload's line in the header is gone: nothing is left running.
        EXPECT_TRUE(waitFor([&] { return zel::chatPanelUploadLine(chat()).empty(); }, kWait))
            << zel::toUtf8(zel::chatPanelUploadLine(chat()));
        // The three buttons are checked together, whichever was pressed, so one left disabled by
        // another kind's upload is noticed too.
        for (int id : {zel::kChatPictureButton, zel::kChatFileButton, zel::kChatVoiceClipButton})
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(chat(), id)));
    }
    // A failed upload has one fixed text for whatever fault was injected; the reason appears only
    // when the upload worked and the request that refers to it failed, as in
    // attachmentSendFailed().
    void pictureUploadFailed() {
        expectWarning(L"消息", L"图片上传失败");
        attachmentEnded();
    }
    void fileUploadFailed() {
        expectWarning(L"消息", L"文件上传失败");
        attachmentEnded();
    }
    void clipUploadFailed() {
        expectWarning(L"消息", L"音频上传失败：服务端未返回片段");
        attachmentEnded();
    }
    // Shared by the picture and the file rows, since both refer to their upload with the same
    // request and report its failure in the same words.
    void attachmentSendFailed() {
        expectWarning(L"消息", L"发送失败：" + reason());
        attachmentEnded();
    }
    void clipSubmitFailed() {
        expectWarning(L"消息", L"训练任务提交失败：" + reason());
        attachmentEnded();
    }
    void pictureDone() {
        // The message is awaited before the check for boxes, so that a box that comes along with
        // the answer has had time to appear.
        EXPECT_TRUE(waitFor([&] { return said(L"[图片]"); }, kWait));
        expectNoBox();
        attachmentEnded();
    }
    void fileDone() {
        EXPECT_TRUE(
            waitFor([&] { return said(L"[文件] zel-matrix-attachment.png · 208 B"); }, kWait));
        expectNoBox();
        attachmentEnded();
    }
    // Success is also told in a box here, so expectWarning() serves for it, and expectNoBox()
    // would be wrong.
    void clipDone() {
        expectWarning(L"消息", L"训练任务已提交：zel-matrix-attachment.png");
        attachmentEnded();
    }

    // ---- block, unblock, the block status -------------------------------------------

    void blockedByMe(const char* peer) {
        // Goes straight to the server and not through the window, so the block exists before the
        // chat is opened and the console learns of it from the status it reads then.
        zel::HttpResult r =
            zel::userPostResult("/block", zel::JsonObject().str("peer", peer).text());
        ASSERT_EQ(r.status, 200);
    }
    void prepareBlock() { openPrivate("李娜"); }
    void prepareUnblock() {
        blockedByMe("李娜");
        openPrivate("李娜");
        // The same button blocks and unblocks. If it did not offer to unblock now, the press would
        // send the other request and the row's fault on /unblock would not be met.
        ASSERT_EQ(blockLabel(), L"解除拉黑");
    }
    void toggleBlock() {
        // Must be read before the press: toggled() derives the expected label from it, and
        // blockFailed() compares with it.
        before_ = blockLabel();
        pressButton(chat(), zel::kChatBlockButton);
    }
    std::wstring toggled() const { return before_ == L"拉黑" ? L"解除拉黑" : L"拉黑"; }
    void blockFailed() {
        expectWarning(L"消息", L"操作失败：" + reason());
        // The user is now in another private chat, whose peer is not blocked. The button belongs
        // to the chat on show, so neither a late failure nor a late success may touch it.
        if (leaving()) {
            EXPECT_EQ(blockLabel(), L"拉黑") << "the answer for 李娜 changed 王芳's button";
            return;
        }
        // The button shows what the server holds: unchanged, unless an answer
        // cut short came from a server that made the change (whose
        // "block-update" event then tells the console).
        const bool blocked = zel::jsonBool(
            zel::apiGet("/block/status?peer=" + zel::urlEncode("李娜")), "blockedByMe");
        const std::wstring truth = blocked ? L"解除拉黑" : L"拉黑";
        EXPECT_TRUE(waitFor([&] { return blockLabel() == truth; }, kWait))
            << "the button shows what the server does not hold";
        // The comparison above would also hold if the server had made the change and the button
        // had followed. For the other faults this adds that nothing changed at all.
        if (std::string(fault().name) != "CutShort") {
            EXPECT_EQ(truth, before_);
        }
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(chat(), zel::kChatBlockButton)));
    }
    void blockDone() {
        expectNoBox();
        if (leaving()) {
            EXPECT_EQ(blockLabel(), L"拉黑") << "the answer for 李娜 changed 王芳's button";
            return;
        }
        EXPECT_TRUE(waitFor([&] { return blockLabel() == toggled(); }, kWait));
    }
    // openPrivate() waits for the new peer's own status, so the label checked later is already
    // that peer's when the held answer arrives.
    void leaveToAnotherChat() { openPrivate("王芳"); }

    // Stops at the contact list. Opening the chat is what asks for the status, so that has to be
    // left to the act step or the request would go out before its turn.
    void prepareStatus() {
        blockedByMe("李娜");
        pressEntry(kContactsEntry);
        ASSERT_NE(listPanel(), nullptr);
        ASSERT_TRUE(waitRows([&](const auto& r) { return indexOf(r, "", "李娜") >= 0; }));
    }
    // A bare press without the waits of openPrivate(): whether a status arrives, and what it says,
    // is what the row is about.
    void openBlockedChat() { pressRow("", "李娜", false); }
    void statusFailed() {
        // A status that could not be read reads as not blocked.
        expectNoBox();
        // The peer is blocked on the server by now, so the two outcomes differ: a status that was
        // read gives "解除拉黑", one that was not gives "拉黑".
        EXPECT_EQ(blockLabel(), L"拉黑");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(chat(), zel::kChatBlockButton)));
    }
    void statusDone() {
        expectNoBox();
        EXPECT_EQ(blockLabel(), L"解除拉黑");
    }

    // ---- the random match -----------------------------------------------------------

    std::wstring matchLabel() { return controlText(frame_, zel::kMainMatchButton); }
    // One button both starts and cancels. The label must have turned before the row's own press,
    // or that press would not mean cancel.
    void prepareMatch() {
        pressButton(frame_, zel::kMainMatchButton);
        ASSERT_TRUE(waitFor([&] { return matchLabel() == L"取消匹配"; }, kWait));
    }
    void cancelMatch() { pressButton(frame_, zel::kMainMatchButton); }
    // Stands in the table for both outcomes, so it may not check anything that depends on the
    // fault.
    void matchLeft() {
        // Leaving the queue is the user's wish: the button is back whatever the answer.
        expectNoBox();
        EXPECT_EQ(matchLabel(), L"随机匹配");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(frame_, zel::kMainMatchButton)));
    }

    // ---- list rows as the server has them --------------------------------------------

    std::vector<zel::ListRow> serverRows(const std::string& section) {
        // The reply goes through zel::userSectionResult, which gives the same kind of rows as the
        // list on show, so the two sides can be compared as text.
        return zel::userSectionResult(section, zel::apiGet(zel::userSectionPath(section)), me_.name)
            .rows;
    }
    // A row without a key counts as no row. The two lines are joined by a line break, so a change
    // in either one makes the text differ.
    static std::wstring rowText(const zel::ListRow& r) {
        return r.key.empty() ? L"" : r.line1 + L"\n" + r.line2;
    }
    // The row on show whose first line (or key) is `which`, as text.
    static std::wstring find(const std::vector<zel::ListRow>& rs, bool byKey,
                             const std::string& which) {
        // The first match wins. A record that already exists is looked up by key, which survives a
        // new title; one still to be created has no key the test could know, so its first line is
        // used.
        for (const zel::ListRow& r : rs)
            if (byKey ? r.key == which : r.line1 == zel::toWide(which)) return rowText(r);
        // Absent is the empty text on both sides, so a deletion needs no case of its own: the
        // row's text before, nothing after, on the server and on show.
        return L"";
    }
    std::wstring shownRecord() { return find(rows(), byKey_, which_); }
    std::wstring serverRecord() { return find(serverRows(section_), byKey_, which_); }
    // Has to be called before the command is given, because it also keeps the row's present text.
    // For a room or course still to be created that text is empty.
    void record(const std::string& section, bool byKey, const std::string& which) {
        section_ = section;
        byKey_ = byKey;
        which_ = which;
        before_ = shownRecord();
    }
    // The row of the record on show agrees with the server: a change shows
    // exactly when the server made it.
    void expectRecordAsTheServerHasIt() {
        // With another list on show the record cannot be looked for. What can be checked is that
        // the title and the number of rows are those noted by leaveToContacts().
        if (leaving()) {
            EXPECT_EQ(controlText(frame_, zel::kMainTitleLabel), leftTitle_);
            EXPECT_EQ(rows().size(), leftRows_) << "a late answer changed the list left to";
            return;
        }
        // The server is read once and the window is then given time to agree. This holds for a
        // fault that struck after the server had acted, as the truth is then the changed row.
        const std::wstring truth = serverRecord();
        EXPECT_TRUE(waitFor([&] { return shownRecord() == truth; }, kWait))
            << "on show: \"" << zel::toUtf8(shownRecord()) << "\", the server: \""
            << zel::toUtf8(truth) << "\"";
    }
    void recordDone() {
        expectNoBox();
        if (leaving()) {
            expectRecordAsTheServerHasIt();
            return;
        }
        const std::wstring truth = serverRecord();
        // Agreement alone would also hold if nothing had happened anywhere. The command therefore
        // has to change the row's text: from nothing to a course for an added one, from a course
        // to nothing for a deleted one.
        EXPECT_NE(truth, before_) << "the server did not carry the command out";
        EXPECT_TRUE(waitFor([&] { return shownRecord() == truth; }, kWait));
    }
    void leaveToContacts() {
        // The rows are counted once the list has settled and is not empty; counted earlier, its
        // own loading would look like a change made by the late answer.
        pressEntry(kContactsEntry);
        ASSERT_TRUE(settle());
        ASSERT_TRUE(waitRows([](const auto& r) { return !r.empty(); }));
        leftRows_ = rows().size();
        leftTitle_ = controlText(frame_, zel::kMainTitleLabel);
    }

    // A failure that brings a dialog back: the warning, then the dialog of
    // `cls` with `check` run on it (the fields as typed), cancelled.
    void failedWithDialog(const std::wstring& caption, const wchar_t* cls,
                          const std::function<void(HWND)>& check, int cancelId) {
        // The order is part of what is tested: first the warning, then the dialog. The check runs
        // before the cancel, because the fields are gone with the dialog.
        expectWarning(caption, operationFailed());
        HWND again = waitDialog(cls);
        ASSERT_NE(again, nullptr) << "the dialog did not come back";
        check(again);
        // Taken with the dialog already back, so the failed request itself lies before this number
        // and only what the cancel sets off is looked at.
        const int seq = devserverJournalSeq();
        // Posted and not sent, so the test does not wait inside the dialog's handler while the
        // dialog is closing.
        PostMessageW(again, WM_COMMAND, MAKEWPARAM(cancelId, BN_CLICKED), 0);
        ASSERT_TRUE(dialogGone(again));
        settleWatched();
        EXPECT_TRUE(journalFor(command().path, seq).empty()) << "a cancelled dialog sent";
        expectNoBox();
        expectRecordAsTheServerHasIt();
    }
    // For commands given from a menu, where nothing was typed that could be lost: after the
    // warning no further box may follow.
    void failedWithoutDialog(const std::wstring& caption) {
        expectWarning(caption, operationFailed());
        expectNoBox();
        expectRecordAsTheServerHasIt();
    }

    // ---- rooms ------------------------------------------------------------------------

    void prepareRooms() { showEntry(kRoomsEntry, L"房间"); }
    // The candidate box whose label begins with `name`.
    static HWND candidateBox(HWND dialog, const std::wstring& name) {
        // The boxes are numbered from 0 without gaps, so the first number missing ends the search
        // with null, as does a missing area. The 200 is just an upper limit for the loop.
        for (int i = 0; i < 200; ++i) {
            HWND box = nullptr;
            HWND area = GetDlgItem(dialog, zel::kRoomCandidateAreaId);
            if (area) box = GetDlgItem(area, zel::roomCandidateBoxId(i));
            if (!box) return nullptr;
            // rfind() from position 0 can match only at the start, so the label may carry more
            // text after the name, but a name further inside does not count.
            if (textOf(box).rfind(name, 0) == 0) return box;
        }
        return nullptr;
    }
    // A missing box reads as unchecked, so that the checks can pass on what candidateBox() found
    // without testing it first.
    static bool checked(HWND box) {
        return box && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    // Looked up by first line, since the room gets its key from the server. The name recorded has
    // to be the one typed into the dialog below.
    void createRoom() {
        record("rooms", false, "期末复习群");
        // The button is drawn by the list itself, so it is reached by a point in the list's client
        // area; if the header is laid out anew, the point (300, 20) has to follow.
        SendMessageW(list_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 20)); // the header button
        HWND dialog = waitDialog(L"ZelRoomDlg");
        ASSERT_NE(dialog, nullptr);
        setControlText(dialog, zel::kRoomNameEditId, L"期末复习群");
        HWND box = candidateBox(dialog, L"王芳");
        ASSERT_NE(box, nullptr);
        SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
        pressOk(dialog, zel::kRoomOkButtonId);
        ASSERT_TRUE(dialogGone(dialog));
    }
    // One candidate was ticked and another was not; checking both shows that the selection came
    // back and not merely that boxes are ticked.
    void createFailed() {
        failedWithDialog(
            L"房间", L"ZelRoomDlg",
            [](HWND d) {
                EXPECT_EQ(controlText(d, zel::kRoomNameEditId), L"期末复习群");
                EXPECT_TRUE(checked(candidateBox(d, L"王芳")));
                EXPECT_FALSE(checked(candidateBox(d, L"李娜")));
            },
            zel::kRoomCancelButtonId);
    }
    void inviteToRoom() {
        const zel::ListRow room = rows()[0];
        // By key, as the room stays the same one. For recordDone() to pass, the invitation has to
        // change one of the row's two lines.
        record("rooms", true, room.key);
        rowMenu("", room.key, 1);
        HWND dialog = waitDialog(L"ZelRoomDlg");
        ASSERT_NE(dialog, nullptr);
        HWND box = candidateBox(dialog, L"刘洋");
        ASSERT_NE(box, nullptr);
        SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
        pressOk(dialog, zel::kRoomOkButtonId);
        ASSERT_TRUE(dialogGone(dialog));
    }
    // The same dialog class serves for invitations, so the caption and the cancel button are those
    // of createFailed(), while the ticks differ.
    void inviteFailed() {
        failedWithDialog(
            L"房间", L"ZelRoomDlg",
            [](HWND d) {
                EXPECT_TRUE(checked(candidateBox(d, L"刘洋")));
                EXPECT_FALSE(checked(candidateBox(d, L"陈静")));
            },
            zel::kRoomCancelButtonId);
    }

    // ---- the timetable ----------------------------------------------------------------

    using Texts = std::vector<std::wstring>; // the six edits of the course dialog

    void prepareTimetable() { showEntry(kTimetableEntry, L"日程"); }
    // Needs at least one course on show; prepareTimetable() opens the page for that. The key is
    // returned as a copy and stays good when the rows are loaded again.
    std::string firstCourse() { return rows()[0].key; }
    // The day is a zero-based place in the list of days. CB_SETCURSEL raises no selection notice,
    // so a dialog that waited for one would not see the choice.
    void fillCourse(HWND dialog, int day, const Texts& texts) {
        SendMessageW(GetDlgItem(dialog, zel::kCourseDayList), CB_SETCURSEL, WPARAM(day), 0);
        // The six edits have consecutive ids, so text i goes to the first id plus i. An empty text
        // means leave the edit as it is: edited_ touches edits 3 and 4 and keeps the others. The
        // vector must hold six entries.
        for (int i = 0; i < 6; ++i)
            if (!texts[static_cast<std::size_t>(i)].empty())
                setControlText(dialog, zel::kCourseFirstEdit + i,
                               texts[static_cast<std::size_t>(i)]);
    }
    // Follows the same convention as fillCourse(): an empty text was not typed, so that edit is
    // not checked.
    void expectCourse(HWND dialog, const wchar_t* title, int day, const Texts& texts) {
        EXPECT_EQ(textOf(dialog), title);
        EXPECT_EQ(SendMessageW(GetDlgItem(dialog, zel::kCourseDayList), CB_GETCURSEL, 0, 0), day);
        for (int i = 0; i < 6; ++i) {
            const std::wstring& want = texts[static_cast<std::size_t>(i)];
            if (!want.empty()) {
                EXPECT_EQ(controlText(dialog, zel::kCourseFirstEdit + i), want) << "edit " << i;
            }
        }
    }
    // The fourth text is the course's title, and addCourse() looks the new row up by it; the two
    // have to stay the same.
    const Texts newCourse_{L"第7-8节", L"16:00", L"17:35", L"软件测试", L"实验楼 204", L"周明"};
    void addCourse() {
        record("tt", false, "软件测试");
        SendMessageW(list_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 20)); // "添加日程"
        HWND dialog = waitDialog(L"ZelCourseDlg");
        ASSERT_NE(dialog, nullptr);
        fillCourse(dialog, 4, newCourse_);
        pressOk(dialog, zel::kCourseSaveButton);
        ASSERT_TRUE(dialogGone(dialog));
    }
    void addFailed() {
        failedWithDialog(
            L"日程", L"ZelCourseDlg", [&](HWND d) { expectCourse(d, L"添加日程", 4, newCourse_); },
            zel::kCourseCancelButton);
    }
    // The title is among the texts changed, which is why editCourse() records the row by key: by
    // its first line it would be lost after the edit.
    const Texts edited_{L"", L"", L"", L"数据结构（二）", L"教一-102", L""};
    void editCourse() {
        record("tt", true, firstCourse());
        // A press on the row itself opens the dialog. It uses which_, so record() has to come
        // first.
        pressRow("", which_, false);
        HWND dialog = waitDialog(L"ZelCourseDlg");
        ASSERT_NE(dialog, nullptr);
        fillCourse(dialog, 5, edited_);
        pressOk(dialog, zel::kCourseSaveButton);
        ASSERT_TRUE(dialogGone(dialog));
    }
    // The day and the two texts must be the edited ones and not those the server still holds, or
    // the user would have to type them again.
    void editFailed() {
        failedWithDialog(
            L"日程", L"ZelCourseDlg", [&](HWND d) { expectCourse(d, L"编辑日程", 5, edited_); },
            zel::kCourseCancelButton);
    }
    void deleteCourse() {
        record("tt", true, firstCourse());
        rowMenu("", which_, 3);
        // The request goes out only once the question is answered, so the box is confirmed within
        // the act step; its caption is checked afterwards from what answerBox() returned.
        const AnsweredBox box = answerBox(IDOK);
        EXPECT_EQ(box.caption, L"删除日程");
    }
    // The menu's command 2, which asks for no confirmation, so nothing has to be answered before
    // the request.
    void muteCourse() {
        record("tt", true, firstCourse());
        rowMenu("", which_, 2);
    }
    void recogniseTimetable() {
        // The course the server recognises in any picture.
        record("tt", false, "形势与政策");
        // The file and the chooser are put in place before the menu command, because the command
        // asks the chooser for its pictures.
        g_chosen = tempFile(L"zel-matrix-timetable.png",
                            std::string("\x89PNG\r\n\x1a\n", 8) + std::string(120, 't'));
        zel::setTimetablePictureChooser(choosePictures);
        rowMenu("", firstCourse(), 4); // 上传课表图
    }
    // Reaches the same request path as the chosen picture, but the picture comes from the screen:
    // no chooser is set, and a box has to be confirmed first.
    void captureTimetable() {
        record("tt", false, "形势与政策");
        rowMenu("", firstCourse(), 5); // 截屏识课
        const AnsweredBox box = answerBox(IDOK);
        EXPECT_EQ(box.caption, L"截屏识课");
    }
    // Serves deleting, muting and both ways of recognition; adding and editing bring their dialog
    // back and have checks of their own.
    void timetableFailed() { failedWithoutDialog(L"日程"); }

    // ---- replays -------------------------------------------------------------------

    void prepareLive() {
        // Set up before the page is shown, so that it is in place when a replay is played. "lv1"
        // must be in the list, as its index is used at once; the delete row works on "lv3"
        // instead.
        recordReplayOpens();
        showEntry(kLiveEntry, L"直播回放");
        useReplay(rows()[indexOf(rows(), "", "lv1")]);
    }
    void deleteOwnReplay() {
        record("live", true, "lv3"); // 张伟 is its host
        rowMenu("", "lv3", 1);
        // This question is answered with Yes, whereas the timetable's are answered with OK.
        const AnsweredBox box = answerBox(IDYES);
        EXPECT_EQ(box.caption, L"直播回放");
    }
    // Looks at the server as well: after an answer cut short the replay may really be gone, and
    // then its row must go too.
    void replayDeleteFailed() { failedWithoutDialog(L"直播回放"); }

    // ---- the account dialog ---------------------------------------------------------

    // The account dialog of the window's thread titled `title`.
    HWND accountDialog(const wchar_t* title) {
        HWND found = nullptr;
        waitFor(
            [&] {
                // Cleared on each pass, so a window seen in an earlier pass and closed since is
                // not returned. The device list and the password dialog share one class, hence the
                // comparison of titles; if the time runs out the result is null.
                found = nullptr;
                for (HWND w = FindWindowExW(nullptr, nullptr, L"ZelAccDlg", nullptr); w;
                     w = FindWindowExW(nullptr, w, L"ZelAccDlg", nullptr))
                    if (textOf(w) == title && IsWindowVisible(w)) found = w;
                return found != nullptr;
            },
            kWait);
        return found;
    }
    void openDevices() {
        pressEntry(kAccountEntry);
        devices_ = accountDialog(L"已登录设备");
        ASSERT_NE(devices_, nullptr);
        dialog_ = devices_;
        // Waits for two devices, so the caller must have made the second one before. With this
        // console alone the wait would run out.
        ASSERT_TRUE(waitFor(
            [&] { return listBoxItems(GetDlgItem(devices_, zel::kAccList)).size() >= 2; }, kWait));
    }
    void preparePassword() {
        // A second device of the same student, so that one can be signed out.
        devserverTokenFor(kMe);
        openDevices();
        // Posted, so the test is free to look for the new dialog while the device dialog's thread
        // opens it.
        PostMessageW(devices_, WM_COMMAND, MAKEWPARAM(zel::kAccPasswordButton, BN_CLICKED), 0);
        password_ = accountDialog(L"账号密码");
        ASSERT_NE(password_, nullptr);
        setControlText(password_, zel::kAccOldBox, L"");
        setControlText(password_, zel::kAccNewBox, L"newpass1");
        setControlText(password_, zel::kAccConfirmBox, L"newpass1");
    }
    void changePassword() {
        PostMessageW(password_, WM_COMMAND, MAKEWPARAM(zel::kAccSaveButton, BN_CLICKED), 0);
    }
    // The dialog reports on its own message line and not in a box, with the same words for each
    // fault. Both new passwords must still be there, so that the button can simply be pressed
    // again.
    void passwordFailed() {
        expectNoBox();
        EXPECT_EQ(controlText(password_, zel::kAccMessageLine), L"操作失败");
        EXPECT_EQ(controlText(password_, zel::kAccNewBox), L"newpass1");
        EXPECT_EQ(controlText(password_, zel::kAccConfirmBox), L"newpass1");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(password_, zel::kAccSaveButton)));
        // Comes last, since the checks above read the dialog's controls, and is posted so that the
        // test does not wait for the closing.
        PostMessageW(password_, WM_CLOSE, 0, 0);
    }
    void passwordDone() {
        expectNoBox();
        EXPECT_EQ(controlText(password_, zel::kAccMessageLine), L"密码已保存");
        PostMessageW(password_, WM_CLOSE, 0, 0);
    }
    void prepareLogout() {
        devserverTokenFor(kMe);
        openDevices();
        const auto items = listBoxItems(GetDlgItem(devices_, zel::kAccList));
        // Picks a device not marked as this one, the last if there are several. Signing out the
        // console's own device would end the session the test runs in. With none found it stays -1
        // and the assertion stops the method.
        int other = -1;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].find(L"（本机）") == std::wstring::npos) other = static_cast<int>(i);
        ASSERT_GE(other, 0);
        SendMessageW(GetDlgItem(devices_, zel::kAccList), LB_SETCURSEL, WPARAM(other), 0);
        // Kept whole and not just as a number: logoutFailed() compares the entries, logoutDone()
        // their count.
        devicesBefore_ = items;
    }
    void signOutDevice() {
        PostMessageW(devices_, WM_COMMAND, MAKEWPARAM(zel::kAccLogoutButton, BN_CLICKED), 0);
    }
    void logoutFailed() {
        expectNoBox();
        EXPECT_EQ(controlText(devices_, zel::kAccMessageLine), L"操作失败");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(devices_, zel::kAccLogoutButton)));
        // The list has to be exactly as before, whatever the fault: a device may not vanish from
        // it on an answer that did not confirm the sign-out.
        EXPECT_EQ(listBoxItems(GetDlgItem(devices_, zel::kAccList)), devicesBefore_);
    }
    void logoutDone() {
        // "操作成功", then the list loaded again without that device.
        expectNoBox();
        // The reloading takes a second request, so the shorter list is waited for: two devices
        // before, one after.
        EXPECT_TRUE(waitFor(
            [&] {
                return listBoxItems(GetDlgItem(devices_, zel::kAccList)).size() ==
                       devicesBefore_.size() - 1;
            },
            kWait));
    }

    // ---- the remote desktop -----------------------------------------------------------

    HWND rdpPanel() { return FindWindowExW(frame_, nullptr, L"ZelRdpPanel", nullptr); }
    zel::rdp::RemoteViewSnapshot snap() { return zel::rdp::remoteViewSnapshot(rdpPanel()); }
    // The argument is the inside of a JSON object without its braces, put in after the student's
    // id. Nothing is escaped, so it must be valid JSON as it stands.
    void rdpControl(const std::string& fields) {
        ControlReply r = devserverControl("POST", "/rdp",
                                          std::string("{\"sid\":\"") + kMe + "\"," + fields + "}");
        ASSERT_EQ(r.status, 200) << r.body;
    }
    void prepareRdp() {
        // Told to the server before the page is opened, so the view meets these settings from its
        // start: a picture of 320 by 180, 15 frames a second, 4 frames.
        rdpControl(R"("width":320,"height":180,"fps":15,"frames":4)");
        pressEntry(kRdpEntry);
        // The panel is tested before its snapshot is taken, as it may not exist yet. The boxes are
        // filled after the status is known, so its arrival cannot interfere with the typing.
        ASSERT_TRUE(waitFor([&] { return rdpPanel() && snap().statusKnown; }, kWait));
        setControlText(rdpPanel(), zel::rdp::kRdpAccountBox, L"zel");
        setControlText(rdpPanel(), zel::rdp::kRdpPasswordBox, L"zel123");
    }
    void signInRdp() { pressButton(rdpPanel(), zel::rdp::kRdpSignInButton); }
    // A fault in the answer and a refused sign-in look alike to the user: one message, no session.
    // Account and password must both stay, so another try needs no typing.
    void rdpSignInFailed() {
        expectNoBox();
        EXPECT_EQ(snap().message, L"鉴权失败");
        EXPECT_FALSE(snap().authed);
        EXPECT_EQ(controlText(rdpPanel(), zel::rdp::kRdpAccountBox), L"zel");
        EXPECT_EQ(controlText(rdpPanel(), zel::rdp::kRdpPasswordBox), L"zel123");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(rdpPanel(), zel::rdp::kRdpSignInButton)));
    }
    void rdpSignedIn() {
        expectNoBox();
        EXPECT_TRUE(waitFor([&] { return snap().authed; }, kWait));
    }
    void prepareRdpInput() {
        prepareRdp();
        signInRdp();
        // Being signed in is not enough: the click is meant for the picture, so at least one frame
        // must have been painted first.
        ASSERT_TRUE(waitFor([&] { return snap().authed && snap().framesPainted >= 1; }, kWait));
    }
    // Press and release at one point make two inputs for the server. SendMessage returns after the
    // panel has handled each, so both have reached it when this ends.
    void click() {
        SendMessageW(rdpPanel(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 120));
        SendMessageW(rdpPanel(), WM_LBUTTONUP, 0, MAKELPARAM(100, 120));
    }
    // Tells that nothing is waiting any more, not that the inputs succeeded. It can be asked right
    // after click(), because the panel has dealt with both mouse messages by then.
    bool inputsSent() { return !snap().inputPending; }
    void inputEnded() {
        // Input is not answered to the user; the view goes on, and so does its queue.
        expectNoBox();
        EXPECT_TRUE(snap().authed);
        // Numbered after the faulty round, so only the new click counts. Two requests are wanted,
        // one for the press and one for the release; a queue held up by the failed input would
        // send fewer.
        const int seq = devserverJournalSeq();
        click();
        EXPECT_TRUE(waitFor([&] { return journalFor("/rdp/input", seq).size() >= 2; }, kWait))
            << "the input queue is stuck";
    }

    void prepareDisconnect() {
        prepareRdpInput();
        // The status of the opening and that of the sign-in are in.
        ASSERT_TRUE(waitFor([&] { return taken(zel::MsgRdpStatusLoaded::id) >= 2; }, kWait));
    }
    // "断开并返回": the left button is released on the remote computer, then
    // the status is asked for again.
    void disconnect() {
        // Noted before the button is pressed, so that even a very quick answer counts as new.
        statuses_ = taken(zel::MsgRdpStatusLoaded::id);
        PostMessageW(rdpPanel(), WM_COMMAND, MAKEWPARAM(zel::rdp::kRdpTopButton, BN_CLICKED), 0);
    }
    bool statusAgain() { return taken(zel::MsgRdpStatusLoaded::id) > statuses_; }
    // The user stays on the view while the release's answer is held back.
    void stayWhileHeld() { settleWatched(); }
    // Stands in the table for both outcomes: whether the release was answered well or badly, the
    // status must be asked for after it.
    void disconnected() {
        expectNoBox();
        // The release went before the status request, and the button works again.
        std::vector<std::string> order;
        // The journal since the command is reduced to the two paths that matter, in the order in
        // which the server got them; other requests in between do not disturb the comparison.
        for (const std::string& item :
             zel::jsonArrayItems(zel::jsonArrayText(devserverJournal(seq_), "requests"))) {
            const std::string path = zel::jsonString(item, "path");
            if (path == "/rdp/input" || path == "/rdp/status") order.push_back(path);
        }
        ASSERT_GE(order.size(), 2u);
        EXPECT_EQ(order[0], "/rdp/input");
        EXPECT_EQ(order[1], "/rdp/status");
        const int seq = devserverJournalSeq();
        // A second press with a fresh journal number. A new status and a new release together show
        // that the whole action ran again and not just its second half.
        disconnect();
        EXPECT_TRUE(waitFor([&] { return statusAgain(); }, kWait));
        EXPECT_FALSE(journalFor("/rdp/input", seq).empty());
    }

    // ---- state --------------------------------------------------------------------

    std::wstring text_, before_;
    std::wstring conversation_;  // the title of the conversation a text was sent in
    std::function<void()> back_; // opens that conversation again
    int histories_ = 0;          // histories taken before the last open
    // Set by leaveConversation() and by nothing else here, so it tells that the user really has
    // moved on; the send checks choose their branch by it.
    bool left_ = false;
    zel::ChatTarget target_;
    // The record a row is about, filled by record(); shownRecord() and serverRecord() read these
    // together with byKey_.
    std::string section_, which_;
    bool byKey_ = false;
    // The size of the list the user went to; with leftTitle_ it is what a late answer may not
    // change.
    std::size_t leftRows_ = 0;
    std::wstring leftTitle_;
    HWND devices_ = nullptr, password_ = nullptr;
    int statuses_ = 0;
    std::vector<std::wstring> devicesBefore_;

  public:
    // Public because the instantiation below calls it from outside. It has to be a member all the
    // same, as it takes the addresses of protected methods.
    static const std::vector<Command<StudentCommands>>& table();
};

using St = StudentCommands;
constexpr auto U = Surface::Student;

// The columns are name, request path, surface, message id, prepare, act, failed, done, answered
// and leave. A row with message id 0 brings its own answered method; a row with an id leaves that
// column null or out. Picture, file and clip appear twice with the same act: the path alone
// decides whether the upload or the request after it is hit.
const std::vector<Command<StudentCommands>>& StudentCommands::table() {
    // Built on the first call and kept until the program ends, so the reference returned stays
    // valid.
    static const std::vector<Command<StudentCommands>> t = {
        {"send_group", "/send", U, 0, &St::prepareGroup, &St::send, &St::sendFailed, &St::sendDone,
         &St::sendAnswered, &St::leaveConversation},
        {"send_private", "/send", U, 0, &St::preparePrivate, &St::send, &St::sendFailed,
         &St::sendDone, &St::sendAnswered, &St::leaveConversation},
        {"send_room", "/room/send", U, 0, &St::prepareRoom, &St::send, &St::sendFailed,
         &St::sendDone, &St::sendAnswered, &St::leaveConversation},
        {"picture_upload", "/upload", U, 0, &St::prepareAttachment, &St::sendPicture,
         &St::pictureUploadFailed, &St::pictureDone, &St::attachmentAnswered},
        {"picture_send", "/send", U, 0, &St::prepareAttachment, &St::sendPicture,
         &St::attachmentSendFailed, &St::pictureDone, &St::attachmentAnswered},
        {"file_upload", "/upload", U, 0, &St::prepareAttachment, &St::sendFile,
         &St::fileUploadFailed, &St::fileDone, &St::attachmentAnswered},
        {"file_send", "/send", U, 0, &St::prepareAttachment, &St::sendFile,
         &St::attachmentSendFailed, &St::fileDone, &St::attachmentAnswered},
        {"clip_upload", "/train/clip", U, 0, &St::prepareAttachment, &St::submitClip,
         &St::clipUploadFailed, &St::clipDone, &St::attachmentAnswered},
        {"clip_submit", "/train/submit", U, 0, &St::prepareAttachment, &St::submitClip,
         &St::clipSubmitFailed, &St::clipDone, &St::attachmentAnswered},
        {"block", "/block", U, zel::MsgChatBlockToggled::id, &St::prepareBlock, &St::toggleBlock,
         &St::blockFailed, &St::blockDone, nullptr, &St::leaveToAnotherChat},
        {"unblock", "/unblock", U, zel::MsgChatBlockToggled::id, &St::prepareUnblock,
         &St::toggleBlock, &St::blockFailed, &St::blockDone},
        {"block_status", "/block/status", U, zel::MsgChatBlockStatus::id, &St::prepareStatus,
         &St::openBlockedChat, &St::statusFailed, &St::statusDone},
        {"match_cancel", "/cancel-match", U, zel::MsgMatchState::id, &St::prepareMatch,
         &St::cancelMatch, &St::matchLeft, &St::matchLeft},
        {"room_create", "/room/create", U, zel::MsgRoomDone::id, &St::prepareRooms, &St::createRoom,
         &St::createFailed, &St::recordDone, nullptr, &St::leaveToContacts},
        {"room_invite", "/room/invite", U, zel::MsgRoomDone::id, &St::prepareRooms,
         &St::inviteToRoom, &St::inviteFailed, &St::recordDone},
        {"tt_add", "/tt/course/add", U, zel::MsgTimetableDone::id, &St::prepareTimetable,
         &St::addCourse, &St::addFailed, &St::recordDone, nullptr, &St::leaveToContacts},
        {"tt_edit", "/tt/course/update", U, zel::MsgTimetableDone::id, &St::prepareTimetable,
         &St::editCourse, &St::editFailed, &St::recordDone},
        {"tt_delete", "/tt/course/delete", U, zel::MsgTimetableDone::id, &St::prepareTimetable,
         &St::deleteCourse, &St::timetableFailed, &St::recordDone},
        {"tt_mute", "/tt/mute", U, zel::MsgTimetableDone::id, &St::prepareTimetable,
         &St::muteCourse, &St::timetableFailed, &St::recordDone},
        {"tt_picture", "/tt/upload", U, zel::MsgTimetableDone::id, &St::prepareTimetable,
         &St::recogniseTimetable, &St::timetableFailed, &St::recordDone},
        {"tt_capture", "/tt/upload", U, zel::MsgTimetableDone::id, &St::prepareTimetable,
         &St::captureTimetable, &St::timetableFailed, &St::recordDone},
        {"replay_play", "/live/file", U, 0, &St::prepareLive, &St::playReplay, &St::playFailed,
         &St::playDone, &St::replayAnswered},
        {"replay_delete", "/live/delete", U, zel::MsgLiveDone::id, &St::prepareLive,
         &St::deleteOwnReplay, &St::replayDeleteFailed, &St::recordDone},
        {"password_change", "/account/password", U, zel::MsgAccOperationDone::id,
         &St::preparePassword, &St::changePassword, &St::passwordFailed, &St::passwordDone},
        {"device_signout", "/account/logout-device", U, zel::MsgAccOperationDone::id,
         &St::prepareLogout, &St::signOutDevice, &St::logoutFailed, &St::logoutDone},
        {"rdp_signin", "/rdp/auth", U, zel::MsgRdpSignedIn::id, &St::prepareRdp, &St::signInRdp,
         &St::rdpSignInFailed, &St::rdpSignedIn},
        {"rdp_input", "/rdp/input", U, 0, &St::prepareRdpInput, &St::click, &St::inputEnded,
         &St::inputEnded, &St::inputsSent},
        {"rdp_disconnect", "/rdp/input", U, 0, &St::prepareDisconnect, &St::disconnect,
         &St::disconnected, &St::disconnected, &St::statusAgain, &St::stayWhileHeld},
    };
    return t;
}

// One body for the whole matrix: the parameter carries the command and the fault, so a new command
// needs a line in table() and no new test.
TEST_P(StudentCommands, Row) {
    runRow();
}

// The second argument pairs commands with faults by name, "*" standing beside send_group alone.
// Each command of table() has one entry here, and the spelling has to match. The last argument
// names the tests after their command and fault, so a failure can be told from its name.
INSTANTIATE_TEST_SUITE_P(Matrix, StudentCommands,
                         ::testing::ValuesIn(commandRows(StudentCommands::table(),
                                                         {{"send_group", "*"},
                                                          {"send_private", "Status500"},
                                                          {"send_room", "CutShort"},
                                                          {"picture_upload", "Status401"},
                                                          {"picture_send", "NotJson"},
                                                          {"file_upload", "Status500"},
                                                          {"file_send", "CutShort"},
                                                          {"clip_upload", "ConnectionClosed"},
                                                          {"clip_submit", "EmptyBody"},
                                                          {"block", "ConnectionClosed"},
                                                          {"unblock", "NotJson"},
                                                          {"block_status", "Status500"},
                                                          {"match_cancel", "Status500"},
                                                          {"room_create", "EmptyBody"},
                                                          {"room_invite", "CutShort"},
                                                          {"tt_add", "Status500"},
                                                          {"tt_edit", "NotJson"},
                                                          {"tt_delete", "ConnectionClosed"},
                                                          {"tt_mute", "EmptyBody"},
                                                          {"tt_picture", "CutShort"},
                                                          {"tt_capture", "Status500"},
                                                          {"replay_play", "CutShort"},
                                                          {"replay_delete", "NotJson"},
                                                          {"password_change", "Status500"},
                                                          {"device_signout", "CutShort"},
                                                          {"rdp_signin", "ConnectionClosed"},
                                                          {"rdp_input", "Status403"},
                                                          {"rdp_disconnect", "TenMegabytes"}})),
                         [](const auto& info) { return commandRowName(info.param); });

} // namespace
