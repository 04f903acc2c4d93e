#include "core/text.h"
#include "ui/replays/replay_rules.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

TEST(ReplayTag, FileMimeAndHost) {
    struct Case {
        const char* tag;
        const char* file;
        const char* mime;
        const char* host;
    };
    // Fields go by position, so "\n\nhost" has an empty file and MIME type but still a host, and a
    // fourth line does not run into the host.
    const Case cases[] = {
        {"a.mp4\nvideo/mp4\n主播", "a.mp4", "video/mp4", "主播"},
        {"a.mp4\nvideo/mp4", "a.mp4", "video/mp4", ""},
        {"a.mp4", "", "", ""}, // no line feed: neither
        {"\n\nhost", "", "", "host"},
        {"f\nm\nh\nextra", "f", "m", "h"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        ReplayMedia m = replayMediaOfTag(c.tag);
        EXPECT_EQ(m.file, c.file) << c.tag;
        EXPECT_EQ(m.mime, c.mime) << c.tag;
        EXPECT_EQ(replayHostOfTag(c.tag), c.host) << c.tag;
    }
}

TEST(ReplayFormat, ExtensionThenMime) {
    struct Case {
        const char* file;
        const char* mime;
        const char* ext;
    };
    // A known suffix wins over the MIME type in any letter case: "rec.Mov" with video/mp4 gives
    // mov. Otherwise the MIME type decides, so "rec.avi" with video/webm gives webm.
    // "rec.mp4.part" ends in an unknown suffix and has no MIME type, hence no extension.
    const Case cases[] = {
        {"rec.MP4", "", "mp4"},
        {"rec.Mov", "video/mp4", "mov"},
        {"rec.webm", "", "webm"},
        {"rec.avi", "video/webm", "webm"},
        {"rec", "video/quicktime", "mov"},
        {"rec", "video/mp4", "mp4"},
        {"rec", "video/x-msvideo", ""},
        {"rec.mp4.part", "", ""},
        {"rec", "VIDEO/MP4", ""}, // MIME compared exactly
        {"", "", ""},
        {"a.b/rec", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replayExtension(c.file, c.mime), c.ext) << c.file << " " << c.mime;
}

// A replay id names one file in the cache folder and nothing else.
TEST(ReplayCache, IdRule) {
    // Device names are refused in any case, also with a suffix or trailing blank ("Nul.txt", "aux
    // "), while lookalikes such as "com10" pass. The explicit length 3 keeps the NUL inside the
    // string; without it the id would be a plain "a", which is valid.
    const std::pair<std::string, bool> cases[] = {
        {"r1", true},
        {"live-2024-05-01_ab", true},
        {"直播回放1", true},
        {"a.b", true},
        {"..a", true},
        {"console", true},
        {"COM0", true},
        {"com10", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a\\b", false},
        {"..\\..\\evil", false},
        {"a/b", false},
        {"../x", false},
        {"C:x", false},
        {"x:stream", false},
        {"a*b", false},
        {"a?b", false},
        {"a\"b", false},
        {"a<b", false},
        {"a>b", false},
        {"a|b", false},
        {std::string("a\x01"), false},
        {std::string("a\0b", 3), false},
        {"CON", false},
        {"con", false},
        {"Nul.txt", false},
        {"aux ", false},
        {"PRN .x", false},
        {"COM1", false},
        {"lpt9", false},
        {"COM\xC2\xB9", false},
        {"CONIN$", false},
    };
    for (const auto& [id, safe] : cases) {
        EXPECT_EQ(isSafeReplayId(id), safe) << id;
        // A refused id must also give an empty name and path, so a caller that skips the id check
        // still gets no file to write to.
        EXPECT_EQ(replayCacheFileName(id, "mp4").empty(), !safe) << id;
        EXPECT_EQ(replayCachePath(L"C:\\Temp\\", id, "mp4").empty(), !safe) << id;
    }
}

TEST(ReplayCache, FolderAndPath) {
    EXPECT_EQ(replayCacheFolder(L"C:\\Users\\张\\AppData\\Local\\Temp\\"),
              L"C:\\Users\\张\\AppData\\Local\\Temp\\zel-live");
    // A missing final backslash is added, and one already there is not doubled.
    EXPECT_EQ(replayCacheFolder(L"C:\\Temp"), L"C:\\Temp\\zel-live");
    EXPECT_EQ(replayCachePath(L"C:\\Temp\\", "r7", "webm"), L"C:\\Temp\\zel-live\\r7.webm");
    EXPECT_EQ(replayCachePath(L"C:\\Temp\\", "回放", "mp4"),
              L"C:\\Temp\\zel-live\\" + toWide("回放") + L".mp4");
    // Without an extension there is no name, even for a good id.
    EXPECT_EQ(replayCacheFileName("r7", ""), "");
    EXPECT_EQ(replayCacheFileName("r7", "mov"), "r7.mov");
}

TEST(ReplayCache, CachedCopySizeBounds) {
    // Usable sizes run from 1 to 4294967295; the next value no longer fits in 32 bits.
    const std::pair<std::uint64_t, bool> cases[] = {
        {0, false},
        {1, true},
        {4294967295ull, true},
        {4294967296ull, false},
    };
    for (const auto& [size, usable] : cases)
        EXPECT_EQ(replayCachedCopyUsable(size), usable) << size;
}

TEST(ReplayRequests, DownloadAndDelete) {
    EXPECT_EQ(replayDownloadPath("a.mp4"), "/live/file?file=a.mp4");
    EXPECT_EQ(replayDownloadPath("录像 1.mp4"), "/live/file?file=%E5%BD%95%E5%83%8F%201.mp4");
    // A raw & or = would split the query into further parameters.
    EXPECT_EQ(replayDownloadPath("a&b=c"), "/live/file?file=a%26b%3Dc");
    EXPECT_EQ(replayDeleteBody("r\"1"), R"({"id":"r\"1"})");
    EXPECT_EQ(kReplayDeletePath, "/live/delete");
}

// Only a whole answered body that is not the server's own document may
// become the cached copy.
TEST(ReplayRequests, DownloadUsable) {
    struct Case {
        HttpResult r;
        bool usable;
    };
    const Case cases[] = {
        {{200,
          std::string("\0\0\0\x18"
                      "ftypisom",
                      12),
          true},
         true},
        {{200, "\x1a\x45\xdf\xa3webm", true}, true},
        {{200, "", true}, false},
        {{200, "partial", false}, false},
        {{404, "", false}, false},
        {{0, "", false}, false},
        // An error object, a filler, a gateway's page: not a recording.
        {{200, R"({"ok":false,"error":"回放文件不存在"})", true}, false},
        {{200, "\r\n  {\"pad\":\"xxxx\"}", true}, false},
        {{200, "<html><body>502 Bad Gateway</body></html>", true}, false},
        {{200, " \n", true}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replayDownloadUsable(c.r), c.usable) << c.r.status << " " << c.r.body.size();
}

TEST(ReplayDelete, HostCheckAndQuestion) {
    struct Case {
        const char* tag;
        const char* me;
        bool admin;
        bool allowed;
    };
    // Names must match whole, so "小红x" is not the host "小红". An admin passes even when the tag has
    // no host.
    const Case cases[] = {
        {"f.mp4\nvideo/mp4\n小红", "小红", false, true},
        {"f.mp4\nvideo/mp4\n小红", "小明", false, false},
        {"f.mp4\nvideo/mp4\n小红", "小红x", false, false},
        {"f.mp4\nvideo/mp4", "小明", false, false}, // no host line
        {"f.mp4\nvideo/mp4\n小红", "", true, true},
        {"", "", true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replayDeleteAllowed(c.tag, c.me, c.admin), c.allowed) << c.tag << " " << c.me;

    ListRow row{"r1", toWide("期末复习"), L"", ""};
    EXPECT_EQ(replayDeleteQuestion(row), "确认删除回放「期末复习」？删除后不可恢复。");
    EXPECT_EQ(kReplayNotHostText, "仅主播本人或管理员可删除");
    EXPECT_EQ(kReplayWriteErrorText, "下载失败：无法写入本地文件");
}

} // namespace
