#include "core/text.h"
#include "ui/chat/attachment_rules.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

// An exchange that completed with status 200. The last member is what separates it from a failed
// or cut-off one, which the cases below write out with false.
HttpResult answered(std::string body) {
    return HttpResult{200, std::move(body), true};
}

// The type depends on what follows the last dot in the whole path, ignoring case, with JPEG for
// anything unknown. "a.png.bak" is judged by "bak", and "C:\my.png\photo" by "png\photo".
TEST(AttachmentMime, PictureByExtensionOfWholePath) {
    const std::pair<const char*, const char*> cases[] = {
        {"photo.PNG", "image/png"},
        {"C:\\pics\\a.png", "image/png"},
        {"a.jpg", "image/jpeg"},
        {"a.JPEG", "image/jpeg"},
        {"a.webp", "image/webp"},
        {"a.WebP", "image/webp"},
        {"photo.gif", "image/jpeg"},
        {"photo", "image/jpeg"},
        {"C:\\my.folder\\photo", "image/jpeg"}, // "folder\photo" matches nothing
        {"C:\\my.png\\photo", "image/jpeg"},
        {"a.", "image/jpeg"},
        {"", "image/jpeg"},
        {"a.png.bak", "image/jpeg"},
    };
    for (const auto& [path, want] : cases)
        EXPECT_EQ(imageMimeType(path), want) << path;
}

// Unknown or missing extensions fall back to audio/mpeg, which is why "sample.mid" gets it. Opus
// files share the type of Ogg.
TEST(AttachmentMime, AudioByExtensionOfFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"voice.OPUS", "audio/ogg"}, {"take.m4a", "audio/mp4"},  {"sample.mid", "audio/mpeg"},
        {"a.mp3", "audio/mpeg"},     {"a.WAV", "audio/wav"},     {"a.flac", "audio/flac"},
        {"a.ogg", "audio/ogg"},      {"a.aac", "audio/aac"},     {"a.webm", "audio/webm"},
        {"noext", "audio/mpeg"},     {"x.tar.wav", "audio/wav"}, {"", "audio/mpeg"},
    };
    for (const auto& [name, want] : cases)
        EXPECT_EQ(audioMimeType(name), want) << name;
}

TEST(AttachmentSize, BoundsOfFilesAndClips) {
    struct Case {
        AttachmentKind kind;
        bool opened;
        std::uint64_t size;
        const char* notice;
    };
    // The limit itself is still allowed: 20971520 bytes pass and 20971521 do not. A file that did
    // not open is reported as such whatever its size, as the clip with size 5 shows. The picture
    // of 1 << 33 bytes needs a 64-bit size: cut to 32 bits it would be 0 and read as empty.
    const Case cases[] = {
        {AttachmentKind::File, true, 20971520, ""},
        {AttachmentKind::File, true, 20971521, "文件超过 20MB 限制"},
        {AttachmentKind::File, true, 1, ""},
        {AttachmentKind::File, true, 0, "文件为空"},
        {AttachmentKind::File, false, 0, "无法打开文件"},
        {AttachmentKind::VoiceClip, true, 20971520, ""},
        {AttachmentKind::VoiceClip, true, 20971521, "音频超过 20MB 限制"},
        {AttachmentKind::VoiceClip, true, 0, "音频文件为空"},
        {AttachmentKind::VoiceClip, false, 5, "无法打开音频文件"},
        {AttachmentKind::Picture, true, 20971521, ""}, // pictures have no limit
        {AttachmentKind::Picture, true, 1ull << 33, ""},
        {AttachmentKind::Picture, true, 0, "图片文件为空"},
        {AttachmentKind::Picture, false, 0, "无法打开图片文件"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(attachmentReadNotice(c.kind, c.opened, c.size), c.notice) << c.size;
        // attachmentSizeAllowed is not told whether the file opened, so the two functions are
        // compared just for opened files with content, where they must agree.
        if (c.opened && c.size > 0) {
            EXPECT_EQ(attachmentSizeAllowed(c.kind, c.size), std::string(c.notice).empty());
        }
    }
    EXPECT_EQ(kAttachmentSizeLimit, 20u * 1024 * 1024);
}

TEST(AttachmentDialog, FiltersAndFilterText) {
    auto pictures = attachmentDialogFilters(AttachmentKind::Picture);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].label, "图片");
    EXPECT_EQ(pictures[0].patterns, "*.jpg;*.jpeg;*.png;*.webp");

    auto files = attachmentDialogFilters(AttachmentKind::File);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].label, "所有文件");
    EXPECT_EQ(files[0].patterns, "*.*");

    auto audio = attachmentDialogFilters(AttachmentKind::VoiceClip);
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0].label, "音频文件");
    EXPECT_EQ(audio[0].patterns, "*.mp3;*.wav;*.flac;*.opus;*.m4a;*.ogg;*.aac;*.webm");
    EXPECT_EQ(audio[1].label, "所有文件");

    // Entries separated by NUL and the list closed by an extra NUL.
    std::wstring text = fileDialogFilterText(audio);
    // The NULs are appended one by one because a wide literal converted to a string would end at
    // its first NUL.
    std::wstring want = toWide("音频文件");
    want += L'\0';
    want += L"*.mp3;*.wav;*.flac;*.opus;*.m4a;*.ogg;*.aac;*.webm";
    want += L'\0';
    want += toWide("所有文件");
    want += L'\0';
    want += L"*.*";
    want += L'\0';
    want += L'\0';
    EXPECT_EQ(text, want);
}

// Both kinds of slash separate components, also when mixed in one path. A path that ends in one
// has an empty name.
TEST(AttachmentName, LastComponentOfPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Users\\a\\报告.pdf", "报告.pdf"},
        {"/tmp/x/y.bin", "y.bin"},
        {"C:\\mixed/dir\\last", "last"},
        {"bare.txt", "bare.txt"},
        {"C:\\dir\\", ""},
        {"", ""},
    };
    for (const auto& [path, want] : cases)
        EXPECT_EQ(fileNameOfPath(path), want) << path;
}

TEST(AttachmentDataUrl, PrefixAndBase64OfRawBytes) {
    EXPECT_EQ(makeDataUrl("image/png", "abc"), "data:image/png;base64,YWJj");
    // The length is passed explicitly: the first byte is zero, so without it the string would be
    // empty.
    std::string bytes("\x00\xff\r\n\x1a", 5); // no text-mode translation
    std::string url = makeDataUrl("application/octet-stream", bytes);
    const std::string prefix = "data:application/octet-stream;base64,";
    ASSERT_EQ(url.compare(0, prefix.size(), prefix), 0);
    // The Base64 text has to stay on one line, as it goes into a JSON string.
    EXPECT_EQ(url.find('\n'), std::string::npos);
    std::string back;
    ASSERT_TRUE(base64Decode(url.substr(prefix.size()), back));
    EXPECT_EQ(back, bytes);
}

// Bodies are compared as whole text, so field order counts too. The clip body has no "kind",
// unlike the other two, and names are escaped for JSON.
TEST(AttachmentBodies, UploadsExactly) {
    EXPECT_EQ(pictureUploadBody("data:image/png;base64,QQ=="),
              R"({"kind":"image","dataUrl":"data:image/png;base64,QQ==","duration":0})");
    EXPECT_EQ(fileUploadBody("data:application/octet-stream;base64,QQ==", "a\"b.txt"),
              R"({"kind":"file","dataUrl":"data:application/octet-stream;base64,QQ==",)"
              R"("name":"a\"b.txt","duration":0})");
    EXPECT_EQ(clipUploadBody("声音.wav", "data:audio/wav;base64,QQ=="),
              R"({"name":"声音.wav","dataUrl":"data:audio/wav;base64,QQ==","duration":0})");
}

TEST(AttachmentBodies, MessagesByConversationKind) {
    struct Case {
        AttachmentTarget target;
        const char* path;
        const char* pictureBody;
        const char* fileTail;
    };
    // The kind decides which other member is used: the second for "p2p", the third for "room". The
    // unused "r9" and "p" must not turn up in the body. A room also has its own path, and its body
    // carries "roomId" in place of "kind".
    const Case cases[] = {
        {{"group", "", ""},
         "/send",
         R"({"image":"f\"1","msgType":"image","text":"","kind":"group"})",
         R"("kind":"group"})"},
        {{"p2p", "小\"明", "r9"},
         "/send",
         R"({"image":"f\"1","msgType":"image","text":"","kind":"p2p","to":"小\"明"})",
         R"("kind":"p2p","to":"小\"明"})"},
        {{"room", "p", "r\"9"},
         "/room/send",
         R"({"image":"f\"1","msgType":"image","text":"","roomId":"r\"9"})",
         R"("roomId":"r\"9"})"},
        {{"", "p", "r"},
         "/send", // any other kind goes to the group
         R"({"image":"f\"1","msgType":"image","text":"","kind":"group"})",
         R"("kind":"group"})"},
    };
    for (const Case& c : cases) {
        AttachmentRequest pic = pictureMessageRequest(c.target, "f\"1");
        EXPECT_EQ(pic.path, c.path);
        EXPECT_EQ(pic.body, c.pictureBody);
        AttachmentRequest file = fileMessageRequest(c.target, "f\"1", "a\"b.txt", 20971520);
        EXPECT_EQ(file.path, c.path);
        // The opening is the same for all kinds of conversation, so a case supplies just the tail.
        // The size is written as a bare number.
        EXPECT_EQ(
            file.body,
            std::string(R"({"file":"f\"1","msgType":"file","name":"a\"b.txt","size":20971520,)"
                        R"("mime":"application/octet-stream","text":"",)") +
                c.fileTail);
    }
}

// The caller supplies file, name, type and size of one clip; the other fields have fixed values.
// Quotes in the name are escaped.
TEST(AttachmentBodies, TrainingSubmission) {
    EXPECT_EQ(
        trainingSubmitBody("clips/7.wav", "my \"take\".wav", "audio/wav", 1234),
        R"({"framework":"sovits","note":"","clips":[{"file":"clips/7.wav",)"
        R"("name":"my \"take\".wav","mime":"audio/wav","size":1234,"duration":0,"text":""}]})");
}

TEST(AttachmentOutcome, UploadsNeedAnAnsweredFileValue) {
    struct Case {
        HttpResult r;
        const char* fileId;
        bool failed;
    };
    const Case cases[] = {
        {answered(R"({"file":"up/1.png"})"), "up/1.png", false},
        {answered(R"({"file":"a\"b"})"), "a\"b", false}, // raw; escaped when sent
        {answered("{}"), "", true},
        {answered(R"({"file":""})"), "", true},
        {answered(""), "", true},
        {HttpResult{0, "", false}, "", true},
        {HttpResult{500, "", false}, "", true},
        {HttpResult{200, R"({"file":"up/1.p)", false}, "", true}, // cut short
        {HttpResult{401, "", false}, "", false},                  // no notice: the login ends
    };
    for (const Case& c : cases) {
        UploadOutcome pic = pictureUploadOutcome(c.r);
        EXPECT_EQ(pic.fileId, c.fileId) << c.r.body;
        EXPECT_EQ(pic.notice, c.failed ? "图片上传失败" : "");
        UploadOutcome file = fileUploadOutcome(c.r);
        EXPECT_EQ(file.fileId, c.fileId);
        EXPECT_EQ(file.notice, c.failed ? "文件上传失败" : "");
    }
}

TEST(AttachmentOutcome, ClipUpload) {
    struct Case {
        HttpResult r;
        const char* fileId;
        const char* notice;
    };
    const Case cases[] = {
        {answered(R"({"clip":{"file":"c1","name":"x"}})"), "c1", ""},
        {answered(R"({"clip":{"name":"x"}})"), "", "音频上传失败：服务端未返回片段"},
        {answered(R"({"file":"top-level","error":""})"), "", "音频上传失败：服务端未返回片段"},
        {answered(R"({"error":"片段太短"})"), "", "音频上传失败：片段太短"},
        {HttpResult{0, "", false}, "", "音频上传失败：服务端未返回片段"},
        {HttpResult{403, "", false}, "", ""}, // the end of the login says it
    };
    for (const Case& c : cases) {
        UploadOutcome o = clipUploadOutcome(c.r);
        EXPECT_EQ(o.fileId, c.fileId) << c.r.body;
        EXPECT_EQ(o.notice, c.notice) << c.r.body;
    }
}

// A message or submission counts only when the server confirmed it; every
// other answer is reported as failed, and a 401 or 403 leaves the notice to
// the end of the login.
TEST(AttachmentOutcome, SendAndSubmitReportFailedExchanges) {
    struct Case {
        HttpResult r;
        const char* sendNotice;
        const char* submitNotice;
    };
    const Case cases[] = {
        {answered(R"({"ok":true})"), "", "训练任务已提交：voice.wav"},
        {answered(R"({"ok":true,"error":""})"), "", "训练任务已提交：voice.wav"},
        {answered(""), "发送失败：应答无效", "训练任务提交失败：应答无效"},
        {answered(R"({"error":""})"), "发送失败：应答无效", "训练任务提交失败：应答无效"},
        {answered("<html>502</html>"), "发送失败：应答无效", "训练任务提交失败：应答无效"},
        {answered(R"({"error":"已被禁言"})"), "发送失败：已被禁言", "训练任务提交失败：已被禁言"},
        {HttpResult{0, "", false}, "发送失败：网络错误", "训练任务提交失败：网络错误"},
        {HttpResult{200, R"({"ok":tr)", false}, "发送失败：网络错误", "训练任务提交失败：网络错误"},
        {HttpResult{502, "", false}, "发送失败：服务器返回状态 502",
         "训练任务提交失败：服务器返回状态 502"},
        {HttpResult{401, "", false}, "", ""},
        {HttpResult{403, "", false}, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageSendNotice(c.r), c.sendNotice) << c.r.status << " " << c.r.body;
        EXPECT_EQ(trainingSubmitNotice(c.r, "voice.wav"), c.submitNotice) << c.r.status;
    }
}

} // namespace
