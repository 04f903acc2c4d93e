// Pictures, files and voice clips sent from the chat panel against the
// substitute server: the conversation taken when the file is chosen, the
// exact upload and message bodies, the size limit, the notices, and the peak
// memory of a 20 MB upload (measured by tools/measure_upload_memory.sh).
#include "ui/chat/attachments_win.h"

#include "chat_host_win.h"
#include "support/devserver_win.h"
#include "support/server_fixture_win.h"
#include "support/ui_console_win.h"
#include "support/ui_driver_win.h"

#include "core/endpoint.h"
#include "core/json.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "net/api.h"
#include "ui/chat/attachment_rules.h"
#include "ui/chat/chat_panel_win.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace zeltest;
using zel::AttachmentKind;

namespace {

constexpr int kWait = kMustHappenMs;

// The file dialog's stand-in: answers with the path the test set, or cancels.
std::wstring g_choice;
// The kinds asked for, in order. A cancelled choice is recorded too, because the entry is added
// before g_choice is tested.
std::vector<AttachmentKind> g_asked;
// Installed in place of the real dialog, which would block the test. An empty g_choice counts as a
// cancel: it returns false and leaves path untouched.
bool chooseForTest(HWND, AttachmentKind kind, std::wstring& path) {
    g_asked.push_back(kind);
    if (g_choice.empty()) return false;
    path = g_choice;
    return true;
}

// Repeatable pseudo-random bytes: the same length and seed give the same string, so a test can
// rebuild the expected body exactly. The arithmetic wraps at 32 bits by design, and the top byte
// is used because the low bits of such a generator repeat after short periods.
std::string bytesOf(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 7;
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

std::wstring testFolder() {
    return tempSubfolder(L"zel-attachments");
}

std::wstring writeTestFile(const std::wstring& name, const std::string& bytes) {
    return writeWholeFile(testFolder() + L"\\" + name, bytes);
}

// A file of `size` bytes written in pieces (never held whole in this process).
std::wstring sizedTestFile(const std::wstring& name, std::uint64_t size) {
    std::wstring path = testFolder() + L"\\" + name;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // One block of 1 MiB is written again and again, so the content repeats. A size of 20971521
    // takes twenty whole blocks and a last write of 1 byte. A size of 0 skips the loop and leaves
    // the empty file that CREATE_ALWAYS made.
    const std::string piece = bytesOf(1 << 20, 5);
    std::uint64_t left = size;
    while (left > 0) {
        DWORD n = static_cast<DWORD>(std::min<std::uint64_t>(left, piece.size())), wrote = 0;
        if (!WriteFile(f, piece.data(), n, &wrote, nullptr) || wrote != n) break;
        left -= n;
    }
    CloseHandle(f);
    return path;
}

// Stored blobs of the server ("uploads" or "clips"), as summaries.
std::vector<std::string> storedBlobs(const char* table) {
    // Asks the server itself what it holds, so the checks do not rest on what the panel believes
    // it sent. Each item returned is the JSON text of one blob.
    std::string state = devserverControl("GET", "/state").body;
    return zel::jsonArrayItems(zel::jsonArrayText(state, table));
}

// Signs a student in, hosts a chat panel and replaces the file dialog. A test sets the path
// through choose(), waits for the upload line or a message box, then compares the server's journal
// and stored blobs with the expected text.
class AttachmentsTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        me_ = signInStudent("2024001"); // 张伟
        host_ = std::make_unique<ChatHost>(760, 560);
        panel_ = host_->panel;
        // These are globals shared by the tests in this process, so a choice left by the previous
        // test has to be cleared.
        g_choice.clear();
        g_asked.clear();
        zel::setAttachmentFileChooser(chooseForTest);
    }

    void TearDown() override {
        zel::setAttachmentFileChooser(nullptr);
        // The host is destroyed while the box watcher and the server fixture still exist. The base
        // class is torn down last.
        host_.reset();
        boxes_.reset();
        ServerTest::TearDown();
    }

    // Request bodies are compared as exact text, so the token has to be added by the same function
    // to each expected body.
    std::string withToken(const std::string& body) const {
        return zel::addTokenField(body, "token", me_.token);
    }
    // Waits until every operation the panel reports has ended.
    bool waitIdle() {
        // An empty upload line means idle. This is usable straight after choose() because the line
        // is already filled when the press returns, as the 0% check further down shows.
        return waitFor([&] { return zel::chatPanelUploadLine(panel_).empty(); }, kWait);
    }
    bool waitCount(std::size_t n) {
        return waitFor([&] { return host_->messageCount() == n; }, kWait);
    }
    // The path must be set before the press, since the chooser runs while the button is being
    // handled.
    void choose(const std::wstring& path, int button) {
        g_choice = path;
        pressButton(panel_, button);
    }

    zel::SavedAccount me_;
    std::unique_ptr<ChatHost> host_;
    // Created with the fixture object, so it is already watching when SetUp() signs in and builds
    // the panel.
    std::unique_ptr<BoxWatcher> boxes_ = std::make_unique<BoxWatcher>();
    HWND panel_ = nullptr;
};

TEST_F(AttachmentsTest, PictureAndFileReachThePrivateChatAfterSwitchingToTheGroup) {
    zel::openPrivate(panel_, "李娜");
    // The private chat starts with two messages. The count of 4 at the end of the test is these
    // two and the two attachments.
    ASSERT_TRUE(waitCount(2));
    const std::string picture = bytesOf(3000, 1);
    // 1572864 bytes is 1.5 times 1048576, which gives the "1.50 MB" expected in the message text
    // below.
    const std::string file = bytesOf(1572864, 2);
    // The upper-case extension is deliberate: the upload body below must still say image/png.
    const std::wstring picturePath = writeTestFile(L"photo.PNG", picture);
    const std::wstring filePath = writeTestFile(L"报告 final.pdf", file);
    // The server holds both uploads a while: the user moves on meanwhile.
    devserverForce(R"({"path":"/upload","delay_ms":1000,"count":2})");
    const int since = devserverJournalSeq();

    choose(picturePath, zel::kChatPictureButton);
    choose(filePath, zel::kChatFileButton);
    EXPECT_EQ(g_asked,
              (std::vector<AttachmentKind>{AttachmentKind::Picture, AttachmentKind::File}));
    EXPECT_NE(zel::chatPanelUploadLine(panel_), L"");
    // Both uploads are still held at this point, so their messages are sent while the group is
    // open. They must go to the conversation that was open when the files were chosen.
    zel::openGroup(panel_);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(boxes_->shown(), 0); // both went through silently

    // Exact bodies, and both messages went to the private chat.
    std::string pictureId, fileId;
    // The blobs are told apart by kind, not by position, because the two uploads may finish in
    // either order.
    for (const std::string& blob : storedBlobs("uploads")) {
        if (zel::jsonString(blob, "kind") == "image") pictureId = zel::jsonString(blob, "file");
        if (zel::jsonString(blob, "kind") == "file") fileId = zel::jsonString(blob, "file");
    }
    ASSERT_FALSE(pictureId.empty());
    ASSERT_FALSE(fileId.empty());
    const auto uploads = journalFor("/upload", since);
    ASSERT_EQ(uploads.size(), 2u);
    const std::string pictureBody =
        withToken(zel::pictureUploadBody(zel::makeDataUrl("image/png", picture)));
    const std::string fileBody = withToken(
        zel::fileUploadBody(zel::makeDataUrl("application/octet-stream", file), "报告 final.pdf"));
    // Either order is accepted, but each body must appear once. The same holds for the two
    // messages further down.
    EXPECT_TRUE((uploads[0].body == pictureBody && uploads[1].body == fileBody) ||
                (uploads[0].body == fileBody && uploads[1].body == pictureBody));
    const zel::AttachmentTarget lina{"p2p", "李娜", ""};
    std::vector<std::string> sent;
    for (const JournalEntry& e : journalFor("/send", since))
        sent.push_back(e.body);
    ASSERT_EQ(sent.size(), 2u);
    const std::string pictureMessage = withToken(zel::pictureMessageRequest(lina, pictureId).body);
    const std::string fileMessage =
        withToken(zel::fileMessageRequest(lina, fileId, "报告 final.pdf", file.size()).body);
    // The expected message above comes from the program's own builder. Writing it out here ties
    // that builder to the literal text, since otherwise an error in it would show up on both sides
    // of the comparison.
    EXPECT_EQ(pictureMessage,
              withToken("{\"image\":" + jsonQuoted(pictureId) +
                        R"(,"msgType":"image","text":"","kind":"p2p","to":"李娜"})"));
    EXPECT_TRUE((sent[0] == pictureMessage && sent[1] == fileMessage) ||
                (sent[0] == fileMessage && sent[1] == pictureMessage));

    // The group did not get them; the private chat did.
    EXPECT_EQ(
        zel::jsonArrayItems(zel::jsonArrayText(zel::apiGet("/history?kind=group"), "list")).size(),
        3u);
    zel::openPrivate(panel_, "李娜");
    ASSERT_TRUE(waitCount(4));
    std::vector<std::wstring> lastTwo{host_->message(2).displayText, host_->message(3).displayText};
    // Sorted because arrival order is open. Both texts start with a bracket and 图 (U+56FE) sorts
    // before 文 (U+6587), so the picture comes first.
    std::sort(lastTwo.begin(), lastTwo.end());
    EXPECT_EQ(lastTwo, (std::vector<std::wstring>{L"[图片]", L"[文件] 报告 final.pdf · 1.50 MB"}));
    EXPECT_TRUE(host_->message(3).mine);
}

TEST_F(AttachmentsTest, LargeFileIntoTheGroupShowsProgressAndSendsExactBodies) {
    zel::openGroup(panel_);
    // 2000003 is 3 × 666667 + 2, so the last base64 group holds two bytes and needs one padding
    // character.
    const std::string bytes = bytesOf(2000003, 3); // several slices, a partial last group
    const std::wstring path = writeTestFile(L"大文件 v2.bin", bytes);
    // Without the delay the answer could arrive so quickly that the line is cleared before the
    // 100% state is ever seen.
    devserverForce(R"({"path":"/upload","delay_ms":1500,"count":1})");
    const int since = devserverJournalSeq();

    choose(path, zel::kChatFileButton);
    // Read with no wait in between: the press returns with the line already set and the upload
    // still ahead.
    EXPECT_EQ(zel::chatPanelUploadLine(panel_), L"正在上传 大文件 v2.bin 0%");
    // The whole body is out while the server holds its answer.
    ASSERT_TRUE(waitFor(
        [&] { return zel::chatPanelUploadLine(panel_) == L"正在上传 大文件 v2.bin 100%"; }, kWait));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(boxes_->shown(), 0);

    const auto uploads = journalFor("/upload", since);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].body,
              withToken(zel::fileUploadBody(zel::makeDataUrl("application/octet-stream", bytes),
                                            "大文件 v2.bin")));
    const std::vector<std::string> blobs = storedBlobs("uploads");
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_EQ(zel::jsonInt(blobs[0], "size"), 2000003);
    const std::string fileId = zel::jsonString(blobs[0], "file");
    const auto sends = journalFor("/send", since);
    ASSERT_EQ(sends.size(), 1u);
    // The body is spelled out instead of built by fileMessageRequest, which checks field order,
    // size and type independently of the program's code.
    EXPECT_EQ(sends[0].body,
              withToken("{\"file\":" + jsonQuoted(fileId) +
                        R"(,"msgType":"file","name":"大文件 v2.bin","size":2000003,)"
                        R"("mime":"application/octet-stream","text":"","kind":"group"})"));
}

TEST_F(AttachmentsTest, RefusedFilesSendNothing) {
    struct Case {
        const wchar_t* name;
        std::int64_t size; // -1: no such file
        int button;
        const wchar_t* notice;
    };
    // 20971521 is one byte over 20 × 1048576. The notices differ by button as well as by cause, so
    // the empty and missing cases are run for each of the three kinds.
    const Case cases[] = {
        {L"too-big.bin", 20971521, zel::kChatFileButton, L"文件超过 20MB 限制"},
        {L"too-long.mp3", 20971521, zel::kChatVoiceClipButton, L"音频超过 20MB 限制"},
        {L"empty.bin", 0, zel::kChatFileButton, L"文件为空"},
        {L"empty.png", 0, zel::kChatPictureButton, L"图片文件为空"},
        {L"empty.wav", 0, zel::kChatVoiceClipButton, L"音频文件为空"},
        {L"missing.bin", -1, zel::kChatFileButton, L"无法打开文件"},
        {L"missing.jpg", -1, zel::kChatPictureButton, L"无法打开图片文件"},
        {L"missing.ogg", -1, zel::kChatVoiceClipButton, L"无法打开音频文件"},
    };
    zel::openGroup(panel_);
    // The group's history has to be loaded before the journal position is taken. A late history
    // request would otherwise count as traffic in the check that nothing reached the server.
    ASSERT_TRUE(waitCount(3));
    std::size_t seen = 0;
    for (const Case& c : cases) {
        std::wstring path = testFolder() + L"\\" + c.name;
        // Removes anything left by an earlier run. For a size of -1 nothing is written afterwards,
        // so the path stays missing.
        DeleteFileW(path.c_str());
        if (c.size >= 0) path = sizedTestFile(c.name, static_cast<std::uint64_t>(c.size));
        const int since = devserverJournalSeq();
        choose(path, c.button);
        // seen grows by one with each case because the watcher keeps its boxes for the whole test.
        // Waiting for the new total ensures that back() is this case's notice.
        ASSERT_TRUE(boxes_->waitSeen(++seen, kWait)) << zel::toUtf8(c.name);
        EXPECT_EQ(boxes_->seen().back().caption, L"消息");
        EXPECT_EQ(boxes_->seen().back().text, c.notice);
        ASSERT_TRUE(waitIdle());
        // Nothing at all reached the server.
        EXPECT_EQ(
            zel::jsonArrayItems(zel::jsonArrayText(devserverJournal(since), "requests")).size(), 0u)
            << zel::toUtf8(c.name);
        DeleteFileW(path.c_str());
    }
}

TEST_F(AttachmentsTest, FileOfExactlyTheLimitIsSent) {
    zel::openGroup(panel_);
    // The limit is inclusive: 20 × 1048576 = 20971520 bytes pass, while the refusal test uses one
    // byte more.
    const std::wstring path = sizedTestFile(L"limit.bin", 20971520);
    const int since = devserverJournalSeq();
    choose(path, zel::kChatFileButton);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(boxes_->shown(), 0);
    const std::vector<std::string> blobs = storedBlobs("uploads");
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_EQ(zel::jsonInt(blobs[0], "size"), 20971520);
    const std::string fileId = zel::jsonString(blobs[0], "file");
    const auto sends = journalFor("/send", since);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(
        sends[0].body,
        withToken(zel::fileMessageRequest({"group", "", ""}, fileId, "limit.bin", 20971520).body));
    // Checks the number as literal text, apart from the builder used above. The trailing comma
    // rules out a longer number that merely begins with these digits.
    EXPECT_NE(sends[0].body.find("\"size\":20971520,"), std::string::npos);
    DeleteFileW(path.c_str());
}

TEST_F(AttachmentsTest, VoiceClipIsSubmittedForTraining) {
    zel::openPrivate(panel_, "李娜"); // the open conversation plays no part
    const std::string bytes = bytesOf(5000, 4);
    // The upper-case extension must map to audio/ogg, while the name keeps its spelling in the
    // notice and in both request bodies.
    const std::wstring path = writeTestFile(L"voice.OPUS", bytes);
    const int since = devserverJournalSeq();
    choose(path, zel::kChatVoiceClipButton);
    // A voice clip reports success with a box, unlike pictures and files, which go through
    // silently. The box follows the submission, so both requests are in the journal by now.
    ASSERT_TRUE(boxes_->waitSeen(1, kWait));
    EXPECT_EQ(boxes_->seen()[0].caption, L"消息");
    EXPECT_EQ(boxes_->seen()[0].text, L"训练任务已提交：voice.OPUS");

    const auto clips = journalFor("/train/clip", since);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].body,
              withToken(R"({"name":"voice.OPUS","dataUrl":")" +
                        zel::makeDataUrl("audio/ogg", bytes) + R"(","duration":0})"));
    const std::vector<std::string> stored = storedBlobs("clips");
    ASSERT_EQ(stored.size(), 1u);
    const std::string clipId = zel::jsonString(stored[0], "file");
    const auto submits = journalFor("/train/submit", since);
    ASSERT_EQ(submits.size(), 1u);
    // The clip's id comes from the server's store, which shows that the submission refers to the
    // blob uploaded just before.
    EXPECT_EQ(submits[0].body,
              withToken(R"({"framework":"sovits","note":"","clips":[{"file":)" +
                        jsonQuoted(clipId) +
                        R"(,"name":"voice.OPUS","mime":"audio/ogg","size":5000,"duration":0,)"
                        R"("text":""}]})"));
    EXPECT_TRUE(journalFor("/send", since).empty());
}

TEST_F(AttachmentsTest, FailedExchangesAreReportedAsFailures) {
    struct Case {
        const char* force;
        const wchar_t* file;
        int button;
        const wchar_t* notice;
        bool messageSent; // whether the message or submission request was made
    };
    // Each attachment takes two requests, and the cases fail either the first or the second. A
    // clip answer with ok true but no file id also counts as a failed upload. Server reasons
    // appear for clips and messages, whereas a refused picture upload shows only the general
    // notice.
    const Case cases[] = {
        {R"({"path":"/train/submit","status":500})", L"take.m4a", zel::kChatVoiceClipButton,
         L"训练任务提交失败：服务器返回状态 500", true},
        {R"({"path":"/train/submit","body":{"ok":false,"error":"队列已满"}})", L"take.m4a",
         zel::kChatVoiceClipButton, L"训练任务提交失败：队列已满", true},
        {R"({"path":"/train/clip","body":{"ok":true,"clip":{"name":"x"}}})", L"take.m4a",
         zel::kChatVoiceClipButton, L"音频上传失败：服务端未返回片段", false},
        {R"({"path":"/train/clip","body":{"ok":false,"error":"格式不支持"}})", L"take.m4a",
         zel::kChatVoiceClipButton, L"音频上传失败：格式不支持", false},
        {R"({"path":"/send","status":500})", L"a.bin", zel::kChatFileButton,
         L"发送失败：服务器返回状态 500", true},
        {R"({"path":"/send","body":{"ok":false,"error":"你已被禁言"}})", L"a.png",
         zel::kChatPictureButton, L"发送失败：你已被禁言", true},
        {R"({"path":"/upload","body":{"ok":false,"error":"磁盘已满"}})", L"a.png",
         zel::kChatPictureButton, L"图片上传失败", false},
        {R"({"path":"/upload","status":503})", L"a.bin", zel::kChatFileButton, L"文件上传失败",
         false},
    };
    zel::openGroup(panel_);
    ASSERT_TRUE(waitCount(3));
    std::size_t seen = 0;
    for (const Case& c : cases) {
        // Forced anew for each case and before the file is chosen, so that this exchange meets the
        // prepared answer.
        devserverForce(c.force);
        const int since = devserverJournalSeq();
        choose(writeTestFile(c.file, bytesOf(900, 6)), c.button);
        ASSERT_TRUE(boxes_->waitSeen(++seen, kWait)) << c.force;
        EXPECT_EQ(boxes_->seen().back().text, c.notice) << c.force;
        ASSERT_TRUE(waitIdle());
        const bool voice = c.button == zel::kChatVoiceClipButton;
        // The second request depends on the button: a submission for voice clips, a chat message
        // for the other two. It must be absent when the upload failed and present exactly once
        // when it was itself refused.
        const auto follow = journalFor(voice ? "/train/submit" : "/send", since);
        EXPECT_EQ(follow.size(), c.messageSent ? 1u : 0u) << c.force;
    }
}

TEST_F(AttachmentsTest, CancelledDialogDoesNothing) {
    zel::openGroup(panel_);
    ASSERT_TRUE(waitCount(3));
    const int since = devserverJournalSeq();
    // With no path set, the chooser returns false for all three presses below.
    g_choice.clear();
    pressButton(panel_, zel::kChatFileButton);
    pressButton(panel_, zel::kChatPictureButton);
    pressButton(panel_, zel::kChatVoiceClipButton);
    EXPECT_EQ(g_asked, (std::vector<AttachmentKind>{AttachmentKind::File, AttachmentKind::Picture,
                                                    AttachmentKind::VoiceClip}));
    // Checked without waiting: a started upload would already show its line when the press
    // returns.
    EXPECT_EQ(zel::chatPanelUploadLine(panel_), L"");
    EXPECT_TRUE(journalFor("/upload", since).empty());
    EXPECT_TRUE(journalFor("/train/clip", since).empty());
    EXPECT_EQ(boxes_->shown(), 0);
}

// Peak memory of the process while a 20 MB file is sent, as a multiple of the
// file's size. Run on its own by tools/measure_upload_memory.sh (which sets
// ZEL_MEASURE_MEMORY), so that nothing before it has raised the peak.
TEST_F(AttachmentsTest, MemoryPeakWhileSendingTwentyMegabytes) {
    // The system's peak figure covers the whole life of the process and never falls. Earlier tests
    // could therefore hide or inflate the growth measured here, so an ordinary run skips this
    // test.
    if (!std::getenv("ZEL_MEASURE_MEMORY")) GTEST_SKIP() << "ZEL_MEASURE_MEMORY not set";
    constexpr std::uint64_t kSize = 20971520;
    zel::openGroup(panel_);
    // The history is loaded before the first reading, so its memory belongs to the baseline and
    // not to the send.
    ASSERT_TRUE(waitCount(3));
    const std::wstring path = sizedTestFile(L"twenty.bin", kSize);

    PROCESS_MEMORY_COUNTERS before{};
    before.cb = sizeof before;
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before));
    choose(path, zel::kChatFileButton);
    ASSERT_TRUE(waitIdle());
    PROCESS_MEMORY_COUNTERS after{};
    after.cb = sizeof after;
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after));
    EXPECT_EQ(boxes_->shown(), 0);
    // Confirms that the whole file arrived, so that a send which stopped early cannot pass for a
    // frugal one.
    const std::vector<std::string> blobs = storedBlobs("uploads");
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_EQ(zel::jsonInt(blobs[0], "size"), static_cast<int>(kSize));

    const double mb = 1024.0 * 1024.0;
    const double peak = static_cast<double>(after.PeakWorkingSetSize);
    const double start = static_cast<double>(before.WorkingSetSize);
    // Growth runs from the current working set before the send to the peak after it, and is held
    // at zero if the peak is not higher. A peak reached before the send counts as growth too, so
    // the figure can come out too high but not hide a rise in the peak.
    const double growth = peak > start ? peak - start : 0.0;
    std::printf("upload memory: file %.1f MB; working set before %.1f MB (peak so far %.1f MB); "
                "peak %.1f MB (%.2f x file size); peak growth during the send %.1f MB "
                "(%.2f x file size)\n",
                kSize / mb, start / mb, static_cast<double>(before.PeakWorkingSetSize) / mb,
                peak / mb, peak / kSize, growth / mb, growth / kSize);
    std::fflush(stdout);
    // Streaming keeps the send far below one copy of the file.
    EXPECT_LT(growth, 0.5 * kSize);
    DeleteFileW(path.c_str());
}

} // namespace
