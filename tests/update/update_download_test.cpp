// The download pipeline: the body goes into a held file beside the program
// as it arrives; only a whole, genuine and newer build is kept (held until it
// takes the program's place, and nobody else can change it meanwhile); every
// failure leaves no file.
#include "update/update_download_win.h"

#include "core/json.h"
#include "core/text.h"
#include "itest/itest_env_win.h"
#include "update/update_check.h"
#include "update/update_files.h"
#include "update/update_swap_win.h"
#include "update/version.h"
#include "update_env_win.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zel;
using namespace zeltest;

namespace {

// The defaults describe a plain success, status 200 and complete, so a test names only what goes
// wrong. The complete flag is apart from the body: answer(keys_.standin, false) carries every byte
// and still counts as cut off.
HttpResult answer(std::string body, bool complete = true, int status = 200) {
    HttpResult r;
    r.status = status;
    r.body = std::move(body);
    r.complete = complete;
    return r;
}

// Hands the answer's body to the sink in pieces, as the transport does.
HttpResult feed(const HttpResult& r, const BodySink& sink) {
    // Status and the flags are copied, but the body is cleared: the bytes reach the pipeline
    // through the sink alone, never through the result. An empty body calls the sink zero times.
    HttpResult out = r;
    out.body.clear();
    for (std::size_t at = 0; at < r.body.size(); at += 8192)
        if (!sink(std::string_view(r.body).substr(at, 8192))) {
            out.complete = false;
            break;
        }
    return out;
}

UpdateFetch serving(HttpResult r) {
    // The answer is captured by value because the fetch is called after serving has returned.
    // Progress and the limit are ignored, so a test that wants an oversized body must set tooLarge
    // itself or bring its own fetch.
    return
        [r](const UpdateProgress&, const BodySink& sink, std::uint64_t) { return feed(r, sink); };
}

// A download's own name in `folder`: update-new-<32 hex digits>.part.
bool isHeldDownloadPath(const std::wstring& folder, const std::wstring& path) {
    if (path.rfind(folder + L"\\update-new-", 0) != 0) return false;
    const std::string name = toUtf8(path.substr(folder.size() + 1));
    // 48 is the full length of the name: 11 characters for "update-new-", 32 digits and 5 for
    // ".part". isUpdateLeftoverName must accept it too, which ties the names the download makes to
    // the ones recognised as leftovers.
    return isUpdateLeftoverName(name) && name.size() == 48;
}

// A read that shares everything, as it must to read a file someone holds.
std::string readShared(const std::wstring& path) {
    std::string out;
    // Windows refuses an open whose share flags don't allow the access another handle already has.
    // Leaving out FILE_SHARE_WRITE or FILE_SHARE_DELETE could make this read fail only because the
    // holder can write or delete.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that can't be opened reads as an empty string, the same as an empty file. Comparing
    // with a non-empty build therefore fails as it should, but an expected "" would prove nothing.
    if (h == INVALID_HANDLE_VALUE) return out;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0)
        out.append(buf, got);
    CloseHandle(h);
    return out;
}

// A folder with the running program in it (its rights are what the download
// gets).
std::wstring programFolder(const std::string& name) {
    const std::wstring folder = freshFolder(name);
    // The text is a marker: the swap test looks for it in update-old.exe to show that the former
    // program was moved aside and not lost.
    writeBytes(folder + L"\\zelwall.exe", "the running build");
    return folder;
}

// The whole folder listing is compared with this, so a leftover under any name fails the test, not
// just one that looks like a download.
const std::vector<std::wstring> kOnlyTheProgram = {L"zelwall.exe"};

class UpdateDownload : public ::testing::Test {
  protected:
    void SetUp() override {
        keys_ = UpdateKeys::load();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with empty keys
        // and reports misleading signature errors.
        ASSERT_TRUE(keys_.complete()) << "update-keys of the build are missing";
    }

    UpdatePlace placeIn(const std::wstring& folder) const {
        UpdatePlace p;
        p.exePath = folder + L"\\zelwall.exe";
        p.publicKey = keys_.releaseKey;
        p.running = {1, 8, 8, 0};
        p.sizeLimit = kUpdateSizeLimit;
        return p;
    }

    UpdateKeys keys_;
};

// The full successful path, with a custom fetch that also checks what the pipeline hands to it:
// the limit from the place and the caller's own progress callback. The folder name has spaces,
// brackets and non-ASCII characters, so the path has to survive as wide text.
TEST_F(UpdateDownload, GenuineNewerBuildIsHeldBesideTheProgram) {
    const std::wstring folder = programFolder("zel wall (1) 更新");
    const UpdatePlace place = placeIn(folder);
    std::vector<std::uint64_t> seen;
    UpdateFetch fetch = [&](const UpdateProgress& progress, const BodySink& sink,
                            std::uint64_t limit) {
        EXPECT_EQ(limit, kUpdateSizeLimit);
        progress(10, keys_.standin.size()); // the pipeline passes the caller's callback on
        return feed(answer(keys_.standin), sink);
    };
    UpdateDownloadResult r =
        downloadUpdate(fetch, keys_.releaseSig, place, [&](std::uint64_t got, std::uint64_t total) {
            // Both numbers go into one flat list, so the later comparison also shows that the
            // callback ran exactly once, with 10 and the build's size, and that the pipeline made
            // no progress calls of its own.
            seen.push_back(got);
            seen.push_back(total);
        });
    ASSERT_EQ(r.outcome, UpdateOutcome::Ready) << r.text;
    EXPECT_EQ(r.text, "");
    EXPECT_TRUE(r.download.isOpen());
    EXPECT_TRUE(isHeldDownloadPath(folder, r.download.path())) << toUtf8(r.download.path());
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{10, keys_.standin.size()}));
    EXPECT_EQ(listFolder(folder).size(), 2u); // the program and the held download
    // EXPECT_TRUE over == is used because EXPECT_EQ would print both whole binaries when they
    // differ.
    EXPECT_TRUE(readShared(r.download.path()) == keys_.standin);

    // Two downloads never share a name.
    UpdateDownloadResult second =
        downloadUpdate(serving(answer(keys_.standin)), keys_.releaseSig, place);
    ASSERT_EQ(second.outcome, UpdateOutcome::Ready);
    EXPECT_NE(second.download.path(), r.download.path());

    // A download let go of is gone.
    const std::wstring held = r.download.path();
    r.download.discard();
    second.download.discard();
    EXPECT_EQ(listFolder(folder), kOnlyTheProgram);
}

// The bytes checked are the bytes that start: between the download and its
// swap nobody can open the held file for writing, rename it, delete it or
// put another file under its name; files planted under the names earlier
// builds used play no part; the program's name then holds exactly the
// verified bytes, and the file has the program's rights.
TEST_F(UpdateDownload, TheVerifiedBuildCannotBeChangedBeforeItTakesThePlace) {
    const std::wstring folder = programFolder("held");
    const std::wstring exe = folder + L"\\zelwall.exe";
    const std::wstring planted = folder + L"\\planted.exe";
    ASSERT_TRUE(writeBytes(planted, "someone else's program"));
    for (const wchar_t* name : {L"update-new.exe", L"update-new.exe.part"})
        ASSERT_TRUE(writeBytes(folder + L"\\" + name, "someone else's program"));
    // Read before the download, while the name still belongs to the original program. After the
    // swap the same path is another file, and comparing that with itself would show nothing.
    const std::vector<std::string> programRights = daclEntries(exe);

    UpdateDownloadResult r =
        downloadUpdate(serving(answer(keys_.standin)), keys_.releaseSig, placeIn(folder));
    ASSERT_EQ(r.outcome, UpdateOutcome::Ready) << r.text;
    const std::wstring held = r.download.path();
    ASSERT_TRUE(isHeldDownloadPath(folder, held)) << toUtf8(held);

    struct Attempt {
        const char* what;
        DWORD access;
    };
    // Each access is tried alone. GENERIC_WRITE already includes appending, but a handle asking
    // only for FILE_APPEND_DATA or DELETE is a separate request that could be granted where the
    // broad one is refused.
    const Attempt opens[] = {
        {"write", GENERIC_WRITE},
        {"append", FILE_APPEND_DATA},
        {"rename or delete", DELETE},
    };
    for (const Attempt& a : opens) {
        // This open shares everything, so a refusal comes from the held file's side and not from
        // the flags given here.
        HANDLE h = CreateFileW(held.c_str(), a.access,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << a.what;
        if (h != INVALID_HANDLE_VALUE) {
            DWORD wrote = 0;
            // If an open does get through, the write makes the damage visible: the content
            // comparison below fails as well. A handle opened with DELETE alone has no write
            // access, so it is left out.
            if (a.access != DELETE) WriteFile(h, "evil", 4, &wrote, nullptr);
            CloseHandle(h);
        }
    }
    // MOVEFILE_REPLACE_EXISTING would overwrite an ordinary file, so this fails only because the
    // target is held. The two calls after it try the held name as the source of a move and as a
    // file to delete.
    EXPECT_FALSE(MoveFileExW(planted.c_str(), held.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(MoveFileExW(held.c_str(), (folder + L"\\moved.exe").c_str(), 0));
    EXPECT_FALSE(DeleteFileW(held.c_str()));
    EXPECT_TRUE(readShared(held) == keys_.standin);
    // The rights are the program's from the start.
    EXPECT_EQ(daclEntries(held), programRights);

    // The swap: the held file takes the program's name through its handle.
    const SwapPaths paths = updateSwapPaths(toUtf8(exe), toUtf8(held));
    // The swap works on the open download, not on a path opened again, so the file is never let go
    // between check and rename. Afterwards the download is closed, its .part name is gone and the
    // old program is update-old.exe.
    ASSERT_EQ(swapInDownload(paths, systemSwapFiles(r.download)), SwapOutcome::Swapped);
    EXPECT_FALSE(r.download.isOpen());
    EXPECT_TRUE(readShared(exe) == keys_.standin);
    EXPECT_EQ(readText(folder + L"\\update-old.exe"), "the running build");
    EXPECT_EQ(GetFileAttributesW(held.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(daclEntries(exe), programRights);
    for (const wchar_t* name : {L"update-new.exe", L"update-new.exe.part"})
        EXPECT_EQ(readText(folder + L"\\" + name), "someone else's program");
}

// A build that is genuine but not newer than the running one is refused:
// a compromised server (or anyone on the way of a plain-HTTP server address)
// cannot bring back an older signed build.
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
        const std::wstring folder = programFolder("versions");
        UpdatePlace place = placeIn(folder);
        place.running = c.running;
        UpdateDownloadResult r = downloadUpdate(serving(answer(c.bytes)), c.signature, place);
        EXPECT_EQ(r.outcome, c.want) << c.name;
        if (c.want == UpdateOutcome::VersionError) {
            EXPECT_EQ(r.text, "更新包版本不高于当前版本，已取消更新") << c.name;
            EXPECT_EQ(listFolder(folder), kOnlyTheProgram) << c.name;
        }
    }

    // The console's own version is what the running build goes by.
    BuildVersion own{};
    ASSERT_TRUE(parseBuildVersion(currentVersion, own));
    EXPECT_EQ(currentUpdatePlace().running, own);
    const std::wstring folder = programFolder("versions");
    // Only the path is replaced; the key and version stay the ones the process really uses. This
    // shows the real settings refuse keys_.older and accept keys_.standin, not just the values
    // placeIn fills in.
    UpdatePlace place = currentUpdatePlace();
    place.exePath = folder + L"\\zelwall.exe";
    EXPECT_EQ(downloadUpdate(serving(answer(keys_.older)), keys_.olderSig, place).outcome,
              UpdateOutcome::VersionError);
    EXPECT_EQ(downloadUpdate(serving(answer(keys_.standin)), keys_.releaseSig, place).outcome,
              UpdateOutcome::Ready);
}

// One row for each way a download can be refused, with the outcome and the exact text shown for
// it. Whatever the reason, the result must hold no open file and the folder must be as it was.
TEST_F(UpdateDownload, RefusedDownloadsLeaveNoFile) {
    std::string tampered = keys_.standin;
    // One flipped bit in the middle keeps the length the same, so only a check over the content
    // can notice it.
    tampered[tampered.size() / 2] ^= 0x01;
    std::string rawSig;
    ASSERT_TRUE(base64Decode(keys_.releaseSig, rawSig));
    HttpResult tooLarge = answer(keys_.standin.substr(0, 4096), false);
    // The answer is both incomplete and too large, as when a transfer is stopped at the limit. The
    // row expects TooLarge, so that flag has to win over the general network error.
    tooLarge.tooLarge = true;
    struct Case {
        const char* name;
        HttpResult got;
        std::string signature;
        std::string key;
        UpdateOutcome want;
        const char* text;
    };
    // The signature is cut to 63 bytes and encoded again, so it is still valid Base64 and fails as
    // a signature, not as text. The row with all bytes, a good signature and complete = false
    // expects NetworkError: a valid signature doesn't make up for an unfinished transfer.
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
        {"too large", tooLarge, keys_.releaseSig, keys_.releaseKey, UpdateOutcome::TooLarge,
         "更新包下载失败：文件过大"},
    };
    for (const Case& c : cases) {
        const std::wstring folder = programFolder("refused");
        UpdatePlace place = placeIn(folder);
        place.publicKey = c.key;
        UpdateDownloadResult r = downloadUpdate(serving(c.got), c.signature, place);
        EXPECT_EQ(r.outcome, c.want) << c.name;
        EXPECT_EQ(r.text, c.text) << c.name;
        EXPECT_FALSE(r.download.isOpen()) << c.name;
        EXPECT_EQ(listFolder(folder), kOnlyTheProgram) << c.name;
    }
}

// The window that started the download ended: it stops at the next piece,
// leaves nothing and says nothing.
TEST_F(UpdateDownload, AnAbandonedDownloadStopsAndLeavesNothing) {
    const std::wstring folder = programFolder("abandoned");
    int pieces = 0;
    UpdateFetch fetch = [&](const UpdateProgress&, const BodySink& sink, std::uint64_t) {
        // The answer starts as complete with status 200 and is returned like that when the sink
        // refuses. Abandoned must therefore come from the caller's callback, not from a transfer
        // that looks broken.
        HttpResult r = answer("");
        for (std::size_t at = 0; at < keys_.standin.size(); at += 4096) {
            if (!sink(std::string_view(keys_.standin).substr(at, 4096))) return r;
            ++pieces;
        }
        r.complete = true;
        return r;
    };
    UpdateDownloadResult r =
        downloadUpdate(fetch, keys_.releaseSig, placeIn(folder), {}, [&] { return pieces == 2; });
    EXPECT_EQ(r.outcome, UpdateOutcome::Abandoned);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(pieces, 2);
    EXPECT_EQ(listFolder(folder), kOnlyTheProgram);
}

TEST_F(UpdateDownload, UnwritableFolderReportsAndLeavesNothing) {
    // The folder does not exist.
    const std::wstring missing = freshFolder("unwritable") + L"\\no such folder";
    bool fetched = false;
    UpdateFetch fetch = [&](const UpdateProgress&, const BodySink& sink, std::uint64_t) {
        // Set on entry, so the flag shows whether the fetch was called at all, not whether any
        // bytes were accepted.
        fetched = true;
        return feed(answer(keys_.standin), sink);
    };
    UpdateDownloadResult r = downloadUpdate(fetch, keys_.releaseSig, placeIn(missing));
    EXPECT_EQ(r.outcome, UpdateOutcome::WriteError);
    EXPECT_EQ(r.text, "无法写入更新文件");
    EXPECT_FALSE(fetched); // nothing is fetched that could not be kept

    // The program's rights cannot be read (there is no program): nothing is
    // made without them.
    const std::wstring empty = freshFolder("no program");
    r = downloadUpdate(fetch, keys_.releaseSig, placeIn(empty));
    EXPECT_EQ(r.outcome, UpdateOutcome::WriteError);
    EXPECT_TRUE(listFolder(empty).empty());
}

TEST_F(UpdateDownload, CurrentPlaceIsThisProcess) {
    UpdatePlace p = currentUpdatePlace();
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // A null module handle gives the path of the running executable, here the test program itself,
    // so the place must come from the process and not from a fixed name.
    EXPECT_EQ(p.exePath, self);
    EXPECT_EQ(p.publicKey, keys_.releaseKey);
    EXPECT_EQ(p.running, (BuildVersion{1, 8, 8, 0}));
    EXPECT_EQ(p.sizeLimit, 256u * 1024 * 1024);
}

// Against the substitute server, through the admin token calls.
class UpdateServer : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        keys_ = UpdateKeys::load();
        ASSERT_TRUE(keys_.complete());
        token_ = devserverAdminToken();
        ASSERT_FALSE(token_.empty());
        Session s;
        s.adminToken = token_;
        s.isAdmin = true;
        // The calls below pass no token of their own; they use the identity set on this thread. It
        // has to be in place before the first admin request, and TearDown clears it.
        setThreadIdentity(s);
    }
    void TearDown() override { clearThreadContext(); }

    void configure(const std::string& fields) {
        // A failed ASSERT leaves only this helper. The test is marked as failed but goes on with
        // the server's earlier settings, so the first failure reported is the one to read.
        ControlReply r = devserverControl("POST", "/update", fields);
        ASSERT_EQ(r.status, 200) << r.body;
    }

    UpdateDownloadResult download(const std::string& folderName, const std::string& signature,
                                  std::uint64_t limit = kUpdateSizeLimit) {
        folder_ = programFolder(folderName);
        UpdatePlace place;
        place.exePath = folder_ + L"\\zelwall.exe";
        place.publicKey = keys_.releaseKey;
        place.running = {1, 8, 8, 0};
        place.sizeLimit = limit;
        received_ = 0;
        // The limit travels from place.sizeLimit through the pipeline and comes back as most,
        // which is passed to the transport. Passing the outer limit directly would hide a pipeline
        // that dropped it.
        auto fetch = [this](const UpdateProgress& p, const BodySink& sink, std::uint64_t most) {
            return adminDownload(
                kUpdateDownloadPath, p,
                [this, &sink](std::string_view piece) {
                    // Counted before the sink sees the piece, so refused pieces are included and
                    // received_ is what the transport delivered, not what was written.
                    received_ += piece.size();
                    return sink(piece);
                },
                most);
        };
        return downloadUpdate(fetch, signature, place);
    }

    UpdateKeys keys_;
    std::string token_;
    std::wstring folder_;
    std::uint64_t received_ = 0; // body bytes the download took
};

TEST_F(UpdateServer, CheckTargetAndAnswer) {
    // The signature is put into the JSON unescaped, which works because Base64 has no quotes or
    // backslashes.
    configure(R"({"hasUpdate":true,"latest":"1.9.0","notes":"修复问题","signature":")" +
              keys_.releaseSig + R"(","content":")" + base64Encode(keys_.standin) + "\"}");
    // Taken after configure, so the journal entries that follow belong to the check alone and
    // exactly one is expected.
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
    // The server still has an update configured, so hasUpdate can only be false because the 500
    // answer was not read as one.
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
    // The settings name only what changes; the build and signature configured above stay on the
    // server. That is also why the tampered row sets slow_ms back to 0 after the slow one.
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
        // The signature comes from the check's answer, as in real use. Forced rules name the
        // download path, so this request is unaffected and only the transfer fails.
        UpdateInfo info = readUpdateInfo(adminGet(updateCheckPath()));
        UpdateDownloadResult r = download("server", info.signature);
        EXPECT_EQ(r.outcome, c.want) << c.name << " " << r.text;
        if (c.want == UpdateOutcome::Ready)
            EXPECT_TRUE(readShared(r.download.path()) == keys_.standin) << c.name;
        else
            EXPECT_EQ(listFolder(folder_), kOnlyTheProgram) << c.name;
    }

    // Unsigned: the check carries no signature, so nothing is kept.
    configure(R"({"mode":"unsigned"})");
    UpdateInfo info = readUpdateInfo(adminGet(updateCheckPath()));
    ASSERT_TRUE(info.hasUpdate);
    UpdateDownloadResult r = download("server", info.signature);
    EXPECT_EQ(r.outcome, UpdateOutcome::SignatureError);
    EXPECT_EQ(listFolder(folder_), kOnlyTheProgram);
}

// A download announced longer than the limit is refused before a byte of it
// is taken; one without a length stops at the limit; exactly the limit is
// taken (and then judged by its signature).
TEST_F(UpdateServer, NoDownloadLongerThanTheLimitIsTaken) {
    configure(R"({"hasUpdate":true,"latest":"1.9.0","signature":")" + keys_.releaseSig +
              R"(","content":")" + base64Encode(keys_.standin) + "\"}");
    const std::uint64_t mib = 1024 * 1024;
    struct Case {
        const char* name;
        std::string flood;
        std::uint64_t limit;
        UpdateOutcome want;
        std::uint64_t mostTaken;
    };
    // 2 GiB in 4096-byte pieces every 20 ms would take almost three hours, so the first row also
    // shows that the announced length is enough to refuse. 1048577 is 1 MiB plus one byte. Without
    // a length, sixteen 65536-byte pieces make exactly 1 MiB: that much is accepted and then fails
    // its signature, so the limit itself is still allowed.
    const Case cases[] = {
        {"announced 2 GiB, trickling", R"({"announce":2147483648,"piece":4096,"pause_ms":20})",
         kUpdateSizeLimit, UpdateOutcome::TooLarge, 0},
        {"announced one byte over", R"({"announce":1048577,"piece":65536,"pause_ms":0})", mib,
         UpdateOutcome::TooLarge, 0},
        {"no length, longer", R"({"announce":null,"piece":65536,"pause_ms":0,"total":4194304})",
         mib, UpdateOutcome::TooLarge, mib},
        {"no length, exactly the limit",
         R"({"announce":null,"piece":65536,"pause_ms":0,"total":1048576})", mib,
         UpdateOutcome::SignatureError, mib},
    };
    for (const Case& c : cases) {
        configure(R"({"flood":)" + c.flood + "}");
        UpdateInfo info = readUpdateInfo(adminGet(updateCheckPath()));
        UpdateDownloadResult r = download("limit", info.signature, c.limit);
        EXPECT_EQ(r.outcome, c.want) << c.name << " " << r.text;
        // An upper bound, not an exact count, because a transfer stopped at the limit may end
        // before reaching it. For the announced rows the bound is 0, which does mean that no byte
        // arrived.
        EXPECT_LE(received_, c.mostTaken) << c.name;
        if (c.want == UpdateOutcome::TooLarge) {
            EXPECT_EQ(r.text, "更新包下载失败：文件过大") << c.name;
        }
        EXPECT_EQ(listFolder(folder_), kOnlyTheProgram) << c.name;
    }
    // Takes the flood setting off the server again, so it doesn't outlast this test.
    configure(R"({"flood":null})");
}

} // namespace
