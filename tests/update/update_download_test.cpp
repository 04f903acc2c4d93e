// The download pipeline: only a whole, genuine and newer build becomes
// update-new.exe; every failure leaves no file.
#include "update/update_download_win.h"

#include "core/json.h"
#include "core/text.h"
#include "itest/itest_env_win.h"
#include "update/update_check.h"
#include "update/update_files.h"
#include "update/version.h"
#include "update_env_win.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zel;
using namespace zeltest;

namespace {

// The defaults describe a whole 200 response. Passing false for the second argument marks the
// transfer as broken off whatever the body holds, and status 0 stands for a request that got no
// HTTP answer.
HttpResult answer(std::string body, bool complete = true, int status = 200) {
    HttpResult r;
    r.status = status;
    r.body = std::move(body);
    r.complete = complete;
    return r;
}

// The response is captured by value, so the returned fetch owns it and can outlive the argument.
// It never reports progress.
UpdateFetch serving(HttpResult r) {
    return [r](const UpdateProgress&) { return r; };
}

// The keys are loaded anew for each test. A fatal failure in SetUp keeps the test body from
// running, so the tests can use the keys without checking them again.
class UpdateDownload : public ::testing::Test {
  protected:
    void SetUp() override {
        keys_ = UpdateKeys::load();
        ASSERT_TRUE(keys_.complete()) << "update-keys of the build are missing";
    }

    UpdatePlace placeIn(const std::wstring& folder) const {
        UpdatePlace p;
        p.exePath = folder + L"\\zelwall.exe";
        p.publicKey = keys_.releaseKey;
        p.running = {1, 8, 8, 0};
        return p;
    }

    UpdateKeys keys_;
};

TEST_F(UpdateDownload, GenuineNewerBuildBecomesTheDownload) {
    // The name mixes a space, parentheses and Chinese characters, so the path has to survive as
    // wide text all the way to the written file.
    const std::wstring folder = freshFolder("zel wall (1) 更新");
    const UpdatePlace place = placeIn(folder);
    std::vector<std::uint64_t> seen;
    UpdateFetch fetch = [&](const UpdateProgress& progress) {
        progress(10, keys_.standin.size()); // the pipeline passes the caller's callback on
        return answer(keys_.standin);
    };
    UpdateDownloadResult r =
        downloadUpdate(fetch, keys_.releaseSig, place, [&](std::uint64_t got, std::uint64_t total) {
            seen.push_back(got);
            seen.push_back(total);
        });
    ASSERT_EQ(r.outcome, UpdateOutcome::Ready) << r.text;
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.downloadPath, folder + L"\\update-new.exe");
    // Exactly one pair is expected, so this also fails if the pipeline adds progress calls of its
    // own to the one made by the fetch.
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{10, keys_.standin.size()}));
    // Compares the complete listing, so a partial file left beside the finished download fails the
    // test too.
    EXPECT_EQ(listFolder(folder), std::vector<std::wstring>{L"update-new.exe"});

    std::string written;
    ASSERT_TRUE(readBytes(folder + L"\\update-new.exe", written));
    EXPECT_TRUE(written == keys_.standin);
}

// A build that is genuine but not newer than the running one is refused
// before anything is written: a compromised server (or anyone on the way of
// a plain-HTTP server address) cannot bring back an older signed build.
TEST_F(UpdateDownload, NoBuildThatIsNotNewerIsTaken) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string signature;
        BuildVersion running;
        UpdateOutcome want;
    };
    const Case cases[] = {
        {"older signed build",
         keys_.older,
         keys_.olderSig,
         {1, 8, 8, 0},
         UpdateOutcome::VersionError},
        {"the same version",
         keys_.standin,
         keys_.releaseSig,
         {1, 9, 0, 0},
         UpdateOutcome::VersionError},
        {"running a newer one",
         keys_.standin,
         keys_.releaseSig,
         {1, 9, 0, 1},
         UpdateOutcome::VersionError},
        {"a newer build", keys_.standin, keys_.releaseSig, {1, 8, 9, 65535}, UpdateOutcome::Ready},
        {"the older build over an older running one",
         keys_.older,
         keys_.olderSig,
         {1, 8, 6, 0},
         UpdateOutcome::Ready},
    };
    for (const Case& c : cases) {
        // Each case uses the same folder name, so the check for an empty listing relies on
        // freshFolder clearing what an earlier Ready case wrote.
        const std::wstring folder = freshFolder("versions");
        UpdatePlace place = placeIn(folder);
        place.running = c.running;
        UpdateDownloadResult r = downloadUpdate(serving(answer(c.bytes)), c.signature, place);
        EXPECT_EQ(r.outcome, c.want) << c.name;
        if (c.want == UpdateOutcome::VersionError) {
            EXPECT_EQ(r.text, "更新包版本不高于当前版本，已取消更新") << c.name;
            EXPECT_TRUE(listFolder(folder).empty()) << c.name;
        }
    }

    // The console's own version is what the running build goes by.
    BuildVersion own{};
    ASSERT_TRUE(parseBuildVersion(currentVersion, own));
    EXPECT_EQ(currentUpdatePlace().running, own);
    const std::wstring folder = freshFolder("versions");
    UpdatePlace place = currentUpdatePlace();
    // Only the path is redirected, which keeps the download away from the test executable's own
    // folder. The key and the running version remain those of the real build, and they decide the
    // two results below.
    place.exePath = folder + L"\\zelwall.exe";
    EXPECT_EQ(downloadUpdate(serving(answer(keys_.older)), keys_.olderSig, place).outcome,
              UpdateOutcome::VersionError);
    EXPECT_EQ(downloadUpdate(serving(answer(keys_.standin)), keys_.releaseSig, place).outcome,
              UpdateOutcome::Ready);
}

TEST_F(UpdateDownload, RefusedDownloadsLeaveNoFile) {
    std::string tampered = keys_.standin;
    tampered[tampered.size() / 2] ^= 0x01;
    std::string rawSig;
    ASSERT_TRUE(base64Decode(keys_.releaseSig, rawSig));
    struct Case {
        const char* name;
        HttpResult got;
        std::string signature;
        std::string key;
        UpdateOutcome want;
        const char* text;
    };
    // A transfer marked incomplete is a network error even when its body is whole and its
    // signature matches, so completeness takes precedence over the signature result. An empty body
    // counts as a network error as well, despite status 200. The signature failures, from a
    // missing signature to a build without a key, share one outcome and one text.
    const Case cases[] = {
        {"tampered", answer(tampered), keys_.releaseSig, keys_.releaseKey,
         UpdateOutcome::SignatureError, "更新包签名校验失败，已取消更新"},
        {"unsigned", answer(keys_.standin), "", keys_.releaseKey, UpdateOutcome::SignatureError,
         "更新包签名校验失败，已取消更新"},
        {"truncated signature", answer(keys_.standin), base64Encode(rawSig.substr(0, 63)),
         keys_.releaseKey, UpdateOutcome::SignatureError, "更新包签名校验失败，已取消更新"},
        {"signed by another key", answer(keys_.standin), keys_.otherSig, keys_.releaseKey,
         UpdateOutcome::SignatureError, "更新包签名校验失败，已取消更新"},
        {"build trusts no key", answer(keys_.standin), keys_.releaseSig, "",
         UpdateOutcome::SignatureError, "更新包签名校验失败，已取消更新"},
        {"cut short", answer(keys_.standin.substr(0, 5000), false), keys_.releaseSig,
         keys_.releaseKey, UpdateOutcome::NetworkError, "更新包下载失败：网络错误"},
        {"whole but cut short before the signature check", answer(keys_.standin, false),
         keys_.releaseSig, keys_.releaseKey, UpdateOutcome::NetworkError,
         "更新包下载失败：网络错误"},
        {"empty", answer(""), keys_.releaseSig, keys_.releaseKey, UpdateOutcome::NetworkError,
         "更新包下载失败：网络错误"},
        {"refused", answer("", true, 0), keys_.releaseSig, keys_.releaseKey,
         UpdateOutcome::NetworkError, "更新包下载失败：网络错误"},
    };
    for (const Case& c : cases) {
        const std::wstring folder = freshFolder("refused");
        UpdatePlace place = placeIn(folder);
        place.publicKey = c.key;
        UpdateDownloadResult r = downloadUpdate(serving(c.got), c.signature, place);
        EXPECT_EQ(r.outcome, c.want) << c.name;
        EXPECT_EQ(r.text, c.text) << c.name;
        EXPECT_TRUE(r.downloadPath.empty()) << c.name;
        EXPECT_TRUE(listFolder(folder).empty()) << c.name;
    }
}

TEST_F(UpdateDownload, UnwritableFolderReportsAndLeavesNothing) {
    // The folder does not exist.
    const std::wstring missing = freshFolder("unwritable") + L"\\no such folder";
    UpdateDownloadResult r =
        downloadUpdate(serving(answer(keys_.standin)), keys_.releaseSig, placeIn(missing));
    EXPECT_EQ(r.outcome, UpdateOutcome::WriteError);
    EXPECT_EQ(r.text, "无法写入更新文件");

    // update-new.exe cannot be replaced (a folder holds the name): the
    // partial file goes too.
    std::wstring folder = freshFolder("download is a folder");
    ASSERT_TRUE(CreateDirectoryW((folder + L"\\update-new.exe").c_str(), nullptr));
    r = downloadUpdate(serving(answer(keys_.standin)), keys_.releaseSig, placeIn(folder));
    EXPECT_EQ(r.outcome, UpdateOutcome::WriteError);
    EXPECT_EQ(r.text, "无法写入更新文件");
    // The directory itself is the one expected entry; a remaining update-new.exe.part would show
    // up as a second.
    EXPECT_EQ(listFolder(folder), std::vector<std::wstring>{L"update-new.exe"});
}

// Both names are occupied by stale files beforehand. The listing proves that the old partial file
// is gone, and the byte comparison proves that the old download was replaced and not kept or
// appended to.
TEST_F(UpdateDownload, LeftoversOfAnEarlierAttemptAreReplaced) {
    const std::wstring folder = freshFolder("leftovers");
    ASSERT_TRUE(writeBytes(folder + L"\\update-new.exe", "old download"));
    ASSERT_TRUE(writeBytes(folder + L"\\update-new.exe.part", "old partial"));
    UpdateDownloadResult r =
        downloadUpdate(serving(answer(keys_.standin)), keys_.releaseSig, placeIn(folder));
    ASSERT_EQ(r.outcome, UpdateOutcome::Ready);
    EXPECT_EQ(listFolder(folder), std::vector<std::wstring>{L"update-new.exe"});
    std::string written;
    ASSERT_TRUE(readBytes(folder + L"\\update-new.exe", written));
    EXPECT_TRUE(written == keys_.standin);
}

TEST_F(UpdateDownload, CurrentPlaceIsThisProcess) {
    UpdatePlace p = currentUpdatePlace();
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(p.exePath, self);
    EXPECT_EQ(p.publicKey, keys_.releaseKey);
    EXPECT_EQ(p.running, (BuildVersion{1, 8, 8, 0}));
}

// Against the substitute server, through the admin token calls.
class UpdateServer : public ServerTest {
  protected:
    // The base class goes first because the token comes from the development server. The admin
    // calls in the tests take no token argument; they pick it up from the identity set on this
    // thread, so it must be in place before the first request.
    void SetUp() override {
        ServerTest::SetUp();
        keys_ = UpdateKeys::load();
        ASSERT_TRUE(keys_.complete());
        token_ = devserverAdminToken();
        ASSERT_FALSE(token_.empty());
        Session s;
        s.adminToken = token_;
        s.isAdmin = true;
        setThreadIdentity(s);
    }
    // Drops the identity so that the admin token does not carry over to later tests on the same
    // thread.
    void TearDown() override { clearThreadContext(); }

    // The server keeps fields that a call leaves out: the tests send signature and content once
    // and afterwards change only the mode or the delay.
    void configure(const std::string& fields) {
        ControlReply r = devserverControl("POST", "/update", fields);
        ASSERT_EQ(r.status, 200) << r.body;
    }

    // Stores the folder in folder_ for the caller's checks, so it always refers to the latest
    // download. The fetch makes a real request to the server and ignores the progress callback.
    UpdateDownloadResult download(const std::string& folderName, const std::string& signature) {
        folder_ = freshFolder(folderName);
        UpdatePlace place;
        place.exePath = folder_ + L"\\zelwall.exe";
        place.publicKey = keys_.releaseKey;
        place.running = {1, 8, 8, 0};
        auto fetch = [](const UpdateProgress&) { return adminGetResult(kUpdateDownloadPath); };
        return downloadUpdate(fetch, signature, place);
    }

    UpdateKeys keys_;
    std::string token_;
    std::wstring folder_;
};

TEST_F(UpdateServer, CheckTargetAndAnswer) {
    // The signature and the file go into the JSON text by plain concatenation, which works because
    // base64 contains no character that JSON needs escaped.
    configure(R"({"hasUpdate":true,"latest":"1.9.0","notes":"修复问题","signature":")" +
              keys_.releaseSig + R"(","content":")" + base64Encode(keys_.standin) + "\"}");
    // Taken after the configuration and just before the check, so the journal slice holds this one
    // request; a repeated request would break the count of one.
    int seq = devserverJournalSeq();
    UpdateInfo info = readUpdateInfo(adminGet(updateCheckPath()));
    EXPECT_TRUE(info.hasUpdate);
    EXPECT_EQ(info.latest, "1.9.0");
    EXPECT_EQ(info.notes, "修复问题");
    EXPECT_EQ(info.signature, keys_.releaseSig);
    auto entries = journalSince(seq);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(jsonString(entries[0], "target"),
              "/im/admin/version?channel=master&current=1.8.8&adminToken=" + urlEncode(token_));

    // No answer reads as no update.
    devserverForce(R"({"path":"/admin/version","status":500})");
    EXPECT_FALSE(readUpdateInfo(adminGet(updateCheckPath())).hasUpdate);
    configure(R"({"mode":"unsigned"})");
    EXPECT_EQ(readUpdateInfo(adminGet(updateCheckPath())).signature, "");
}

TEST_F(UpdateServer, DownloadsPerServedFile) {
    configure(R"({"hasUpdate":true,"latest":"1.9.0","signature":")" + keys_.releaseSig +
              R"(","content":")" + base64Encode(keys_.standin) + "\"}");
    struct Case {
        const char* name;
        const char* setting;
        const char* force; // forced rule for the download, or ""
        UpdateOutcome want;
    };
    // Settings carry over from case to case, so the tampered case sets slow_ms back to 0 after the
    // slow one. The last two force a rule on the download path alone, which leaves the preceding
    // version check answered normally and still able to supply the signature.
    const Case cases[] = {
        {"good", R"({"mode":"good"})", "", UpdateOutcome::Ready},
        {"slow", R"({"mode":"good","slow_ms":1500})", "", UpdateOutcome::Ready},
        {"tampered", R"({"mode":"tampered","slow_ms":0})", "", UpdateOutcome::SignatureError},
        {"cut short", R"({"mode":"good"})", R"({"path":"/admin/download/master","cut":true})",
         UpdateOutcome::NetworkError},
        {"refused", R"({"mode":"good"})", R"({"path":"/admin/download/master","status":500})",
         UpdateOutcome::NetworkError},
    };
    for (const Case& c : cases) {
        configure(c.setting);
        if (*c.force) devserverForce(c.force);
        // The signature comes from the server's own answer and not from keys_, so each case runs
        // the same sequence as a real update: check first, then download with what the check
        // returned.
        UpdateInfo info = readUpdateInfo(adminGet(updateCheckPath()));
        UpdateDownloadResult r = download("server", info.signature);
        EXPECT_EQ(r.outcome, c.want) << c.name << " " << r.text;
        if (c.want == UpdateOutcome::Ready) {
            std::string written;
            EXPECT_TRUE(readBytes(folder_ + L"\\update-new.exe", written)) << c.name;
            EXPECT_TRUE(written == keys_.standin) << c.name;
        } else {
            EXPECT_TRUE(listFolder(folder_).empty()) << c.name;
        }
    }

    // Unsigned: the check carries no signature, so nothing is written.
    configure(R"({"mode":"unsigned"})");
    UpdateInfo info = readUpdateInfo(adminGet(updateCheckPath()));
    // Makes sure that the server really offered an update, since otherwise the empty signature
    // could just as well come from a failed check.
    ASSERT_TRUE(info.hasUpdate);
    UpdateDownloadResult r = download("server", info.signature);
    EXPECT_EQ(r.outcome, UpdateOutcome::SignatureError);
    EXPECT_TRUE(listFolder(folder_).empty());
}

} // namespace
